// From H.264 extradata and packets through the parser and the DXVA builder. The input is a packet file whose frame rate
// picks the options below.
#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/require.h"
#include "parsers/h264/parser.h"
#include "tests/support/builder_rig.h"
#include "tests/support/heap_record_output.h"

namespace zev::test {
namespace {

constexpr uint32_t kStereo = 1;
constexpr uint32_t kPublishedProfile = 2;
constexpr uint32_t kDecoderSpecific = 4;
constexpr uint32_t kEliminateExcessHeaders = 8;

constexpr uint8_t kKeyFrame[] = {
    0, 0, 0, 1, 0x67, 0x4D, 0x00, 0x1E, 0xF2, 0x88, 0xB2,  // a sequence parameter set for 64 x 32
    0, 0, 0, 1, 0x68, 0xCA, 0x8E, 0x20,                    // a picture parameter set
    0, 0, 0, 1, 0x45, 0x88, 0x84, 0x28, 0xA5, 0xA5,        // an IDR slice
};

}  // namespace

void FuzzPacketFile(const PacketFile& file) {
  const uint32_t options = file.rateNumerator;
  const bool stereo = (options & kStereo) != 0;
  h264::Parser parser(stereo);
  BuilderRig builder({.codecId = stereo ? ZEV_CODEC_H264VLDMVC : ZEV_CODEC_H264,
                      .publishedProfile = (options & kPublishedProfile) != 0,
                      .decoderSpecificH264 = (options & kDecoderSpecific) != 0});
  // Making a record's memory anew would take most of the time.
  static HeapRecordOutput outputs[2];
  HeapRecordOutput& output = outputs[stereo];

  parser.ReadExtraData(file.extradata);
  for (const std::vector<uint8_t>& packet : file.packets) {
    parser.SetInput(packet, (options & kEliminateExcessHeaders) != 0);
    for (ZEV_RESULT result = ZEV_REPEAT; result == ZEV_REPEAT;) {
      output.Reset();
      result = parser.ParsePicture(output);
      const int32_t dpbSize = parser.GetDPBSize();
      Require(dpbSize >= 0 && dpbSize <= 16);
      if (output.Data().empty()) continue;
      Require(parser.GetCropRect().Width() > 0 && parser.GetCropRect().Height() > 0);
      builder.SetDPBSize(dpbSize);
      Require(builder.Submit(output.Data()) != ZEV_INVALID_ARG);
    }
  }

  // Whatever came before, a clean key frame gets through.
  output.Reset();
  parser.SetInput(kKeyFrame);
  Require(parser.ParsePicture(output) == ZEV_OK && builder.Submit(output.Data()) == ZEV_OK);
  Require(parser.GetCropRect() == ZEVRect{0, 0, 64, 32} && builder.Target().picture.key == 0);
  builder.Drain();
}

}  // namespace zev::test
