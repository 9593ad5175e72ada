// What the WMV3 and VC-1 fuzzers share: from extradata and packets through a parser and its DXVA builder.
#pragma once

#include "examples/common/packet_file.h"
#include "fuzz/require.h"
#include "tests/support/builder_rig.h"
#include "tests/support/heap_record_output.h"
#include "zev/parsed_data_vc1.h"

namespace zev::test {

// A stream that must get through whatever came before it.
struct CleanStart {
  ByteSpan extradata;
  ByteSpan keyFrame;
};

// The packet file's frame rate is the number of a packet that is taken as new extradata.
template <typename Parser>
void FuzzVc1Family(const PacketFile& file, ZEV_CODEC_ID codecId, const CleanStart& clean) {
  Parser parser;
  BuilderRig builder({.codecId = codecId, .allocatedSize = {4096, 4096}});
  // Making a record's memory anew would take most of the time.
  static HeapRecordOutput output;

  parser.SetContainerSize({static_cast<int32_t>(file.width), static_cast<int32_t>(file.height)});
  parser.ReadExtraData(file.extradata);
  for (uint32_t number = 1; const std::vector<uint8_t>& packet : file.packets) {
    if (number++ == file.rateNumerator) {
      parser.ReadExtraData(packet);
      continue;
    }
    if (parser.ParseInput(packet) != ZEV_OK) Require(parser.Records().IsEmpty());
    while (parser.Records().Pop(output) != ZEV_FAIL) {
      const uint32_t size = output.Get<ZEVParsedDataVC1>()->bitstreamSize;
      Require(size % ZEVParsedDataVC1::kBitstreamAlignment == 0);
      Require(size <= packet.size() + 4 + ZEVParsedDataVC1::kBitstreamAlignment);
      Require(builder.Submit(output.Data()) != ZEV_INVALID_ARG);
    }
  }

  parser.SetContainerSize({64, 32});
  parser.ReadExtraData(clean.extradata);
  Require(parser.ParseInput(clean.keyFrame) == ZEV_OK && parser.Records().Pop(output) == ZEV_OK);
  Require(builder.Submit(output.Data()) == ZEV_OK);
  const dxva::Picture& picture = builder.Target().picture;
  Require(picture.type == dxva::PictureType::Intra && picture.structure == dxva::PictureStructure::Frame);
  builder.Drain();
}

}  // namespace zev::test
