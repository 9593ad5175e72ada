#include "parsers/h264/sei.h"

#include <optional>

#include "base/check.h"
#include "parsers/h264/diagnostics.h"

namespace zev::h264 {
namespace {

// H.264 D.1.1. A repeated reference marking (7) is about an earlier picture, and so of no use.
constexpr uint64_t kBufferingPeriod = 0;
constexpr uint64_t kPictureTiming = 1;
constexpr uint64_t kRecoveryPoint = 6;
constexpr uint64_t kSparePicture = 8;
constexpr uint64_t kMvcScalableNesting = 37;

constexpr uint8_t kTrailingBits = 0x80;

struct Message {
  uint64_t payloadType;
  ByteSpan payload;
};

// H.264 7.3.2.3.1: a type or a size, as the sum of bytes up to the first that is not 255.
std::optional<uint64_t> TakeNumber(ByteSpan& rest) {
  uint64_t sum = 0;
  while (!rest.empty()) {
    const uint8_t byte = rest[0];
    rest = rest.subspan(1);
    sum += byte;
    if (byte != 0xFF) return sum;
  }
  return std::nullopt;
}

// Nothing at the trailing bits, or for a message that runs past the end.
std::optional<Message> TakeMessage(ByteSpan& rest) {
  if (rest.empty() || rest[0] == kTrailingBits) return std::nullopt;
  const std::optional<uint64_t> type = TakeNumber(rest);
  const std::optional<uint64_t> size = TakeNumber(rest);
  if (!type || !size || *size > rest.size()) return std::nullopt;
  const ByteSpan payload = rest.first(static_cast<size_t>(*size));
  rest = rest.subspan(payload.size());
  return Message{*type, payload};
}

// H.264 D.1.2
void ReadBufferingPeriod(ExpGolombReader& reader, const ParameterSets& sets, SpsPtr& pActiveSps) {
  const SpsPtr& pSps = sets.Sps(reader.ReadUE(0, kMaxSpsCount - 1));
  if (reader.Ok() && pSps) pActiveSps = pSps;
}

// H.264 D.1.3, up to the clock timestamps.
void ReadPictureTiming(ExpGolombReader& reader, const ZEVH264VuiParameters& vui, PictureTiming& timing) {
  constexpr int32_t kFrameTripling = 8;
  if (!vui.pic_struct_present_flag) {
    timing.pic_struct_present_flag = false;
    return;
  }
  if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag) {
    const ZEVH264HrdParameters& hrd = vui.nal_hrd_parameters_present_flag ? vui.nalHrd : vui.vclHrd;
    reader.SkipBits(hrd.cpb_removal_delay_length_minus1 + 1);
    reader.SkipBits(hrd.dpb_output_delay_length_minus1 + 1);
  }
  const int32_t pic_struct = reader.ReadBits(4);
  if (!reader.Ok()) return;
  if (pic_struct > kFrameTripling) ReportStreamError("reserved picture_structure used (can't determine NumClockTs)");
  timing = {.pic_struct_present_flag = true, .pic_struct = pic_struct};
}

// H.264 D.1.8. The flags that follow change nothing for a decoder that starts at the message.
void ReadRecoveryPoint(ExpGolombReader& reader, std::optional<RecoveryPoint>& recoveryPoint) {
  constexpr uint32_t kLargestMaxFrameNum = 1 << 16;
  const int32_t recovery_frame_cnt = reader.ReadUE(0, kLargestMaxFrameNum - 1);
  if (reader.Ok()) recoveryPoint = RecoveryPoint{recovery_frame_cnt};
}

// H.264 D.1.10. Nothing is kept; a map of an unknown kind is reported.
void CheckSparePictures(ExpGolombReader& reader, const ZEVH264Sps& sps) {
  const int32_t macroblocks = FrameSizeInMbs(sps);
  reader.SkipExpGolomb();  // target_frame_num
  const int32_t count = reader.ReadUE(0, 15) + 1;
  for (int32_t i = 0; i < count; ++i) {
    reader.SkipExpGolomb();  // delta_spare_frame_num
    switch (const uint32_t indicator = reader.ReadUE(0, ExpGolombReader::kMaxUE)) {
      case 0: break;
      case 1: reader.SkipBits(macroblocks); break;
      case 2:
        for (int32_t done = 0; done < macroblocks && reader.Ok();) done += reader.ReadUE(0, macroblocks) + 1;
        break;
      default: ZEV_TRACE(ZEV_TRACE_ERROR, L"Wrong ref_area_indicator %d!\n", indicator); break;
    }
  }
}

// H.264 H.13.1.2: the message behind the list of views that it applies to.
std::optional<Message> NestedMessage(ByteSpan payload) {
  ExpGolombReader reader(payload);
  const bool isOperationPoint = reader.ReadFlag();
  if (isOperationPoint || !reader.ReadFlag()) {           // all_view_components_in_au_flag
    reader.SkipBits(10 * (reader.ReadUE(0, 1'023) + 1));  // the view ids
  }
  if (isOperationPoint) reader.SkipBits(3);  // sei_op_temporal_id
  if (!reader.Ok()) return std::nullopt;
  ByteSpan rest = payload.last(static_cast<size_t>(reader.BitsLeft() / 8));
  return TakeMessage(rest);
}

}  // namespace

void InterpretSEIMessage(ByteSpan rbsp, const ParameterSets& sets, SpsPtr& pActiveSps, SeiValues& values) {
  while (std::optional<Message> message = TakeMessage(rbsp)) {
    // The standard allows one level of nesting only.
    if (message->payloadType == kMvcScalableNesting) message = NestedMessage(message->payload);
    if (!message) continue;

    ExpGolombReader reader(message->payload);
    if (message->payloadType == kBufferingPeriod) ReadBufferingPeriod(reader, sets, pActiveSps);
    if (message->payloadType == kRecoveryPoint) ReadRecoveryPoint(reader, values.recoveryPoint);
    if (!pActiveSps) continue;
    if (message->payloadType == kPictureTiming) ReadPictureTiming(reader, pActiveSps->vui, values.timing);
    if (message->payloadType == kSparePicture) CheckSparePictures(reader, *pActiveSps);
  }
}

}  // namespace zev::h264
