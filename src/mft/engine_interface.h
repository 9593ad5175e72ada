// All that a transform knows of its engine. The transform calls it under its own lock; any thread may release it.
#pragma once

#include <cstdint>
#include <memory>

#include "mft/platform.h"
#include "mft/video_format.h"
#include "zev/result.h"

namespace zev {

class D3DDeviceManager;

// Set on every output sample. The times are ticks of the framework clock, as UINT64; the number is a UINT32 that counts
// the inputs which the engine has accepted.
inline constexpr GUID ZEV_SAMPLE_SUBMIT_TIME = {
    0x92050CA9, 0x7569, 0x4EDE, {0xB6, 0x35, 0x5D, 0x50, 0x82, 0xF9, 0x2C, 0xAB}};
inline constexpr GUID ZEV_SAMPLE_ENGINE_OUTPUT_TIME = {
    0x7ACCE150, 0x26DC, 0x48AD, {0x9F, 0x19, 0x94, 0xCA, 0x67, 0x7B, 0x08, 0x60}};
inline constexpr GUID ZEV_SAMPLE_FRAME_NUMBER = {
    0x7441039C, 0xFD99, 0x4949, {0x89, 0x96, 0x27, 0x17, 0x9C, 0x7D, 0x3A, 0x8F}};

// An engine cannot take the input now, but will once output has been collected and released.
constexpr bool IsEngineFull(ZEV_RESULT result) {
  return result == ZEV_INPUT_FULL || result == ZEV_DECODER_NO_FREE_SURFACES;
}

class IZEVEngine : public IUnknown {
 public:
  virtual ~IZEVEngine() = default;

  // With a null device the engine makes its own. Both may be called again, also after Terminate.
  virtual ZEV_RESULT Init(ID3D11Device* pDevice, const MFTVideoFormat& input,
                          const MFTVideoFormat& output) noexcept = 0;
  virtual ZEV_RESULT InitDX9(IDirect3DDevice9* pDevice, const MFTVideoFormat& input,
                             const MFTVideoFormat& output) noexcept = 0;
  virtual ZEV_RESULT Terminate() noexcept = 0;

  // How many input requests the transform keeps open, and how many more it should make now.
  virtual int32_t GetMaxInputSamples() noexcept = 0;
  virtual int32_t GetInputsNeeded(int32_t pendingInputRequests, int32_t queuedOutputs) noexcept = 0;

  // ZEV_INPUT_FULL and ZEV_DECODER_NO_FREE_SURFACES ask for the same sample again later, ZEV_NEED_MORE_INPUT for the
  // next one. After any other failure the sample is lost. The flag is for a picture that lies on some other device.
  virtual ZEV_RESULT SubmitInput(IMFSample* pSample, bool copyThroughSystemMemory) noexcept = 0;

  // ZEV_OK or ZEV_REPEAT with a sample; ZEV_REPEAT without one when nothing is ready; ZEV_EOF at the end of a drain.
  virtual ZEV_RESULT QueryOutput(IMFSample** ppSample) noexcept = 0;

  // Whether the frame just collected may be announced.
  virtual bool IsOutputReady() noexcept = 0;

  // ZEV_INPUT_FULL while the end of the stream cannot be taken yet.
  virtual ZEV_RESULT Drain() noexcept = 0;
  virtual ZEV_RESULT Flush() noexcept = 0;

  // Output is brought onto this manager's device.
  virtual void SetDeviceManager(const std::shared_ptr<D3DDeviceManager>& pDeviceManager) noexcept = 0;

  // Inputs that were accepted and are not released yet.
  virtual int32_t GetSamplesInProcessing() noexcept = 0;
};

}  // namespace zev
