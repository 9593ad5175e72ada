// What a test has told the driver to be, and what the decode block has recorded for it. For any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/control.h"
#include "emulator/core/guarded.h"
#include "emulator/opencl/settings.h"

namespace zev::emulator {

struct ProfileConfigs {
  GUID profile;
  std::vector<D3D11_VIDEO_DECODER_CONFIG> configs;
};

struct DecodeError {
  int32_t pictureOrderCount = 0;
  uint8_t code = 0;
};

struct Settings {
  std::vector<Adapter> adapters = {Adapter{}};
  int deferredPolls = 0;
  bool pixelWork = true;

  std::vector<GUID> refusedProfiles;
  uint32_t maxDecodeWidth = 4096;
  uint32_t maxDecodeHeight = 4096;
  std::vector<ProfileConfigs> decoderConfigs;
  std::optional<uint32_t> bitstreamBufferSize;
  DecodeError decodeError;

  OpenCLSettings openCL;
};

struct Records {
  bool recording = false;
  std::vector<Call> calls;
  std::vector<DecoderRequest> decoders;
  std::vector<Submission> submissions;
  uint32_t submissionCount = 0;
};

Guarded<Settings>::Access LockSettings();
Guarded<Records>::Access LockRecords();

}  // namespace zev::emulator
