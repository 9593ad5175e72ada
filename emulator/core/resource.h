// What a Direct3D 9 surface and a Direct3D 11 texture have in common: one device's view of a storage, with the rules
// for locking and copying it, and private data. For any thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "emulator/core/gpu.h"
#include "emulator/core/guarded.h"
#include "emulator/core/object.h"
#include "emulator/core/storage.h"

namespace zev::emulator {

[[nodiscard]] bool Overlap(const RECT& one, const RECT& other);

class Resource : public GpuChild {
 public:
  Resource(Gpu& gpu, std::shared_ptr<Storage> storage);
  virtual ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  [[nodiscard]] const std::shared_ptr<Storage>& Memory() const { return m_pStorage; }
  [[nodiscard]] const StorageDescription& Shape() const { return m_pStorage->Description(); }
  [[nodiscard]] RECT Bounds() const;
  [[nodiscard]] bool HasSizeOf(const Resource& other) const;

  // Waits for the copies of the resource's device.
  HRESULT LockSlice(std::string_view call, uint32_t slice);
  HRESULT UnlockSlice(std::string_view call, uint32_t slice);

  // Reports misuse unless the GPU may touch the region: it exists, is not empty and is not locked.
  [[nodiscard]] HRESULT CheckAccess(std::string_view call, uint32_t slice, const RECT& rect) const;

  // Both belong to one device and have one layout. Only Direct3D 9 copies within one subresource, and only between
  // rectangles that do not overlap.
  enum class OneSubresource { Refused, AllowedApart };
  HRESULT CopyFrom(std::string_view call, uint32_t slice, const RECT& rect, const Resource& source,
                   uint32_t sourceSlice, const RECT& sourceRect,
                   OneSubresource oneSubresource = OneSubresource::Refused) const;

 protected:
  struct PrivateDataErrors {
    HRESULT notFound;
    HRESULT moreData;
  };

  // Null data removes the entry.
  void WritePrivateData(const GUID& key, const void* data, uint32_t size);

  // `size` is the room on entry and the entry's size on return. With null data only the size is read.
  HRESULT ReadPrivateData(const GUID& key, void* data, uint32_t& size, PrivateDataErrors errors);

 private:
  struct PrivateData {
    GUID key;
    std::vector<uint8_t> bytes;
  };

  std::shared_ptr<Storage> m_pStorage;
  Guarded<std::vector<PrivateData>> m_privateData;
};

}  // namespace zev::emulator
