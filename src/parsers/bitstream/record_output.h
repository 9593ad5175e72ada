// Where a codec's parser writes the record that one call hands out. Plain C++; the parser's thread.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace zev {

class RecordOutput {
 public:
  // Room for the record, or null when there is no memory. Records are megabytes long and mostly unused, so the room is
  // not cleared: the parser writes every byte that a reader looks at. A second call replaces the first record.
  template <typename Record>
  Record* Create() {
    static_assert(std::is_trivially_default_constructible_v<Record> && std::is_trivially_destructible_v<Record>);
    void* memory = Allocate(sizeof(Record));
    return memory != nullptr ? ::new (memory) Record : nullptr;
  }

 protected:
  ~RecordOutput() = default;

  virtual void* Allocate(size_t size) = 0;
};

}  // namespace zev
