// Which decoder profile, configuration and trace name serve a codec, on either engine. Constant; any thread.
#pragma once

#include <windows.h>
#include <d3d11.h>

#include "zev/codec_id.h"

namespace zev {

// Also what DXVA2 takes. The toolchain's own DXVA2_ConfigPictureDecode is four bytes too long and must not be used.
using DecoderConfig = D3D11_VIDEO_DECODER_CONFIG;
static_assert(sizeof(DecoderConfig) == 100);

struct DecoderProfile {
  GUID guid;
  DecoderConfig config;
  const wchar_t* name;
};

// The profiles that Direct3D 11 chooses among for one codec.
extern const DecoderProfile kMakersMvcProfile;
extern const DecoderProfile kStereoH264Profile;
extern const DecoderProfile kMakersMpeg4Profile;
extern const DecoderProfile kAdvancedSimpleMpeg4Profile;

// Null for a codec without one. For MPEG-4 Part 2 both answer the maker's profile.
const DecoderProfile* FindProfileDX11(ZEV_CODEC_ID codecId);
const DecoderProfile* FindProfileDXVA2(ZEV_CODEC_ID codecId);

}  // namespace zev
