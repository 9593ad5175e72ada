/*
 * Keeps one copy of the settings behind a mutex and hands out copies, so a later change leaves a
 * caller's values alone.
 */
#include "emulator/opencl/settings.h"

#include <mutex>
#include <utility>

namespace zev::emulator {
namespace {

std::mutex g_settingsLock;
OpenCLSettings g_settings;

}  // namespace

void SetOpenCLSettings(OpenCLSettings settings) {
  const std::lock_guard lock(g_settingsLock);
  g_settings = std::move(settings);
}

OpenCLSettings GetOpenCLSettings() {
  const std::lock_guard lock(g_settingsLock);
  return g_settings;
}

}  // namespace zev::emulator
