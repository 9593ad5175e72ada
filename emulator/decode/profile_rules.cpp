#include "emulator/decode/profile_rules.h"

#include <algorithm>
#include <iterator>

#include "emulator/core/format.h"
#include "emulator/core/settings.h"
#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

constexpr uint32_t kPlain = 1U << kPictureParameters | 1U << kBitstream;
constexpr uint32_t kMatrix = 1U << kQuantisationMatrix;
constexpr uint32_t kSlices = 1U << kSliceControl;
constexpr uint32_t kIdct = 1U << kPictureParameters | 1U << kMacroblockControl | 1U << kResidualDifference;

constexpr ProfileRules kRules[] = {
    {kProfileMjpeg, kPlain, 1, 44, 0, 0},
    {kProfileMpeg1, kPlain | kMatrix | kSlices, 1, 44, 516, 22},
    {kProfileMpeg2, kPlain | kMatrix | kSlices, 1, 44, 516, 22},
    {kProfileMpeg2Idct, kIdct, 0, 44, 0, 0},
    {kProfileMpeg4, kPlain, 1, 256, 0, 0},
    {kProfileMpeg4Asp, kPlain | kMatrix | kSlices, 1, 62, 516, 22},
    {kProfileVc1, kPlain | kSlices, 1, 44, 0, 22},
    {kProfileVc1Idct, kIdct | 1U << kDeblockingControl, 0, 0, 0, 0},
    {kProfileWmv9Idct, kIdct | 1U << kDeblockingControl, 0, 0, 0, 0},
    {kProfileH264, kPlain | kMatrix | kSlices, 2, 1040, 224, 10},
    {kProfileH264Mvc, kPlain | kMatrix | kSlices, 2, 1040, 224, 10},
    {kProfileH264Stereo, kPlain | kMatrix | kSlices, 2, 2411, 224, 10},
    {kProfileH265, kPlain | kMatrix, 1, 232, 1000, 0},
};

bool IsSupported(const GUID& profile, uint32_t width, uint32_t height) {
  const auto settings = LockSettings();
  const bool refused =
      std::ranges::any_of(settings->refusedProfiles, [&](const GUID& other) { return other == profile; });
  return FindProfileRules(profile) != nullptr && !refused && width != 0 && height != 0 &&
         width <= settings->maxDecodeWidth && height <= settings->maxDecodeHeight;
}

}  // namespace

const ProfileRules* FindProfileRules(const GUID& profile) {
  const auto* found = std::ranges::find_if(kRules, [&](const ProfileRules& rules) { return rules.profile == profile; });
  return found != std::end(kRules) ? found : nullptr;
}

std::vector<D3D11_VIDEO_DECODER_CONFIG> ListConfigs(const GUID& profile, uint32_t width, uint32_t height) {
  if (!IsSupported(profile, width, height)) return {};

  const auto settings = LockSettings();
  for (const ProfileConfigs& entry : settings->decoderConfigs) {
    if (entry.profile == profile) return entry.configs;
  }
  D3D11_VIDEO_DECODER_CONFIG config = {};
  config.guidConfigBitstreamEncryption = kNoEncryption;
  config.guidConfigMBcontrolEncryption = kNoEncryption;
  config.guidConfigResidDiffEncryption = kNoEncryption;
  config.ConfigBitstreamRaw = FindProfileRules(profile)->bitstreamRaw;
  return {config};
}

HRESULT AdmitDecoder(std::string_view call, const Gpu& gpu, const DecoderRequest& request) {
  if (const auto records = LockRecords(); records->recording) records->decoders.push_back(request);
  ZEV_RETURN_IF_FAILED(
      gpu.EnterWork(call, {{"width", request.width}, {"height", request.height}, {"format", request.format}}));

  const Format* format = request.api == Api::Dxva2 ? FindD3D9Format(request.format) : FindDxgiFormat(request.format);
  if (format == nullptr || !format->IsDecodeTarget()) return Misuse(call, "a format other than NV12 and YUY2");
  const D3D11_VIDEO_DECODER_CONFIG& config = request.config;
  if (config.guidConfigBitstreamEncryption != kNoEncryption || config.guidConfigMBcontrolEncryption != kNoEncryption ||
      config.guidConfigResidDiffEncryption != kNoEncryption) {
    return Misuse(call, "a configuration that does not say \"no encryption\"");
  }
  return IsSupported(request.profile, request.width, request.height) ? S_OK : E_INVALIDARG;
}

}  // namespace zev::emulator
