// The Media Foundation functions that the module looks up by name, so that it loads where some of them are missing.
// Any thread may call them; Load and Unload need the library to themselves.
#pragma once

#include "base/library.h"
#include "mft/platform.h"

namespace zev {

// Answers E_FAIL while its function is missing.
template <typename Function>
struct MFEntryPoint {
  template <typename... Args>
  HRESULT operator()(Args&&... args) const noexcept {
    return pFunction != nullptr ? pFunction(std::forward<Args>(args)...) : E_FAIL;
  }

  Function* pFunction = nullptr;
};

struct MFEntryPoints {
  MFEntryPoint<decltype(::MFTRegister)> MFTRegister;
  MFEntryPoint<decltype(::MFTUnregister)> MFTUnregister;
  MFEntryPoint<decltype(::MFCreateAttributes)> MFCreateAttributes;
  MFEntryPoint<decltype(::MFCreateMediaType)> MFCreateMediaType;
  MFEntryPoint<decltype(::MFCreateSample)> MFCreateSample;
  MFEntryPoint<decltype(::MFCreateDXSurfaceBuffer)> MFCreateDXSurfaceBuffer;
  MFEntryPoint<decltype(::MFCreateDXGISurfaceBuffer)> MFCreateDXGISurfaceBuffer;
  MFEntryPoint<decltype(::MFCreateVideoSampleFromSurface)> MFCreateVideoSampleFromSurface;
  MFEntryPoint<decltype(::MFCreateEventQueue)> MFCreateEventQueue;
  MFEntryPoint<decltype(::MFCreateMediaEvent)> MFCreateMediaEvent;
  MFEntryPoint<decltype(::MFCreateMemoryBuffer)> MFCreateMemoryBuffer;
};

class MFPlatLibrary : public MFEntryPoints {
 public:
  MFPlatLibrary() noexcept { Load(); }

  // Loads both libraries or neither. A single missing function is no failure.
  bool Load() noexcept;
  void Unload() noexcept;

 private:
  Library m_Platform;
  Library m_Renderer;  // freed first
};

// The instance that lives as long as the module.
const MFPlatLibrary& MFPlat() noexcept;

}  // namespace zev
