// Runs the H.265 parser without a context.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

#include "parsers/h265/parser.h"
#include "support/h265_writer.h"
#include "support/heap_record_output.h"

namespace zev::test::h265 {

class ParserRig {
 public:
  ParserRig() = default;
  explicit ParserRig(const Sequence& sequence) : m_sequence(sequence) { EXPECT_FALSE(Accepts(sequence.Sets())); }

  // Whether the sample gives a record.
  bool Accepts(ByteSpan sample) {
    output.Reset();
    EXPECT_EQ(ZEV_OK, parser.ParseAccessUnit(sample, output));
    return !output.Data().empty();
  }

  // The sample's record, until the next sample. Throws, which ends the case, when there is none.
  const ZEVParsedDataH265& Parse(ByteSpan sample) {
    if (!Accepts(sample)) throw std::runtime_error("the sample gave no record");
    return *output.Get<ZEVParsedDataH265>();
  }

  // For a picture of one slice in the rig's sequence.
  ZEVH265PictureParameters Picture(const Slice& slice) { return Parse(m_sequence.Write(slice)).pictureParameters; }

  zev::h265::Parser parser;
  HeapRecordOutput output;

 private:
  Sequence m_sequence;
};

inline Bytes BitstreamOf(const ZEVParsedDataH265& record) {
  return {record.bitstream, record.bitstream + record.bitstreamSize};
}

}  // namespace zev::test::h265
