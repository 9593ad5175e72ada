// A parser's record on the heap, for tests and fuzzers that have no context. Plain C++.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "parsers/bitstream/byte_span.h"
#include "parsers/bitstream/record_output.h"

namespace zev::test {

class HeapRecordOutput final : public RecordOutput {
 public:
  // What the parser leaves unwritten reads as `filler`. Memory is kept from record to record, as the host device does.
  explicit HeapRecordOutput(uint8_t filler = 0xCD) : m_filler(filler) {}

  // Forgets the record; call it before each parse.
  void Reset() { m_created = false; }

  // Null when the parser has made no record since.
  template <typename Record>
  const Record* Get() const {
    return m_created && m_size >= sizeof(Record) ? reinterpret_cast<const Record*>(m_memory.get()) : nullptr;
  }
  ByteSpan Data() const { return m_created ? ByteSpan(m_memory.get(), m_size) : ByteSpan(); }

 private:
  void* Allocate(size_t size) override {
    if (size != m_size) {
      m_memory.reset(new uint8_t[size]);
      m_size = size;
      std::fill_n(m_memory.get(), size, m_filler);
    }
    m_created = true;
    return m_memory.get();
  }

  const uint8_t m_filler;
  std::unique_ptr<uint8_t[]> m_memory;
  size_t m_size = 0;
  bool m_created = false;
};

}  // namespace zev::test
