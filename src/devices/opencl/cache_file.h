// One open file of the program-binary cache, and its format. Used by one thread at a time.
//
// The file is a sequence of records: a tag byte, a 32-bit little-endian length, and that many bytes. A binary record
// belongs to the nearest key record before it; a record with any other tag is skipped. This program follows each binary
// record with a digest record, which older readers skip: the run-time takes a binary on trust, and a torn or changed
// one may bring the whole process down inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/os.h"

namespace zev {

class CacheFile {
 public:
  // Where a binary lies in the file, and what it must hash to.
  struct Entry {
    uint64_t key;
    uint64_t offset;
    uint32_t size;
    std::optional<uint64_t> digest;  // none for a binary that an older writer left, whose bytes nobody vouches for

    bool operator==(const Entry&) const = default;
  };

  enum class Access { Read, Write };

  // Opens the file (a writer creates it) and lists its binaries. Nobody else can write while it is open.
  CacheFile(const std::wstring& path, Access access);

  // The binaries that lay wholly inside the file when it was opened, in file order.
  const std::vector<Entry>& Entries() const { return m_entries; }

  // The binary if it is still the one that was written, else nothing.
  std::optional<std::vector<uint8_t>> Load(const Entry& entry);

  // Adds a key record, a binary record and its digest, or nothing at all.
  std::optional<Entry> Append(uint64_t key, std::span<const uint8_t> binary);

  // Turns the binary records of that key into ones that every reader skips.
  bool Discard(uint64_t key);

 private:
  bool Scan();
  bool Seek(uint64_t offset);
  bool ReadAt(uint64_t offset, void* pData, uint32_t size);
  bool WriteAt(uint64_t offset, const void* pData, uint32_t size);
  bool DropTail();

  UniqueHandle m_file;
  std::vector<Entry> m_entries;
  uint64_t m_end = 0;  // of the last whole record
};

}  // namespace zev
