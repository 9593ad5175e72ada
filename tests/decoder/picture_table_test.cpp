/*
 * Drives the table that keeps decoded pictures until their turn for output, and checks the order
 * in which they leave and when their records can be used again. Order finds a record, stores the
 * picture there and numbers it, then takes the ready pictures and frees their records, so the
 * expectations list pictures by when they were added. The last test puts PictureHistory in front,
 * which places the pictures by type before the table sorts them.
 */
#include "decoder/picture_table.h"

#include <gmock/gmock.h>

#include <string>

namespace zev::test {
namespace {

using dxva::Picture;
using dxva::PictureStructure;
using dxva::PictureType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kTop = PictureStructure::TopField;
constexpr auto kBottom = PictureStructure::BottomField;

// Knows each picture by the number, from 0, of the last Add into its record.
class Order {
 public:
  explicit Order(size_t size = 32) : table(size), m_numbers(size) {}

  // Throws when the table finds no record. A second field goes into its first field's record and
  // overwrites the number there, so a pair is known by its second field.
  size_t Add(const Picture& picture) {
    const size_t index = table.FindRecord(picture).value();
    table.Store(index, picture);
    m_numbers[index] = m_count++;
    return index;
  }

  // Each record is freed before the next picture is asked for, so a full pool gives up only what
  // it needs to have room again.
  std::vector<int> Take(PictureTable::Threshold threshold = {}, bool draining = false) {
    std::vector<int> numbers;
    while (const std::optional<size_t> index = table.TakeNext(threshold, draining)) {
      numbers.push_back(m_numbers[*index]);
      table.Free(*index);
    }
    return numbers;
  }

  std::vector<int> Drain() {
    table.Drain();
    return Take({}, true);
  }

  PictureTable table;

 private:
  std::vector<int> m_numbers;
  int m_count = 0;
};

TEST(PictureTable, PicturesWaitForTheThresholdAndLeaveByKey) {
  Order order;
  for (const int key : {0, 8}) order.Add({.key = key, .reorderCount = 2});
  EXPECT_THAT(order.Take(), IsEmpty());
  for (const int key : {4, -2, 6}) order.Add({.key = key, .reorderCount = 2});
  EXPECT_THAT(order.Take(6), IsEmpty());
  // Five pictures wait, and reorderCount 2 lets them go while more than two are left: keys -2, 0
  // and 4 leave, 6 and 8 stay. An explicit threshold replaces that count, so 6 held back all five
  // and 1 releases the last two.
  EXPECT_THAT(order.Take(), ElementsAre(3, 0, 2));
  EXPECT_THAT(order.Take(1), ElementsAre(4, 1));
}

TEST(PictureTable, ANewSequenceFollowsTheOldOneHoweverLargeItsKeys) {
  Order order;
  order.Add({.key = INT32_MAX});
  order.Add({.key = 5000});
  order.Add({.key = 0, .sequenceStart = true});
  order.Add({.key = 0, .sequenceStart = true, .viewId = 1});
  order.Add({.key = INT32_MIN});
  order.table.EndSequence();
  order.Add({.key = -1});
  // Number 3, the other view of number 2, starts no further sequence; otherwise number 4 with its
  // smallest key could not come before 2. On equal keys view 0 goes first, and EndSequence puts
  // key -1 behind them all.
  EXPECT_THAT(order.Drain(), ElementsAre(1, 0, 4, 2, 3, 5));
}

TEST(PictureTable, OutputPriorityLetsTheReadyPicturesGoAtOnce) {
  Order order;
  for (const int key : {20, 10}) order.Add({.key = key, .reorderCount = 9});
  order.Add({.key = 2, .outputPriority = true, .reorderCount = 9});
  // Three pictures are too few for a reorderCount of 9. The priority picture releases the two
  // before it, in key order, but stays itself although its key 2 is the lowest.
  EXPECT_THAT(order.Take(), ElementsAre(1, 0));
}

TEST(PictureTable, APoolSmallerThanTheThresholdStillGivesPictures) {
  Order order(3);
  for (const int key : {3, 1, 2}) order.Add({.key = key, .reorderCount = 4});
  // Three records can never hold more than four pictures, so the full pool gives up its lowest
  // key, and the other two wait on.
  EXPECT_THAT(order.Take(), ElementsAre(1));
}

// The consumer can give back what it holds, so no picture leaves before its turn to free a record.
TEST(PictureTable, APictureThatIsHeldIsAskedBackBeforeOneLeavesEarly) {
  Order order(3);
  order.Add({.key = 0});
  const std::optional<size_t> held = order.table.TakeNext({}, false);
  ASSERT_TRUE(held.has_value());
  for (const int key : {3, 1}) order.Add({.key = key, .reorderCount = 4});
  EXPECT_EQ(std::nullopt, order.table.TakeNext({}, false));
  order.table.Free(*held);
  order.Add({.key = 2, .reorderCount = 4});
  EXPECT_THAT(order.Take(), ElementsAre(2));
}

// The builder names a reference picture as held before the table stores it.
TEST(PictureTable, AHiddenPictureNeverLeavesAndItsRecordIsFreeOnceNoReferenceHoldsIt) {
  Order order(1);
  const auto decodeHidden = [&](bool reference, PictureStructure structure = PictureStructure::Frame) {
    const Picture hidden = {.structure = structure, .secondField = structure == kBottom, .hidden = true};
    const size_t index = order.table.FindRecord(hidden).value();
    order.table.HoldForReference(reference ? std::vector<int32_t>{static_cast<int32_t>(index)}
                                           : std::vector<int32_t>{});
    order.table.Store(index, hidden);
  };
  decodeHidden(true);
  EXPECT_FALSE(order.table.HasReady());
  EXPECT_THAT(order.Drain(), IsEmpty());
  EXPECT_FALSE(order.table.HasRoom(0));
  order.table.HoldForReference({});
  EXPECT_TRUE(order.table.HasRoom(0));

  decodeHidden(false);
  EXPECT_TRUE(order.table.HasRoom(0)) << "no picture names it";

  decodeHidden(true, kTop);
  EXPECT_TRUE(order.table.IsDecoding(0));
  decodeHidden(true, kBottom);
  EXPECT_FALSE(order.table.IsDecoding(0) || order.table.IsFree(0));
  // A reference still holds the record here, and Flush frees it all the same.
  order.table.Flush();
  EXPECT_TRUE(order.table.IsFree(0));
  EXPECT_THAT(order.Take({}, true), IsEmpty());
}

TEST(PictureTable, TheRecordThatHasBeenFreeLongestIsReused) {
  Order order(3);
  EXPECT_EQ(order.Add({}), 0U);
  order.Take();
  for (const size_t expected : {1, 2, 0}) EXPECT_EQ(order.Add({}), expected);
  EXPECT_FALSE(order.table.HasRoom(0));
}

TEST(PictureTable, TheFieldsOfEachViewShareARecord) {
  Order order(2);
  const size_t base = order.Add({.structure = kTop});
  const size_t other = order.Add({.structure = kBottom, .viewId = 1});
  EXPECT_FALSE(order.table.HasReady());
  // Both records are in use, yet there is room, because a second field needs no record of its own.
  EXPECT_TRUE(order.table.HasRoom(0));
  EXPECT_EQ(order.Add({.structure = kBottom, .secondField = true}), base);
  EXPECT_EQ(order.Add({.structure = kTop, .secondField = true, .viewId = 1}), other);
  EXPECT_EQ(order.table.PictureAt(base).structure, PictureStructure::TopFirst);
  EXPECT_EQ(order.table.PictureAt(other).structure, PictureStructure::BottomFirst);
  EXPECT_THAT(order.Take(), ElementsAre(2, 3));
}

TEST(PictureTable, AFieldWithoutAPartnerHoldsNothingUp) {
  const Picture first = {.structure = kTop};
  const Picture second = {.structure = kBottom, .secondField = true};
  Order order;
  order.Add(first);
  order.Add({.key = 1});
  EXPECT_THAT(order.Take(), ElementsAre(0, 1));

  order.Add(first);
  EXPECT_THAT(order.Drain(), ElementsAre(2));
  // Nothing is found although records are free: a second field goes only where its first field
  // still waits.
  EXPECT_EQ(order.table.FindRecord(second), std::nullopt);

  order.Add(first);
  order.table.Flush();
  EXPECT_EQ(order.table.FindRecord(second), std::nullopt);

  // The partner of a field that failed must not take the lone field before it instead.
  order.Add(first);
  order.table.Abandon(order.table.FindRecord(first).value(), first);
  EXPECT_EQ(order.table.FindRecord(second), std::nullopt);
  EXPECT_THAT(order.Take(), ElementsAre(4));
}

TEST(PictureHistory, AnyNumberOfBPicturesGoesBetweenTwoAnchors) {
  for (const bool fieldPairs : {false, true}) {
    const std::string types = "IBBP" + std::string(20, 'B') + "PB";
    dxva::PictureHistory history;
    Order order;
    for (const char type : types) {
      Picture picture = {.type = type == 'B' ? PictureType::Bidirectional : PictureType::Predicted,
                         .structure = fieldPairs ? kTop : PictureStructure::Frame};
      history.PlaceByType(picture);
      history.Remember(picture);
      order.Add(picture);
      if (!fieldPairs) continue;
      picture.structure = kBottom;
      picture.secondField = history.AwaitsField(kBottom);
      history.PlaceSecondField(picture);
      history.Remember(picture);
      order.Add(picture);
    }

    // Each B picture goes before the anchor decoded last: 1 and 2 before 0, 4 to 23 before 3, and
    // 25 before 24.
    std::vector<int> expected = {1, 2, 0};
    for (int number = 4; number < 24; ++number) expected.push_back(number);
    expected.insert(expected.end(), {3, 25, 24});
    // The fields of picture n are added as 2n and 2n + 1 and the record keeps the later number, so
    // picture 3 appears as 7.
    for (int& number : expected) number = fieldPairs ? 2 * number + 1 : number;
    EXPECT_EQ(order.Drain(), expected) << "field pairs: " << fieldPairs;
  }
}

}  // namespace
}  // namespace zev::test
