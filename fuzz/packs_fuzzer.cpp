// Any bytes as the DXVA buffer pack of every codec that takes one.
#include "tests/support/builder_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zev;
  // Nine codecs with two profile settings give at most 18 rigs for each input.
  for (const ZEV_CODEC_ID codecId :
       {ZEV_CODEC_MPEG2, ZEV_CODEC_MPEG4, ZEV_CODEC_VC1, ZEV_CODEC_H264, ZEV_CODEC_H264VLDMVC, ZEV_CODEC_MJPEG,
        ZEV_CODEC_H265, ZEV_CODEC_MPEG2_IDCT, ZEV_CODEC_WMV9_IDCT}) {
    for (const bool publishedProfile : {false, true}) {
      const dxva::StreamSettings settings = {.codecId = codecId,
                                             .inputMode = dxva::InputMode::BufferPacks,
                                             .allocatedSize = {4096, 4096},
                                             .publishedProfile = publishedProfile};
      // A null builder means that this pairing takes no packs; it is skipped before a rig is made
      // for it.
      if (dxva::CreateBuilder(settings) == nullptr) continue;
      test::BuilderRig rig(settings);
      // Arbitrary bytes may be refused, so the results of both submissions go unchecked.
      rig.Submit({data, size});
      rig.Submit({data, size});  // as the successor of itself
      rig.Drain();
    }
  }
  return 0;
}
