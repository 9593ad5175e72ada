#include "devices/host/block_allocator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "base/math.h"
#include "base/os.h"

namespace zev {
namespace {

// Follows the caller's memory, so that an overrun shows in a debugger.
constexpr std::array<uint8_t, 16> kGuard = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

// Precedes the caller's memory.
struct alignas(32) HostBlockAllocator::Header {
  volatile long referenceCount;
  size_t size;
  void* pPages;  // what was allocated: pages of their own, or a heap block that begins up to 31 bytes before this

  bool IsPaged() const { return size >= kSmallestPagedSize; }

  uint8_t* Memory() { return reinterpret_cast<uint8_t*>(this + 1); }
  static Header* Of(void* pMemory) { return static_cast<Header*>(pMemory) - 1; }
};

void HostBlockAllocator::BlockDeleter::operator()(Header* pHeader) const noexcept {
  if (pHeader->IsPaged()) {
    zev_virtual_free(pHeader->pPages);
  } else {
    zev_free(pHeader->pPages);
  }
}

HostBlockAllocator::HostBlockAllocator() {
  static_assert(sizeof(Header) == 32);
  static_assert(sizeof(void*) != 4 || (offsetof(Header, size) == 4 && offsetof(Header, pPages) == 8));
  m_kept.reserve(kMaxKeptBlocks + 1);
}

void* HostBlockAllocator::Allocate(size_t size) noexcept {
  Block block = TakeKept(size);
  if (!block) block = MakeBlock(size);
  if (!block) {
    DropKept();  // a 32-bit process may be short of address space
    block = MakeBlock(size);
  }
  if (!block) return nullptr;

  zev_atomic_inc(&block->referenceCount);
  return block.release()->Memory();
}

void HostBlockAllocator::Release(void* pMemory) noexcept {
  Header* pHeader = Header::Of(pMemory);
  if (zev_atomic_dec(&pHeader->referenceCount) != 0) return;
  Block block(pHeader);
  if (block->size >= kSmallestKeptSize && block->size <= kMaxKeptBytes) Keep(std::move(block));
}

HostBlockAllocator::Block HostBlockAllocator::MakeBlock(size_t size) noexcept {
  const bool paged = size >= kSmallestPagedSize;
  const size_t slack = paged ? 0 : alignof(Header) - 1;  // the heap aligns to less
  const std::optional<size_t> total = CheckedAdd<size_t>(size, sizeof(Header) + kGuard.size() + slack);
  if (!total) return nullptr;
  void* pPages = paged ? zev_virtual_alloc(*total) : zev_alloc(*total);
  if (pPages == nullptr) return nullptr;

  void* pHeader = pPages;
  size_t room = *total;
  std::align(alignof(Header), *total - slack, pHeader, room);
  Block block(new (pHeader) Header{0, size, pPages});
  std::ranges::copy(kGuard, block->Memory() + size);
  return block;
}

// Records and surfaces come in few sizes, so only an exact match is worth looking for.
HostBlockAllocator::Block HostBlockAllocator::TakeKept(size_t size) noexcept {
  const ZEVLock lock(&m_lock);
  const auto newest = std::find_if(m_kept.rbegin(), m_kept.rend(), [size](const Block& b) { return b->size == size; });
  if (newest == m_kept.rend()) return nullptr;
  Block block = std::move(*newest);
  m_kept.erase(std::next(newest).base());
  return block;
}

void HostBlockAllocator::Keep(Block block) noexcept {
  const ZEVLock lock(&m_lock);
  m_kept.push_back(std::move(block));
  while (m_kept.size() > kMaxKeptBlocks || KeptBytes() > kMaxKeptBytes) m_kept.erase(m_kept.begin());
}

void HostBlockAllocator::DropKept() noexcept {
  const ZEVLock lock(&m_lock);
  m_kept.clear();
}

size_t HostBlockAllocator::KeptBytes() const noexcept {
  size_t bytes = 0;
  for (const Block& block : m_kept) bytes += block->size;
  return bytes;
}

}  // namespace zev
