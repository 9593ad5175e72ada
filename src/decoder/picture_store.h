// The decoded pictures of an engine: the picture table, with the surface and side data of each record. The decoder's
// caller serialises all calls; the surfaces that were handed out come back on any thread, at any time.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "decoder/picture_table.h"
#include "zev/surface.h"

namespace zev {

struct DecodedPicture {
  dxva::Picture picture;
  ZEVSurfacePtr pSurface;
  ZEVPropertyStoragePtr pProperties;  // those of its input
  int64_t pts = -1;
  int64_t duration = -1;
  int32_t decodedCount = 0;  // how many submissions the driver had finished before
};

class PictureStore {
 public:
  explicit PictureStore(size_t size);
  ~PictureStore();

  // These are PictureTable's.
  bool HasRoom(int32_t viewId) const;
  bool HasReady() const;
  std::optional<size_t> FindRecord(const dxva::Picture& picture) const;
  std::optional<size_t> FindFree(size_t besides) const;
  void Store(size_t index, DecodedPicture decoded);
  void Abandon(size_t index, const dxva::Picture& picture);
  void Drain();
  void EndSequence();
  void Flush();
  void HoldForReference(std::span<const int32_t> indices);

  // The surface of the first field that waits in the record, or null.
  ZEVSurfacePtr FirstFieldAt(size_t index) const;

  // The record stays busy until the last reference to the surface is gone.
  std::optional<DecodedPicture> TakeNext(PictureTable::Threshold threshold, bool draining);

 private:
  struct SharedTable;
  class Lease;

  struct Slot {
    DecodedPicture decoded;
    std::unique_ptr<Lease> lease;  // made beforehand, so that handing out cannot fail
  };

  // Runs `change` on the table under its lock, and lets go of what it left unshown.
  template <typename TableChange>
  void Change(TableChange change);

  std::shared_ptr<SharedTable> m_shared;
  std::vector<Slot> m_slots;
};

}  // namespace zev
