// What the decode block accepts for each profile, the same through Direct3D 11 and DXVA2. For any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "emulator/control.h"
#include "emulator/core/gpu.h"

namespace zev::emulator {

static_assert(sizeof(D3D11_VIDEO_DECODER_CONFIG) == 100);

enum BufferType : uint32_t {
  kPictureParameters,
  kMacroblockControl,
  kResidualDifference,
  kDeblockingControl,
  kQuantisationMatrix,
  kSliceControl,
  kBitstream,
  kBufferTypeCount,
};

struct ProfileRules {
  GUID profile;
  uint32_t requiredBuffers;  // bit n: buffer type n
  uint32_t bitstreamRaw;     // ConfigBitstreamRaw of the configuration that the driver lists
  // Sizes in bytes; 0 where any will do.
  uint32_t pictureParametersSize;
  uint32_t matrixSize;
  uint32_t sliceEntrySize;
};

// Null for a profile that the decode block does not know.
const ProfileRules* FindProfileRules(const GUID& profile);

// Empty for a profile or size that the decode block does not take.
std::vector<D3D11_VIDEO_DECODER_CONFIG> ListConfigs(const GUID& profile, uint32_t width, uint32_t height);

// Records the request and answers whether the decoder may be created.
HRESULT AdmitDecoder(std::string_view call, const Gpu& gpu, const DecoderRequest& request);

}  // namespace zev::emulator
