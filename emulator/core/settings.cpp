/*
 * Holds the process-wide settings and records, each behind a guard of its own, and gives the
 * control functions that change or read them. A setter takes the lock, stores its value and lets
 * go on return; a getter copies the data out, so its caller holds no lock. Code elsewhere in the
 * driver reaches the same two objects through LockSettings and LockRecords.
 */
#include "emulator/core/settings.h"

#include <utility>

namespace zev::emulator {

Guarded<Settings>::Access LockSettings() {
  // A function-local static is built on the first call, even when several threads race to it, so
  // no initialisation order between files matters.
  static Guarded<Settings> settings;
  return settings.Lock();
}

Guarded<Records>::Access LockRecords() {
  static Guarded<Records> records;
  return records.Lock();
}

void SetAdapters(std::vector<Adapter> adapters) { LockSettings()->adapters = std::move(adapters); }

void DeferCompletion(int polls) { LockSettings()->deferredPolls = polls; }

void SetPixelWork(bool enabled) { LockSettings()->pixelWork = enabled; }

void SetOpenCLSettings(OpenCLSettings settings) { LockSettings()->openCL = std::move(settings); }

OpenCLSettings GetOpenCLSettings() { return LockSettings()->openCL; }

void RefuseProfile(const GUID& profile) { LockSettings()->refusedProfiles.push_back(profile); }

void LimitDecodeSize(uint32_t width, uint32_t height) {
  // One access covers both stores, so no reader under the lock sees a new width with an old
  // height.
  const auto settings = LockSettings();
  settings->maxDecodeWidth = width;
  settings->maxDecodeHeight = height;
}

void SetDecoderConfigs(const GUID& profile, std::vector<D3D11_VIDEO_DECODER_CONFIG> configs) {
  const auto settings = LockSettings();
  // Removing first keeps at most one entry for a profile: a second call replaces the earlier list
  // instead of adding to it.
  std::erase_if(settings->decoderConfigs, [&](const ProfileConfigs& entry) { return entry.profile == profile; });
  settings->decoderConfigs.push_back({profile, std::move(configs)});
}

void SetBitstreamBufferSize(uint32_t bytes) { LockSettings()->bitstreamBufferSize = bytes; }

void ReportDecodeError(int32_t pictureOrderCount, uint8_t code) {
  LockSettings()->decodeError = {pictureOrderCount, code};
}

void StartRecording() {
  // The flag and the three lists change under one lock, so a call recorded by another thread falls
  // wholly before or after the reset.
  const auto records = LockRecords();
  records->recording = true;
  records->calls.clear();
  records->decoders.clear();
  records->submissions.clear();
}

std::vector<DecoderRequest> RecordedDecoders() { return LockRecords()->decoders; }

std::vector<Submission> RecordedSubmissions() { return LockRecords()->submissions; }

}  // namespace zev::emulator
