#include "parsers/h264/mp4_to_annex_b.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/check.h"
#include "parsers/bitstream/start_codes.h"
#include "parsers/h264/nal_unit.h"

namespace zev::h264 {
namespace {

constexpr wchar_t kTraceScope[] = L"H264Mp4ToAnnexB";

bool BeginsWith(ByteSpan data, ByteSpan startCode) {
  return data.size() > startCode.size() && std::ranges::equal(data.first(startCode.size()), startCode);
}

void AppendUnit(std::vector<uint8_t>& stream, ByteSpan startCode, ByteSpan unit) {
  stream.insert(stream.end(), startCode.begin(), startCode.end());
  stream.insert(stream.end(), unit.begin(), unit.end());
}

// Takes a count and that many parameter sets off the front of `rest`. Answers the count.
std::optional<int32_t> TakeParameterSets(ByteSpan& rest, uint8_t countMask, std::vector<uint8_t>& header) {
  if (rest.empty()) return std::nullopt;
  const int32_t count = rest[0] & countMask;
  rest = rest.subspan(1);
  for (int32_t i = 0; i < count; ++i) {
    const std::optional<ByteSpan> unit = TakeLengthPrefixedUnit(rest, 2);
    if (!unit) return std::nullopt;
    AppendUnit(header, kLongStartCode, *unit);
  }
  return count;
}

void WarnOfMissing(const wchar_t* kind) {
  ZEV_TRACE(ZEV_TRACE_ERROR,
            L"ProcessExtradata() - Warning: %s NALU missing or invalid. The resulting stream may not play. ", kind);
}

}  // namespace

bool H264Mp4ToAnnexB::ProcessExtradata(ByteSpan extradata) {
  if (!BeginsWith(extradata, kLongStartCode) && !BeginsWith(extradata, kStartCodePrefix)) return ProcessAvcC(extradata);
  m_header.assign(extradata.begin(), extradata.end());
  return true;
}

bool H264Mp4ToAnnexB::ProcessAvcC(ByteSpan record) {
  constexpr size_t kLengthSizeOffset = 4;
  if (record.size() <= kLengthSizeOffset) return false;
  const size_t lengthSize = (record[kLengthSizeOffset] & 3) + 1;
  if (lengthSize == 3) return false;

  ByteSpan rest = record.subspan(kLengthSizeOffset + 1);
  std::vector<uint8_t> header;
  const std::optional<int32_t> spsCount = TakeParameterSets(rest, 0x1F, header);
  if (!spsCount) return false;
  const std::optional<int32_t> ppsCount = TakeParameterSets(rest, 0xFF, header);
  if (!ppsCount) return false;
  if (*spsCount == 0) WarnOfMissing(L"SPS");
  if (*ppsCount == 0) WarnOfMissing(L"PPS");

  m_lengthSize = lengthSize;
  m_header = std::move(header);
  return true;
}

ByteSpan H264Mp4ToAnnexB::FilterPacket(ByteSpan sample) {
  // A record without parameter sets still gives the length size: the samples then carry their own sets.
  if (m_lengthSize == 0 || BeginsWith(sample, kLongStartCode)) return sample;

  // Some writers pad their samples with zeros.
  const size_t padding = sample.size() - TrimTrailingZeros(sample).size();
  m_output.clear();
  while (sample.size() > padding) {
    if (sample.size() > m_lengthSize && ReadBigEndian(sample.first(m_lengthSize)) != 0 &&
        NalUnit{sample.subspan(m_lengthSize)}.Type() == NalType::Unspecified) {
      break;  // whatever follows is no video
    }
    const std::optional<ByteSpan> unit = TakeLengthPrefixedUnit(sample, m_lengthSize);
    if (!unit) return {};
    AppendUnit(m_output, kStartCodePrefix, *unit);
  }
  return m_output;
}

}  // namespace zev::h264
