// The "video memory" behind textures and surfaces, of which several may show one storage. For any thread; keeping
// two writers of the same pixels apart is the business of the driver's client, as it is on real hardware.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "emulator/control.h"
#include "emulator/core/format.h"

namespace zev::emulator {

enum class Runtime { Direct3D9, Direct3D11 };

// Who made a storage. Its shared handle means something only on the same adapter.
struct StorageOwner {
  Runtime runtime;
  LUID adapter;
};

struct StorageDescription {
  const Format* format = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t slices = 1;
  bool shared = false;
  bool renderTarget = false;
};

class Storage {
 public:
  // Answers E_OUTOFMEMORY, or reports a size that the format cannot have as misuse.
  static HRESULT Allocate(std::string_view call, const StorageDescription& description, const StorageOwner& owner,
                          std::shared_ptr<Storage>& storage);

  // Null unless `sharedHandle` belongs to a storage that is still alive and was made on the opener's adapter.
  // Between Direct3D 9Ex and 11 a format outside the documented few is also misuse, unless the adapter shares more.
  static std::shared_ptr<Storage> Open(std::string_view call, HANDLE sharedHandle, Runtime runtime,
                                       const Adapter& opener);

  Storage(const StorageDescription& description, const StorageOwner& owner);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  [[nodiscard]] const StorageDescription& Description() const { return m_description; }
  [[nodiscard]] HANDLE SharedHandle() const { return m_sharedHandle; }
  [[nodiscard]] uint32_t Pitch() const { return m_pitch; }

  // The planes of a slice follow each other without a gap.
  [[nodiscard]] std::span<uint8_t> Bytes(uint32_t slice) const;
  [[nodiscard]] std::vector<Plane> Planes(uint32_t slice) const;

  // The resource through which a slice is locked or mapped, or null.
  std::atomic<const void*>& Locker(uint32_t slice) { return m_lockers[slice]; }

 private:
  struct FreeAligned {
    void operator()(uint8_t* bytes) const { _aligned_free(bytes); }
  };

  StorageDescription m_description;
  StorageOwner m_owner;
  uint32_t m_pitch;
  size_t m_sliceSize;
  std::unique_ptr<uint8_t, FreeAligned> m_pBytes;
  std::vector<std::atomic<const void*>> m_lockers;
  HANDLE m_sharedHandle = nullptr;
};

struct Region {
  std::shared_ptr<Storage> storage;
  uint32_t slice = 0;
  RECT rect = {};
};

// Both regions lie inside storages of one layout. Unequal sizes are point-sampled. In a subsampled plane an odd
// origin or size is rounded up.
void CopyPixels(const Region& destination, const Region& source);

}  // namespace zev::emulator
