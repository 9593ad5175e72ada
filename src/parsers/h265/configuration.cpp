#include "parsers/h265/configuration.h"

#include "parsers/bitstream/start_codes.h"

namespace zev::h265 {
namespace {

Configuration ReadAnnexB(ByteSpan stream) {
  Configuration configuration;
  while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(stream)) configuration.units.push_back(*unit);
  return configuration;
}

// Takes one array of an hvcC record off the front of `rest`: a type, a count and that many units.
bool TakeArray(ByteSpan& rest, std::vector<ByteSpan>& units) {
  constexpr size_t kArrayHeaderSize = 3;
  if (rest.size() < kArrayHeaderSize) return false;
  const uint32_t numNalus = ReadBigEndian(rest.subspan(1, 2));
  rest = rest.subspan(kArrayHeaderSize);
  for (uint32_t i = 0; i < numNalus; ++i) {
    const std::optional<ByteSpan> unit = TakeLengthPrefixedUnit(rest, 2);
    if (!unit) return false;
    units.push_back(*unit);
  }
  return true;
}

std::optional<Configuration> ProcessHvcC(ByteSpan record) {
  constexpr size_t kLengthSizeOffset = 21;
  constexpr size_t kArrayCountOffset = 22;
  if (record.size() <= kArrayCountOffset) return std::nullopt;
  Configuration configuration = {.lengthSize = (record[kLengthSizeOffset] & 3u) + 1};
  if (configuration.lengthSize == 3) return std::nullopt;

  ByteSpan rest = record.subspan(kArrayCountOffset + 1);
  for (uint32_t i = 0; i < record[kArrayCountOffset]; ++i) {
    if (!TakeArray(rest, configuration.units)) return std::nullopt;
  }
  return configuration;
}

}  // namespace

std::optional<Configuration> ReadConfiguration(ByteSpan extradata) {
  if (extradata.size() <= kStartCodePrefixSize) return std::nullopt;
  // Early writers of hvcC left its version 0, so the first byte alone does not tell.
  const bool isAnnexB = ReadBigEndian(extradata.first(kStartCodePrefixSize)) <= 1;
  return isAnnexB ? ReadAnnexB(extradata) : ProcessHvcC(extradata);
}

}  // namespace zev::h265
