/*
 * Constant tables that give each codec its decoder GUID, configuration and trace name, with one
 * lookup for each engine. A lookup first deals with the codecs on which Direct3D 11 and DXVA2
 * differ and leaves the rest to FindSharedProfile. The answers point to objects that last as long
 * as the program, so callers neither free them nor need to copy them.
 */
#include "decoder/decoder_profiles.h"

namespace zev {
namespace {

// The ids of the first DXVA specification differ only in their first word.
constexpr GUID DxvaGuid(uint32_t first) {
  return {first, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
}

constexpr GUID kNoEncryption = DxvaGuid(0x1B81BED0);
constexpr GUID kModeH264 = DxvaGuid(0x1B81BE68);
constexpr GUID kModeWmv9Idct = DxvaGuid(0x1B81BE94);
constexpr GUID kModeVc1Idct = DxvaGuid(0x1B81BEA2);
constexpr GUID kModeVc1 = DxvaGuid(0x1B81BEA3);
constexpr GUID kModeMpeg1 = {0x961D0B92, 0xB267, 0x4818, {0xA6, 0x47, 0xAE, 0x69, 0xE9, 0x88, 0x56, 0x89}};
constexpr GUID kModeMpeg2 = {0xEE27417F, 0x5E28, 0x4E65, {0xBE, 0xEA, 0x1D, 0x26, 0xB5, 0x08, 0xAD, 0xC9}};
constexpr GUID kModeMpeg2Idct = {0xBF22AD00, 0x03EA, 0x4690, {0x80, 0x77, 0x47, 0x33, 0x46, 0x20, 0x9B, 0x7E}};
constexpr GUID kModeMpeg4 = {0x7C74ADC6, 0xE2BA, 0x4ADE, {0x86, 0xDE, 0x30, 0xBE, 0xAB, 0xB4, 0x0C, 0xC1}};
constexpr GUID kModeMpeg4AdvancedSimple = {
    0xED418A9F, 0x010D, 0x4EDA, {0x9A, 0xE3, 0x9A, 0x65, 0x35, 0x8D, 0x8D, 0x2E}};
constexpr GUID kModeH264Stereo = {0xF9AACCBB, 0xC2B6, 0x4CFC, {0x87, 0x79, 0x57, 0x07, 0xB1, 0x76, 0x05, 0x52}};
constexpr GUID kModeH264Mvc = {0x9901CCD3, 0xCA12, 0x4B7E, {0x86, 0x7A, 0xE2, 0x22, 0x3D, 0x92, 0x55, 0xC3}};
constexpr GUID kModeH265 = {0x5B11D51B, 0x2F4C, 0x4452, {0xBC, 0xC3, 0x09, 0xF2, 0xA1, 0x16, 0x0C, 0xC0}};
constexpr GUID kModeMjpeg = {0xD1C20509, 0xAE7B, 0x4E72, {0xAE, 0x3B, 0x49, 0xF8, 0x8D, 0x58, 0x99, 0x2F}};

// DXVA marks missing encryption with a GUID of its own, not with a zeroed one, so every
// configuration here has to pass through this function.
constexpr DecoderConfig Unencrypted(DecoderConfig config) {
  config.guidConfigBitstreamEncryption = kNoEncryption;
  config.guidConfigMBcontrolEncryption = kNoEncryption;
  config.guidConfigResidDiffEncryption = kNoEncryption;
  return config;
}

// Only these two values differ among the H.264 profiles: 2 and 0 for kH264, 2 and 2 for
// kMvcConfig, 4 and 2 for kStereoH264Profile. Fields not named stay zero, and the named ones must
// keep the order of the struct or the code does not compile.
constexpr DecoderConfig H264Config(UINT bitstreamRaw, UINT groupedCoefs) {
  return Unencrypted({.ConfigBitstreamRaw = bitstreamRaw,
                      .ConfigResidDiffAccelerator = 1,
                      .ConfigHostInverseScan = 1,
                      .ConfigSpecificIDCT = 2,
                      .Config4GroupedCoefs = groupedCoefs});
}

// ConfigBitstreamRaw stays zero here, unlike in the other configurations, because an IDCT profile
// takes residual data and not the raw bitstream. The parameter is 0 for MPEG-2 and 3 for WMV9.
constexpr DecoderConfig IdctConfig(USHORT decoderSpecific) {
  return Unencrypted({.ConfigMBcontrolRasterOrder = 1,
                      .ConfigResidDiffAccelerator = 1,
                      .ConfigHostInverseScan = 1,
                      .ConfigDecoderSpecific = decoderSpecific});
}

constexpr DecoderConfig kBitstreamConfig = Unencrypted({.ConfigBitstreamRaw = 1});
constexpr DecoderConfig kVc1Config = Unencrypted({.ConfigBitstreamRaw = 1, .ConfigMBcontrolRasterOrder = 1});
constexpr DecoderConfig kMvcConfig = H264Config(2, 2);

constexpr wchar_t kMpeg4Name[] = L"KOB MPEG4 AspVld Unencrypted Config Profile";
constexpr wchar_t kMvcName[] = L"KOB H264 MVC Unencrypted Config Profile";
constexpr wchar_t kWmv9IdctName[] = L"KOB WMV9 Idct Unencrypted Config Profile";

constexpr DecoderProfile kMpeg2 = {kModeMpeg2, kBitstreamConfig, L"KOB MPEG2 Vld Unencrypted Config Profile"};
constexpr DecoderProfile kMpeg2Idct = {kModeMpeg2Idct, IdctConfig(0), L"KOB MPEG2 Idct Unencrypted Config Profile"};
constexpr DecoderProfile kVc1 = {kModeVc1, kVc1Config, L"KOB VC1 Unencrypted Config Profile"};
constexpr DecoderProfile kH264 = {kModeH264, H264Config(2, 0), L"KOB H264 Unencrypted Config Profile"};
constexpr DecoderProfile kH265 = {kModeH265, kBitstreamConfig, L"KOB H265 Unencrypted Config Profile"};
constexpr DecoderProfile kMjpeg = {kModeMjpeg, kBitstreamConfig, L"MJPEG Unencrypted Config Profile"};

// WMV3 is decoded with the GUID and configuration of VC-1. Only the trace name differs from kVc1,
// and again from kWmv3DXVA2.
constexpr DecoderProfile kWmv3DX11 = {kModeVc1, kVc1Config, L"KOB WMV3 Unencrypted Config Profile"};
constexpr DecoderProfile kWmv9IdctDX11 = {kModeWmv9Idct, IdctConfig(3), kWmv9IdctName};

constexpr DecoderProfile kMpeg1DXVA2 = {kModeMpeg1, kBitstreamConfig, L"KOB MPEG1 Vld Unencrypted Config Profile"};
constexpr DecoderProfile kWmv3DXVA2 = {kModeVc1, kVc1Config, L"KOB WMV Unencrypted Config Profile"};
// DXVA2 takes the VC-1 IDCT GUID where Direct3D 11 takes the WMV9 one. The trace name is the same
// for both, so it does not tell them apart.
constexpr DecoderProfile kWmv9IdctDXVA2 = {kModeVc1Idct, IdctConfig(3), kWmv9IdctName};
constexpr DecoderProfile kMvcDXVA2 = {kModeH264Mvc, kMvcConfig, kMvcName};

// A codec belongs here only if both engines use the same profile for it. One that differs needs a
// case in each of the two public lookups, which are tried first.
const DecoderProfile* FindSharedProfile(ZEV_CODEC_ID codecId) {
  switch (codecId) {
    case ZEV_CODEC_MPEG2: return &kMpeg2;
    case ZEV_CODEC_MPEG2_IDCT: return &kMpeg2Idct;
    // Defined further down; the declaration in the header makes it usable here.
    case ZEV_CODEC_MPEG4: return &kMakersMpeg4Profile;
    case ZEV_CODEC_VC1: return &kVc1;
    case ZEV_CODEC_H264: return &kH264;
    case ZEV_CODEC_H265: return &kH265;
    case ZEV_CODEC_MJPEG: return &kMjpeg;
    default: return nullptr;
  }
}

}  // namespace

// Neither lookup answers this profile or kAdvancedSimpleMpeg4Profile, so code that wants one has
// to name it. These four are visible outside only through their extern declarations in the header,
// since a const at namespace scope is otherwise local to its file.
const DecoderProfile kMakersMvcProfile = {kModeH264Mvc, kMvcConfig, L"KOB H264 MVC UnencryptedConfigProfile"};
// Shares its trace name with kMvcDXVA2, though the GUID and the configuration are different.
const DecoderProfile kStereoH264Profile = {kModeH264Stereo, H264Config(4, 2), kMvcName};
const DecoderProfile kMakersMpeg4Profile = {kModeMpeg4, kBitstreamConfig, kMpeg4Name};
// Differs from kMakersMpeg4Profile in the GUID alone.
const DecoderProfile kAdvancedSimpleMpeg4Profile = {kModeMpeg4AdvancedSimple, kBitstreamConfig, kMpeg4Name};

const DecoderProfile* FindProfileDX11(ZEV_CODEC_ID codecId) {
  switch (codecId) {
    case ZEV_CODEC_WMV3: return &kWmv3DX11;
    case ZEV_CODEC_WMV9_IDCT: return &kWmv9IdctDX11;
    case ZEV_CODEC_H264VLDMVC: return &kStereoH264Profile;
    // MPEG-1 ends up here and gets null, as only DXVA2 has a profile for it.
    default: return FindSharedProfile(codecId);
  }
}

const DecoderProfile* FindProfileDXVA2(ZEV_CODEC_ID codecId) {
  switch (codecId) {
    case ZEV_CODEC_MPEG1: return &kMpeg1DXVA2;
    case ZEV_CODEC_WMV3: return &kWmv3DXVA2;
    case ZEV_CODEC_WMV9_IDCT: return &kWmv9IdctDXVA2;
    case ZEV_CODEC_H264VLDMVC: return &kMvcDXVA2;
    default: return FindSharedProfile(codecId);
  }
}

}  // namespace zev
