/*
 * Runs two bit readers over short hand-made buffers and checks the values they return along with
 * the state they leave behind. Where a test makes several reads their order matters, since each
 * read starts where the last one stopped. A read that fails still returns a value, so the tests
 * also ask Ok().
 */
#include <gtest/gtest.h>

#include "parsers/bitstream/bit_parser.h"
#include "parsers/bitstream/exp_golomb_reader.h"
#include "support/bit_writer.h"

namespace zev::test {
namespace {

TEST(BitParser, ReadsFieldsAcrossByteBoundaries) {
  const Bytes data = {0xA5, 0x0F, 0x12, 0x34, 0x56, 0x78};
  BitParser reader(data);
  EXPECT_EQ(reader.GetBits(3), 0b101u);
  EXPECT_EQ(reader.GetBits(0), 0u);
  // The five bits left of 0xA5 (00101) and four of 0x0F (0000) make 0x50. Twelve bits are then
  // used, so the next 32 touch five bytes.
  EXPECT_EQ(reader.GetBits(9), 0x50u);
  EXPECT_EQ(reader.GetPosition(), 1u);
  EXPECT_EQ(reader.GetBits(32), 0xF1234567u);
  EXPECT_EQ(reader.GetBits(4), 8u);
  EXPECT_TRUE(reader.IsEnd() && reader.Ok());
}

TEST(BitParser, ReadingPastTheEndGivesZeroBitsAndFails) {
  const Bytes data = {0xFF};
  BitParser reader(data);
  EXPECT_EQ(reader.GetBits(16), 0xFF00u);
  EXPECT_EQ(reader.GetPosition(), 1u);
  EXPECT_FALSE(reader.Ok());
}

TEST(BitParser, ConsumesOnlyACodeThatMatches) {
  constexpr VLCRow kTable[] = {{0b0, 1, 7}, {0b110, 3, 9}};
  const Bytes data = {0b1101'0000};
  BitParser reader(data);
  EXPECT_EQ(reader.ReadVLC(kTable), 9u);
  // The next bits, 10000, match neither 0 nor 110, so nothing is consumed and the position stays
  // at 3.
  EXPECT_EQ(reader.ReadVLC(kTable), BitParser::kInvalidCode);
  EXPECT_EQ(reader.BitPosition(), 3u);
}

TEST(ExpGolombReader, ReadsTheStandardsCodesUpToTheLongest) {
  BitWriter bits;
  bits.Code("1 010 011 00100").Code("010 011 00111");
  // The longest code has 31 zeros, then 32 bits whose value less one is the result: 0xFFFFFFFF
  // gives 0xFFFFFFFE. That number is even, so its signed reading is negative.
  bits.Bits(31, 0).Bits(32, 0xFFFFFFFF).Bits(31, 0).Bits(32, 0xFFFFFFFF);
  ExpGolombReader reader(bits.Data());
  for (const uint32_t expected : {0, 1, 2, 3}) EXPECT_EQ(reader.ReadUE(0, 3), expected);
  for (const int32_t expected : {1, -1, -3}) EXPECT_EQ(reader.ReadSE(-3, 1), expected);
  EXPECT_EQ(reader.ReadUE(0, ExpGolombReader::kMaxUE), 0xFFFFFFFEu);
  EXPECT_EQ(reader.ReadSE(-ExpGolombReader::kMaxSE, 0), -0x7FFFFFFF);
  EXPECT_TRUE(reader.Ok());
}

TEST(ExpGolombReader, AFailureSticksAndLeavesOnlyLegalValues) {
  // The first buffer starts with 00100, which is 3 and above the limit of 2. The last has more
  // than 31 leading zeros but plenty of bits behind them, so its length is not what fails.
  const Bytes outOfRange = {0b0010'0010, 0xFF}, cutShort = {0x01}, tooLong = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const Bytes& data : {outOfRange, cutShort, tooLong, Bytes()}) {
    ExpGolombReader reader(data);
    EXPECT_EQ(reader.ReadUE(1, 2), 1u);
    EXPECT_EQ(reader.ReadSE(-5, 5), 0);
    EXPECT_FALSE(reader.ReadFlag() || reader.MoreRbspData() || reader.Ok());
  }
}

TEST(ExpGolombReader, MoreDataMeansABitBeforeTheStopBit) {
  const std::pair<Bytes, bool> cases[] = {{{0x80}, false}, {{0x80, 0, 0}, false}, {{0xC0}, true},
                                          {{0x40}, true},  {{0x80, 0x80}, true},  {{0}, false}};
  for (const auto& [data, more] : cases) {
    EXPECT_EQ(ExpGolombReader(data).MoreRbspData(), more) << testing::PrintToString(data);
  }
}

}  // namespace
}  // namespace zev::test
