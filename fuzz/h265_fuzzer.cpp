// From H.265 extradata and packets through the parser and the DXVA builder. The input is a packet file.
#include "fuzz/packet_file_fuzzer.h"
#include "fuzz/require.h"
#include "parsers/h265/parser.h"
#include "tests/support/builder_rig.h"
#include "tests/support/heap_record_output.h"

namespace zev::test {
namespace {

using Parameters = ZEVH265PictureParameters;

constexpr uint8_t kKeyFrame[] = {
    0x00, 0x00, 0x00, 0x01, 0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03,  // a sequence parameter set for 64 x 32
    0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x5D, 0xA0, 0x20,  //
    0x82, 0x16, 0x51, 0x7A, 0xBC, 0x28, 0x80,                                //
    0x00, 0x00, 0x00, 0x01, 0x44, 0x01, 0xC0, 0x73, 0xC0, 0x09,              // a picture parameter set
    0x00, 0x00, 0x00, 0x01, 0x26, 0x01, 0xAE, 0xA5, 0xA5,                    // an IDR slice
};

// What a driver indexes with must be in range, and no picture is decoded over one of its references.
void RequireSoundReferences(const Parameters& parameters) {
  Require(parameters.CurrPic <= Parameters::kMaxReferences);
  for (const uint8_t entry : parameters.RefPicList) {
    const uint8_t index = entry & ~Parameters::kLongTerm;
    Require(index != parameters.CurrPic);
    Require(index <= Parameters::kMaxReferences || index == Parameters::kMissingPicture);
  }
  for (const ByteSpan set : {ByteSpan(parameters.RefPicSetStCurrBefore), ByteSpan(parameters.RefPicSetStCurrAfter),
                             ByteSpan(parameters.RefPicSetLtCurr)}) {
    for (const uint8_t position : set)
      Require(position < Parameters::kMaxReferences || position == Parameters::kUnused);
  }
}

}  // namespace

void FuzzPacketFile(const PacketFile& file) {
  h265::Parser parser;
  BuilderRig builder({.codecId = ZEV_CODEC_H265});
  static HeapRecordOutput output;  // making a record's memory anew would take most of the time

  parser.ReadExtraData(file.extradata);
  for (const std::vector<uint8_t>& packet : file.packets) {
    output.Reset();
    Require(parser.ParseAccessUnit(packet, output) == (packet.empty() ? ZEV_FAIL : ZEV_OK));
    Require(parser.GetDPBSize() >= 1 && parser.GetDPBSize() <= 16);
    const auto* pRecord = output.Get<ZEVParsedDataH265>();
    if (pRecord == nullptr) continue;
    const ZEVRect crop = parser.GetCropRect();
    Require(crop.left >= 0 && crop.top >= 0 && crop.Width() > 0 && crop.Height() > 0);
    RequireSoundReferences(pRecord->pictureParameters);
    Require(builder.Submit(output.Data()) == ZEV_OK);
  }

  // Whatever came before, a clean key frame gets through. The extradata only brings the start codes back.
  output.Reset();
  parser.ReadExtraData(ByteSpan(kKeyFrame).first(4));
  Require(parser.ParseAccessUnit(kKeyFrame, output) == ZEV_OK && builder.Submit(output.Data()) == ZEV_OK);
  Require(parser.GetCropRect() == ZEVRect{0, 0, 64, 32} && builder.Target().picture.key == 0);
  builder.Drain();
}

}  // namespace zev::test
