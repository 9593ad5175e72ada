// The state of each of the decoder's surfaces, and the rules by which fields pair and pictures leave in display order.
// Plain C++; the owner serialises calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decoder/dxva/picture.h"
#include "zev/codec_id.h"
#include "zev/frame_type.h"

namespace zev {

// How many pictures a codec keeps for reference when its stream does not say.
int32_t DPBSizeOfCodec(ZEV_CODEC_ID codecId);

ZEV_FRAME_TYPE FrameTypeOf(dxva::PictureStructure structure);

// A record goes round: free, decoding (its second field is still to come), ready, handed out, free. That of a picture
// that is not to be shown goes from decoding to kept, and is free again once no reference holds it.
class PictureTable {
 public:
  // How many pictures must be ready before one leaves; without a value, one more than the first of them reorders.
  using Threshold = std::optional<int32_t>;

  explicit PictureTable(size_t size) : m_records(size), m_referenced(size) {}

  // Whether the view's next picture is sure of a record.
  bool HasRoom(int32_t viewId) const { return m_waiting[dxva::ViewIndex(viewId)] || FindFree(); }

  // The record to decode the picture into: its first field's, or else the one that has been free longest. Nothing when
  // there is no room, or for a second field without a first.
  std::optional<size_t> FindRecord(const dxva::Picture& picture) const;

  // Whether a first field lies in the record.
  bool IsDecoding(size_t index) const { return m_records[index].status == Status::Decoding; }
  bool IsFree(size_t index) const { return m_records[index].status == Status::Free; }

  // Enters a picture that was decoded into the record that FindRecord gave.
  void Store(size_t index, const dxva::Picture& picture);

  // For a picture that failed to decode into that record: a first field that lay there goes with it.
  void Abandon(size_t index, const dxva::Picture& picture);

  // Marks the next picture in display order as handed out, if it may leave.
  std::optional<size_t> TakeNext(Threshold threshold, bool draining);
  bool HasReady() const { return Count(Status::Ready) > 0; }

  // Both fields of a pair are described by the second, but with the structure of the whole.
  const dxva::Picture& PictureAt(size_t index) const { return m_records[index].picture; }

  void Free(size_t index);

  // No second field will come: a first field that waits for one is ready as it is.
  void Drain();

  // As Drain; and the keys start afresh, so whatever is stored from now on leaves after what is there.
  void EndSequence();

  // Frees every record but those handed out: their pixels are the consumer's until it lets go of the surface.
  void Flush();

  // The records whose surfaces a later picture may name as its references, as the builder says after each picture.
  // Such a record is not given to another picture when it is free, for that would decode into the reference. A kept
  // record that none of them is becomes free.
  void HoldForReference(std::span<const int32_t> indices);

  // The free record that was freed longest ago and that no reference holds, other than `besides`.
  std::optional<size_t> FindFree(std::optional<size_t> besides = std::nullopt) const;

 private:
  enum class Status { Free, Decoding, Ready, HandedOut, Kept };

  struct Record {
    Status status = Status::Free;
    dxva::Picture picture;
    uint64_t sequence = 0;
    uint64_t stamp = 0;    // when it was freed, or stored
    bool overdue = false;  // leaves without waiting for the threshold
  };

  int32_t Count(Status status) const;
  void MakeWayFor(size_t index, const dxva::Picture& picture);
  void CompleteWaitingField(size_t view);
  void ReleaseKept();

  std::vector<Record> m_records;
  std::vector<bool> m_referenced;  // by index, beside the records, whose life they outlast
  std::array<std::optional<size_t>, dxva::kViewCount> m_waiting;  // the record that is decoding, for each view
  uint64_t m_sequence = 0;
  uint64_t m_clock = 0;
};

}  // namespace zev
