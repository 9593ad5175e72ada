/*
 * Checks how a byte stream is cut into units, by start codes or by length fields, and how escape
 * bytes are taken out of a unit. The Take functions advance the span they are given, so repeated
 * calls walk through the stream.
 */
#include "parsers/bitstream/start_codes.h"

#include <gmock/gmock.h>

#include "support/files.h"

namespace zev::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

Bytes Copy(ByteSpan span) { return {span.begin(), span.end()}; }

TEST(StartCodes, AreFoundAtEveryOffsetButNotAcrossTheEnd) {
  for (size_t offset = 0; offset <= 47; ++offset) {
    Bytes data(50, 0);
    // This is the only 1 in the buffer, so the match must be the two zeros right before it,
    // however many zeros come earlier.
    data[offset + 2] = 1;
    EXPECT_EQ(FindStartCode(data), offset);
    EXPECT_EQ(FindStartCode(data, offset + 1), data.size());
    EXPECT_EQ(FindStartCode(ByteSpan(data).first(offset + 2)), offset + 2);
  }
}

TEST(StartCodes, SplitAStreamIntoUnitsThatMayBeEmpty) {
  const Bytes data = {9, 9, 0, 0, 1, 0x67, 0, 0, 0, 1, 0, 0, 1, 0x68, 0xFF, 0, 0, 1};
  std::vector<Bytes> units;
  for (ByteSpan rest = data; const auto unit = TakeStartCodedUnit(rest);) units.push_back(Copy(*unit));
  // The first zero of a four-byte start code stays with the unit before it, hence {0x67, 0}. The
  // bytes 9, 9 belong to no unit.
  EXPECT_THAT(units, ElementsAre(Bytes{0x67, 0}, Bytes{}, Bytes{0x68, 0xFF}, Bytes{}));
}

TEST(LengthFields, AUnitThatIsNotAllThereIsRefused) {
  const Bytes data = {0, 2, 0xA, 0xB, 0xFF, 0xFF, 0xFF, 0xFF, 0xC};
  ByteSpan rest = data;
  EXPECT_THAT(Copy(TakeLengthPrefixedUnit(rest, 2).value()), ElementsAre(0xA, 0xB));
  EXPECT_FALSE(TakeLengthPrefixedUnit(rest, 4));
  rest = rest.last(1);
  EXPECT_FALSE(TakeLengthPrefixedUnit(rest, 2));
}

TEST(EmulationPrevention, IsRemovedUpToAnyLimit) {
  // A 3 goes only when two zeros precede it, even as the last byte; the one in 0, 3, 0 stays. The
  // limit counts bytes after removal.
  const Bytes escaped = {0, 0, 3, 0, 0, 3, 3, 0, 3, 0, 0, 3, 1, 0, 0, 3};
  const Bytes plain = {0, 0, 0, 0, 3, 0, 3, 0, 0, 1, 0, 0};
  Bytes scratch;
  EXPECT_EQ(Copy(RemoveEmulationPrevention(escaped, scratch)), plain);
  for (size_t limit = 0; limit <= plain.size(); ++limit) {
    EXPECT_THAT(Copy(RemoveEmulationPrevention(escaped, scratch, limit)), ElementsAreArray(plain.data(), limit));
  }
}

}  // namespace
}  // namespace zev::test
