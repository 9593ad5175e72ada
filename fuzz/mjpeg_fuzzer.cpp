// Any bytes as a Motion JPEG frame, from the marker scan to the driver's buffers.
#include <algorithm>

#include "fuzz/require.h"
#include "parsers/mjpeg/mjpeg_frame.h"
#include "tests/support/builder_rig.h"

namespace zev::test {
namespace {

void CheckMarkerSearch(ByteSpan data) {
  const auto isMarker = [](uint8_t first, uint8_t second) { return first == 0xFF && second != 0; };
  const size_t expected = std::adjacent_find(data.begin(), data.end(), isMarker) - data.begin();
  Require(FindJpegMarker(data, 0) == expected);
}

void Decode(ByteSpan data) {
  BuilderRig rig({.codecId = ZEV_CODEC_MJPEG, .allocatedSize = {4096, 4096}});
  ZEVMJPEGFrame frame;
  const std::span<const ZEVParsedDataMJPEG> fields = frame.Parse(data);
  size_t submitted = 0;
  for (const ZEVParsedDataMJPEG& field : fields) {
    Require(field.width > 0 && field.height > 0 && data[field.fieldOffset] == 0xFF);
    if (rig.Submit(dxva::BytesOf(field)) == ZEV_OK) ++submitted;
  }
  // A frame goes to the driver whole or not at all, and makes one picture.
  Require(submitted == 0 || submitted == fields.size());
  Require(rig.Drain().size() == (submitted > 0 ? 1 : 0));
}

}  // namespace
}  // namespace zev::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zev::test::CheckMarkerSearch({data, size});
  zev::test::Decode({data, size});
  return 0;
}
