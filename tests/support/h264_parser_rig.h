// Runs the H.264 parser without a context and keeps what it hands out.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "parsers/h264/parser.h"
#include "support/h264_writer.h"
#include "support/heap_record_output.h"

namespace zev::test::h264 {

class ParserRig {
 public:
  using Record = ZEVParsedDataH264;

  explicit ParserRig(bool isMVC = false) : parser(isMVC) {}

  // Calls `take` with each record of the sample.
  template <typename Take>
  void ForEach(ByteSpan sample, Take take, bool eliminateExcessHeaders = false) {
    parser.SetInput(sample, eliminateExcessHeaders);
    for (ZEV_RESULT result = ZEV_REPEAT; result == ZEV_REPEAT;) {
      output.Reset();
      result = parser.ParsePicture(output);
      if (const Record* pRecord = output.Get<Record>()) take(*pRecord);
      ASSERT_TRUE(result == ZEV_OK || (result == ZEV_REPEAT && output.Get<Record>() != nullptr)) << result;
    }
  }

  // One value of each record.
  template <typename Select>
  auto Collect(ByteSpan sample, Select select) {
    std::vector<std::decay_t<std::invoke_result_t<Select, const Record&>>> values;
    ForEach(sample, [&](const Record& record) { values.push_back(std::invoke(select, record)); });
    return values;
  }

  std::vector<int32_t> SliceCounts(ByteSpan sample) { return Collect(sample, &Record::sliceCount); }

  // Parses an IDR picture, so that the stream has started and the pictures of any type that follow give records.
  void Start(const Sequence& sequence) { Parse(WriteAll(sequence, {{.type = Type::Idr}})); }

  // The sample's only record, until the next sample. Throws, which ends the case, when there is none or another.
  const Record& Parse(ByteSpan sample, bool eliminateExcessHeaders = false) {
    int count = 0;
    ForEach(
        sample, [&](const Record&) { ++count; }, eliminateExcessHeaders);
    if (count != 1) throw std::runtime_error("the sample gave " + std::to_string(count) + " records");
    return *output.Get<Record>();
  }

  zev::h264::Parser parser;
  HeapRecordOutput output;
};

}  // namespace zev::test::h264
