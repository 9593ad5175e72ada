#include "decoder/picture_table.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace zev {

using dxva::PictureStructure;

int32_t DPBSizeOfCodec(ZEV_CODEC_ID codecId) {
  switch (codecId) {
    case ZEV_CODEC_H264:
    case ZEV_CODEC_H264VLDMVC:
    case ZEV_CODEC_H265: return 16;
    case ZEV_CODEC_MPEG1:
    case ZEV_CODEC_MPEG2:
    case ZEV_CODEC_MPEG4:
    case ZEV_CODEC_WMV3:
    case ZEV_CODEC_VC1: return 4;
    default: return 1;
  }
}

ZEV_FRAME_TYPE FrameTypeOf(PictureStructure structure) {
  switch (structure) {
    case PictureStructure::TopField: return ZEV_FRAME_FIELD_TOP;
    case PictureStructure::BottomField: return ZEV_FRAME_FIELD_BOTTOM;
    case PictureStructure::TopFirst: return ZEV_FRAME_INTERLEAVED_TOP_FIRST;
    case PictureStructure::BottomFirst: return ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST;
    default: return ZEV_FRAME_PROGRESSIVE;
  }
}

std::optional<size_t> PictureTable::FindRecord(const dxva::Picture& picture) const {
  const std::optional<size_t> waiting = m_waiting[dxva::ViewIndex(picture.viewId)];
  if (picture.secondField) return waiting;
  // The input is parsed by now and cannot be given back, so without a free record it replaces the lone field.
  const std::optional<size_t> free = FindFree();
  return free ? free : waiting;
}

void PictureTable::Store(size_t index, const dxva::Picture& picture) {
  const size_t view = dxva::ViewIndex(picture.viewId);
  MakeWayFor(index, picture);
  m_records[index] = {.status = Status::Decoding, .picture = picture, .sequence = m_sequence, .stamp = ++m_clock};
  m_waiting[view] = index;
  if (picture.secondField || !picture.IsField()) CompleteWaitingField(view);
}

void PictureTable::Abandon(size_t index, const dxva::Picture& picture) {
  MakeWayFor(index, picture);
  Free(index);
}

std::optional<size_t> PictureTable::TakeNext(Threshold threshold, bool draining) {
  const auto displayOrder = [](const Record& record) {
    return std::tuple(record.status != Status::Ready, record.sequence, record.picture.key, record.picture.viewId,
                      record.stamp);
  };
  const auto next = std::ranges::min_element(m_records, {}, displayOrder);
  if (next == m_records.end() || next->status != Status::Ready) return std::nullopt;

  const int32_t ready = Count(Status::Ready);
  const bool enough = threshold ? ready >= *threshold : ready > next->picture.reorderCount;
  // A consumer that holds pictures gives one back when the next picture finds no record, so the pictures wait for
  // their turn. One that holds none has nothing to give: with a pool smaller than the threshold, as a caller may set
  // it, the next picture in display order goes, since waiting would stop the stream for good.
  const bool starved = !FindFree() && Count(Status::HandedOut) == 0;
  if (!enough && !starved && !draining && !next->overdue) return std::nullopt;

  next->status = Status::HandedOut;
  return next - m_records.begin();
}

void PictureTable::Free(size_t index) {
  m_records[index] = {.stamp = ++m_clock};
  for (std::optional<size_t>& waiting : m_waiting) {
    if (waiting == index) waiting.reset();
  }
}

void PictureTable::Drain() {
  for (size_t view = 0; view < m_waiting.size(); ++view) CompleteWaitingField(view);
}

void PictureTable::EndSequence() {
  Drain();
  ++m_sequence;
}

void PictureTable::Flush() {
  for (size_t index = 0; index < m_records.size(); ++index) {
    if (m_records[index].status != Status::HandedOut) Free(index);
  }
}

void PictureTable::HoldForReference(std::span<const int32_t> indices) {
  m_referenced.assign(m_referenced.size(), false);
  for (const int32_t index : indices) {
    if (index >= 0 && static_cast<size_t>(index) < m_referenced.size()) m_referenced[index] = true;
  }
  ReleaseKept();
}

// A picture that is not shown has served once no later picture can name it.
void PictureTable::ReleaseKept() {
  for (size_t index = 0; index < m_records.size(); ++index) {
    if (m_records[index].status == Status::Kept && !m_referenced[index]) Free(index);
  }
}

std::optional<size_t> PictureTable::FindFree(std::optional<size_t> besides) const {
  std::optional<size_t> oldest;
  for (size_t index = 0; index < m_records.size(); ++index) {
    if (m_records[index].status != Status::Free || m_referenced[index] || index == besides) continue;
    if (!oldest || m_records[index].stamp < m_records[*oldest].stamp) oldest = index;
  }
  return oldest;
}

int32_t PictureTable::Count(Status status) const {
  return static_cast<int32_t>(std::ranges::count(m_records, status, &Record::status));
}

// What a picture means for those before it, whether it decodes or not.
void PictureTable::MakeWayFor(size_t index, const dxva::Picture& picture) {
  const size_t view = dxva::ViewIndex(picture.viewId);
  if (m_waiting[view] != index) CompleteWaitingField(view);
  if (picture.outputPriority) {
    for (Record& record : m_records) record.overdue = record.status == Status::Ready;
  }
  if ((picture.sequenceStart && view == 0) || picture.outputPriority) ++m_sequence;
}

void PictureTable::CompleteWaitingField(size_t view) {
  const std::optional<size_t> index = std::exchange(m_waiting[view], std::nullopt);
  if (!index) return;
  Record& record = m_records[*index];
  record.status = record.picture.hidden ? Status::Kept : Status::Ready;
  // The field that came last is taken for the second.
  PictureStructure& structure = record.picture.structure;
  if (structure == PictureStructure::TopField) structure = PictureStructure::BottomFirst;
  if (structure == PictureStructure::BottomField) structure = PictureStructure::TopFirst;
  ReleaseKept();
}

}  // namespace zev
