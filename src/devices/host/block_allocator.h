// Hands out host memory, and keeps a few large blocks for reuse. Any thread.
//
// A parser asks for a record of several megabytes for every picture, and faulting in fresh pages for it would cost more
// than parsing the picture. Small blocks come from the heap: pages of their own for each of them would cost a call into
// the kernel, a zeroed page and, in a 32-bit process, 64 KB of address space.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/sync.h"

namespace zev {

class HostBlockAllocator {
 public:
  // Which blocks are kept. The bound leaves room for three of the largest records, which are H.264's.
  static constexpr size_t kSmallestKeptSize = 256 << 10;
  static constexpr size_t kMaxKeptBlocks = 4;
  static constexpr size_t kMaxKeptBytes = 32 << 20;
  static constexpr size_t kSmallestPagedSize = kSmallestKeptSize;

  HostBlockAllocator();

  // Aligned to 32 bytes and not cleared. Null when there is no memory.
  void* Allocate(size_t size) noexcept;
  void Release(void* pMemory) noexcept;

 private:
  struct Header;
  struct BlockDeleter {
    void operator()(Header* pHeader) const noexcept;
  };
  using Block = std::unique_ptr<Header, BlockDeleter>;

  static Block MakeBlock(size_t size) noexcept;
  Block TakeKept(size_t size) noexcept;
  void Keep(Block block) noexcept;
  void DropKept() noexcept;
  size_t KeptBytes() const noexcept;

  ZEVCriticalSection m_lock;
  std::vector<Block> m_kept;  // oldest first; never grows beyond its reservation
};

}  // namespace zev
