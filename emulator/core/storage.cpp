/*
 * Allocates the memory behind surfaces and textures, finds shared storages again by handle, and
 * copies or scales pixels between them. Allocate checks the size, lets the constructor take the
 * memory and, for a shared storage, enters it in a process-wide table that Open searches and the
 * destructor cleans up. CopyPixels splits both slices into planes, cuts each plane to its
 * rectangle and passes the pair to a plain or a scaling copy.
 */
#include "emulator/core/storage.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "emulator/core/guarded.h"
#include "emulator/core/settings.h"
#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

constexpr uint32_t kPitchAlignment = 64;
constexpr size_t kBaseAlignment = 256;
// The limit is for all slices of a storage together, padding included.
constexpr uint64_t kMaxStorageSize = 1U << 30;

// The references are weak, so a handle in the table keeps no storage alive.
struct SharedHandles {
  std::map<HANDLE, std::weak_ptr<Storage>> storages;
  // Shared handles fit 32 bits on every system, and the same one is never given out twice.
  uint32_t last = 0x40000002;
};

Guarded<SharedHandles>::Access LockSharedHandles() {
  static Guarded<SharedHandles> handles;
  return handles.Lock();
}

bool IsSameAdapter(const LUID& one, const LUID& other) {
  return one.LowPart == other.LowPart && one.HighPart == other.HighPart;
}

// A pitch is never just a row, so that code which assumes so goes visibly wrong.
uint32_t PaddedPitch(const StorageDescription& description) {
  // Division before the addition adds up to a full unit even to an exact row: 100 bytes give (1 +
  // 1) * 64 = 128, and 1920 bytes give (30 + 1) * 64 = 1984.
  return (description.width * description.format->pixelSize / kPitchAlignment + 1) * kPitchAlignment;
}

// Counts rows of the full pitch for all planes. With vertical subsampling the chroma takes half as
// many rows again: a height of 1080 gives 1620.
uint32_t RowCount(const StorageDescription& description) {
  return description.format->IsSubsampledVertically() ? description.height * 3 / 2 : description.height;
}

// The part of one plane that shows a rectangle of the picture.
Plane Cut(Plane plane, const Region& region) {
  // A plane narrower or lower than the picture has its coordinates halved and rounded up, so x = 3
  // becomes 2; a full-size plane takes them as they are.
  const StorageDescription& picture = region.storage->Description();
  const auto across = [&](LONG x) { return static_cast<uint32_t>(plane.width < picture.width ? (x + 1) / 2 : x); };
  const auto down = [&](LONG y) { return static_cast<uint32_t>(plane.height < picture.height ? (y + 1) / 2 : y); };
  const RECT& rect = region.rect;
  // The size is clamped because rounding up origin and size can pass the edge. In a picture 10
  // wide with chroma 5 wide, the columns 9 to 10 start at chroma 5 with size 1, which is cut to 0.
  return {plane.data + size_t{down(rect.top)} * plane.pitch + size_t{across(rect.left)} * plane.elementSize,
          plane.pitch, std::min(across(rect.right - rect.left), plane.width - across(rect.left)),
          std::min(down(rect.bottom - rect.top), plane.height - down(rect.top)), plane.elementSize};
}

// Goes row by row because the two pitches may differ, and takes the smaller size, as the two cuts
// may be clamped differently.
void CopyPlane(const Plane& to, const Plane& from) {
  const size_t rowSize = size_t{std::min(to.width, from.width)} * to.elementSize;
  for (size_t y = 0; y < std::min(to.height, from.height); ++y) {
    std::memcpy(to.data + y * to.pitch, from.data + y * from.pitch, rowSize);
  }
}

void ScalePlane(const Plane& to, const Plane& from) {
  if (from.width == 0 || from.height == 0) return;
  // Samples at the centre of each target pixel: shrinking 4 to 2 reads pixels 1 and 3. The largest
  // `at` is toSize - 1, so the result stays below fromSize.
  const auto nearest = [](size_t at, size_t toSize, size_t fromSize) { return (2 * at + 1) * fromSize / (2 * toSize); };
  for (size_t y = 0; y < to.height; ++y) {
    const uint8_t* row = from.data + nearest(y, to.height, from.height) * from.pitch;
    for (size_t x = 0; x < to.width; ++x) {
      std::memcpy(to.data + y * to.pitch + x * to.elementSize, row + nearest(x, to.width, from.width) * to.elementSize,
                  to.elementSize);
    }
  }
}

// Scaling must move the pixels of YUY2 in pairs, or U and V would change places.
Plane InPairs(Plane plane) {
  // The halved width is also what makes Cut halve the horizontal coordinates, so the rectangle is
  // then counted in pairs too.
  plane.width /= 2;
  plane.elementSize *= 2;
  return plane;
}

}  // namespace

HRESULT Storage::Allocate(std::string_view call, const StorageDescription& description, const StorageOwner& owner,
                          std::shared_ptr<Storage>& storage) {
  if (!description.format->AllowsSize(description.width, description.height) || description.slices == 0) {
    return Misuse(call, "a size that is zero, too large, or odd where the format is subsampled");
  }
  // Multiplied in 64 bits, so that a large slice count cannot wrap around and slip under the
  // limit.
  const uint64_t size = uint64_t{PaddedPitch(description)} * RowCount(description) * description.slices;
  if (size > kMaxStorageSize) return E_OUTOFMEMORY;

  storage = std::make_shared<Storage>(description, owner);
  // The constructor cannot return a failure, so a null block is how a failed allocation shows.
  if (storage->m_pBytes == nullptr) return E_OUTOFMEMORY;
  // The lock on the settings ends with this initialiser and is not held while the memory is
  // filled. With pixel work off, the contents stay indeterminate.
  if (const bool fill = LockSettings()->pixelWork; fill) {
    std::memset(storage->m_pBytes.get(), kUnwrittenByte, static_cast<size_t>(size));
  }

  if (description.shared) {
    const auto handles = LockSharedHandles();
    // The number is taken and the entry made under one lock, so two threads cannot get the same
    // handle. The first one handed out is 0x40000006.
    handles->last += 4;
    storage->m_sharedHandle = ULongToHandle(handles->last);
    handles->storages[storage->m_sharedHandle] = storage;
  }
  return S_OK;
}

std::shared_ptr<Storage> Storage::Open(std::string_view call, HANDLE sharedHandle, Runtime runtime,
                                       const Adapter& opener) {
  std::shared_ptr<Storage> storage;
  // Not under the lock: the reference may be the last one, and the destructor takes the lock too.
  if (const auto handles = LockSharedHandles(); handles->storages.contains(sharedHandle)) {
    // Gives null if the last owner has gone but the destructor has not yet erased the entry.
    storage = handles->storages.at(sharedHandle).lock();
  }
  // A dead handle and a foreign adapter both give a plain null; only the format rule below reports
  // misuse.
  if (storage == nullptr || !IsSameAdapter(storage->m_owner.adapter, opener.luid)) return nullptr;
  if (storage->m_owner.runtime != runtime && !storage->m_description.format->IsSharedBetween9And11() &&
      !opener.sharesEveryFormatBetween9And11) {
    Misuse(call, "a format that Direct3D 9Ex and 11 need not share");
    return nullptr;
  }
  return storage;
}

// The initialisers build on each other: the pitch gives the slice size, which gives the
// allocation. They run in the order of the members' declaration, so that order must stay.
Storage::Storage(const StorageDescription& description, const StorageOwner& owner)
    : m_description(description),
      m_owner(owner),
      m_pitch(PaddedPitch(description)),
      m_sliceSize(size_t{m_pitch} * RowCount(description)),
      m_pBytes(static_cast<uint8_t*>(_aligned_malloc(m_sliceSize * description.slices, kBaseAlignment))),
      m_lockers(description.slices) {}

Storage::~Storage() {
  // Only a shared storage ever got a handle and a table entry.
  if (m_sharedHandle != nullptr) LockSharedHandles()->storages.erase(m_sharedHandle);
}

std::span<uint8_t> Storage::Bytes(uint32_t slice) const { return {m_pBytes.get() + slice * m_sliceSize, m_sliceSize}; }

std::vector<Plane> Storage::Planes(uint32_t slice) const {
  const uint32_t pixelSize = m_description.format->pixelSize;
  const uint32_t width = m_description.width;
  const uint32_t height = m_description.height;
  const Plane first = {Bytes(slice).data(), m_pitch, width, height, pixelSize};
  // Chroma begins right after the `height` rows of the first plane, the same place that RowCount
  // leaves room for.
  uint8_t* chroma = first.data + size_t{m_pitch} * height;

  switch (m_description.format->layout) {
    // One element holds a U and V pair, hence half the width but twice the element size: 1920
    // pixels become 960 elements.
    case Layout::SemiPlanar: return {first, {chroma, m_pitch, width / 2, height / 2, 2 * pixelSize}};
    // Each chroma plane takes half the pitch and half the rows, a quarter of the first plane's
    // bytes. With a pitch of 128 and a height of 16, the second one starts 128 * 16 / 4 = 512
    // bytes after the first.
    case Layout::Planar:
      return {first,
              {chroma, m_pitch / 2, width / 2, height / 2, pixelSize},
              {chroma + size_t{m_pitch} * height / 4, m_pitch / 2, width / 2, height / 2, pixelSize}};
    default: return {first};
  }
}

void CopyPixels(const Region& destination, const Region& source) {
  const std::vector<Plane> to = destination.storage->Planes(destination.slice);
  const std::vector<Plane> from = source.storage->Planes(source.slice);
  // Decided once from the picture's rectangles, so all planes of a copy go the same way.
  const bool scaled = destination.rect.right - destination.rect.left != source.rect.right - source.rect.left ||
                      destination.rect.bottom - destination.rect.top != source.rect.bottom - source.rect.top;

  // One index serves both lists, which relies on source and destination having the same layout.
  for (size_t i = 0; i < to.size(); ++i) {
    if (!scaled) {
      CopyPlane(Cut(to[i], destination), Cut(from[i], source));
    } else if (source.storage->Description().format->layout == Layout::PackedPairs) {
      ScalePlane(Cut(InPairs(to[i]), destination), Cut(InPairs(from[i]), source));
    } else {
      ScalePlane(Cut(to[i], destination), Cut(from[i], source));
    }
  }
}

}  // namespace zev::emulator
