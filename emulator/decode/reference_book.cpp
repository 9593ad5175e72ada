#include "emulator/decode/reference_book.h"

#include <dxva.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "emulator/decode/decoder.h"
#include "emulator/decode/h264_slice_marking.h"
#include "emulator/profiles.h"

namespace zev::emulator {
namespace {

static_assert(sizeof(DXVA_PicParams_H264) == 1040);
static_assert(sizeof(DXVA_PictureParameters) == 44);

constexpr uint8_t kNoH264Entry = 0xFF;
constexpr uint8_t kNoH264Index = 0x7F;
constexpr uint16_t kNoAnchor = 0xFFFF;

// Far more than any profile's indices reach.
constexpr uint32_t kMaxIndex = 1024;

// Pictures older than this are no longer in any surface of a decoder.
constexpr size_t kRememberedPictures = 4096;

// The stereo profiles' parameters begin with those of H.264 up to its slice-group map.
DXVA_PicParams_H264 H264ParametersOf(std::span<const uint8_t> bytes) {
  DXVA_PicParams_H264 parameters = {};
  std::memcpy(&parameters, bytes.data(), std::min(bytes.size(), offsetof(DXVA_PicParams_H264, SliceGroupMap)));
  return parameters;
}

DXVA_PictureParameters PictureParametersOf(std::span<const uint8_t> bytes) {
  DXVA_PictureParameters parameters = {};
  std::memcpy(&parameters, bytes.data(), std::min(bytes.size(), sizeof(parameters)));
  return parameters;
}

// A picture between two anchors is never a reference. In the simple and main profiles the maker's driver tells a BI
// picture, which is coded as an intra one, from an I picture by bit 2 of bPicDeblockConfined (set for I and P).
bool IsAnchor(const DXVA_PictureParameters& parameters) {
  const bool simpleOrMain = parameters.bPicExtrapolation == 1;
  const bool isBi = simpleOrMain && parameters.bPicIntra != 0 && (parameters.bPicDeblockConfined & 0x04) == 0;
  return parameters.bPicBackwardPrediction == 0 && !isBi;
}

// The bitstream from the first slice on. Every slice control of H.264 begins with BSNALunitDataLocation.
std::span<const uint8_t> FirstSlice(const SubmittedBytes& bytes) {
  uint32_t location = 0;
  const std::span<const uint8_t> control = bytes[kSliceControl];
  if (control.size() >= sizeof(location)) std::memcpy(&location, control.data(), sizeof(location));
  const std::span<const uint8_t> bitstream = bytes[kBitstream];
  return bitstream.subspan(std::min<size_t>(location, bitstream.size()));
}

std::string Describe(const char* what, uint32_t index) {
  return std::string(what) + " (index " + std::to_string(index) + ")";
}

// DXVA_PictureParameters: an intra picture names no reference, and any other its forward one; only a B picture names a
// backward one; none is the picture's own index.
HRESULT CheckNamedIndices(std::string_view call, const DXVA_PictureParameters& parameters) {
  const uint16_t forward = parameters.wForwardRefPictureIndex;
  const uint16_t backward = parameters.wBackwardRefPictureIndex;
  if (parameters.bPicIntra != 0) {
    if (forward != kNoAnchor || backward != kNoAnchor) {
      return Misuse(call,
                    Describe("an intra picture that names a reference", forward != kNoAnchor ? forward : backward));
    }
    return S_OK;
  }
  if (forward == kNoAnchor) return Misuse(call, "a predicted picture that names no forward reference");
  const bool isB = parameters.bPicBackwardPrediction != 0;
  if (isB && backward == kNoAnchor) return Misuse(call, "a B picture that names no backward reference");
  if (!isB && backward != kNoAnchor) {
    return Misuse(call, Describe("a P picture that names a backward reference", backward));
  }
  for (const uint16_t index : {forward, backward}) {
    if (index == parameters.wDecodedPictureIndex) {
      return Misuse(call, Describe("a reference by its own index to the surface that it is decoded into", index));
    }
  }
  return S_OK;
}

}  // namespace

bool ReferenceBook::Place::Is(const Place& other) const {
  return !storage.owner_before(other.storage) && !other.storage.owner_before(storage) && slice == other.slice;
}

ReferenceBook::ReferenceBook(const GUID& profile, std::span<const DecodeTarget> indexed)
    : m_learnsIndices(indexed.empty()) {
  if (profile == kProfileH264 || profile == kProfileH264Mvc || profile == kProfileH264Stereo) m_codec = Codec::H264;
  if (profile == kProfileMpeg1 || profile == kProfileMpeg2 || profile == kProfileVc1) m_codec = Codec::Anchors;
  for (const DecodeTarget& target : indexed) m_indexed.push_back({target.resource->Memory(), target.slice});
}

HRESULT ReferenceBook::Admit(std::string_view call, const DecodeTarget& target, const SubmittedBytes& bytes) {
  m_pending.reset();
  const Place place = {target.resource->Memory(), target.slice};
  switch (m_codec) {
    case Codec::H264: return AdmitH264(call, place, bytes);
    case Codec::Anchors: return AdmitAnchored(call, place, bytes[kPictureParameters]);
    case Codec::Other: return S_OK;
  }
  return S_OK;
}

void ReferenceBook::Commit(uint32_t submission) {
  if (!m_pending) return;
  const Pending pending = *std::exchange(m_pending, std::nullopt);
  if (m_learnsIndices) {
    for (Place& place : m_indexed) {
      if (place.Is(pending.place)) place = {};
    }
    if (m_indexed.size() <= pending.index) m_indexed.resize(pending.index + 1);
    m_indexed[pending.index] = pending.place;
  }
  m_contents[submission] = pending.content;
  while (m_contents.size() > kRememberedPictures) m_contents.erase(m_contents.begin());

  if (pending.isSecondField) {
    if (m_anchors[1] != 0) m_anchors[1] = submission;
  } else if (pending.isAnchor) {
    m_anchors = {m_anchors[1], submission};
    m_newerBeginsIntra = pending.isIntra;
  }
}

HRESULT ReferenceBook::AdmitH264(std::string_view call, const Place& place, const SubmittedBytes& bytes) {
  const DXVA_PicParams_H264 parameters = H264ParametersOf(bytes[kPictureParameters]);
  const uint32_t ownIndex = parameters.CurrPic.Index7Bits;
  ZEV_RETURN_IF_FAILED(CheckOwnIndex(call, place, ownIndex));
  const size_t ownParity = parameters.CurrPic.AssociatedFlag;  // of a field: 1 for the bottom one

  for (uint32_t i = 0; i < 16; ++i) {
    const DXVA_PicEntry_H264 entry = parameters.RefFrameList[i];
    const uint32_t used = parameters.UsedForReferenceFlags >> (2 * i) & 3;
    const bool nonExisting = (parameters.NonExistingFrameFlags >> i & 1) != 0;
    if (entry.bPicEntry == kNoH264Entry || entry.Index7Bits == kNoH264Index || used == 0 || nonExisting) continue;

    const std::optional<Place> named = Resolve(entry.Index7Bits);
    if (!named)
      return Misuse(call, Describe("a reference to a surface that no picture was decoded into", entry.Index7Bits));
    const bool isOwnSurface = named->Is(place);
    // Only the other field of the frame that is being decoded may be read from its own surface.
    if (isOwnSurface && (!parameters.field_pic_flag || (used >> ownParity & 1) != 0)) {
      return Misuse(call, Describe("a reference to the surface that the picture is decoded into", entry.Index7Bits));
    }
    const Content* pContent = HeldContent(*named);
    if (pContent == nullptr) {
      return Misuse(call, Describe("a reference to a surface that holds no picture of this decoder", entry.Index7Bits));
    }
    const bool isLongTerm = entry.AssociatedFlag != 0;  // FrameNumList has its LongTermFrameIdx
    for (size_t parity = 0; parity < 2; ++parity) {
      if ((used >> parity & 1) == 0) continue;
      const std::optional<H264Field>& field = pContent->fields[parity];
      const bool holds = field && field->orderCount == parameters.FieldOrderCntList[i][parity] &&
                         (isLongTerm || field->frameNum == parameters.FrameNumList[i]);
      if (!holds) {
        return Misuse(call, Describe("a reference to a surface that no longer holds the picture", entry.Index7Bits) +
                                ": frame_num " + std::to_string(parameters.FrameNumList[i]) + ", order count " +
                                std::to_string(parameters.FieldOrderCntList[i][parity]));
      }
    }
  }

  // H.264 8.2.1: once its memory_management_control_operation 5 has been carried out, a picture counts as frame_num
  // 0, and its order counts as what they are above tempPicOrderCnt: the lower of a frame's two, a field's own.
  const bool unmarksAll = UnmarksAllReferences(parameters, FirstSlice(bytes));
  const auto fieldOf = [&](size_t parity, int32_t tempPicOrderCnt) {
    const int32_t orderCount = parameters.CurrFieldOrderCnt[parity];
    if (!unmarksAll) return H264Field{parameters.frame_num, orderCount};
    return H264Field{0, static_cast<int32_t>(int64_t{orderCount} - tempPicOrderCnt)};
  };
  // Decoding one field leaves the other as it was.
  Content content;
  if (parameters.field_pic_flag) {
    if (const Content* pBefore = HeldContent(place)) content = *pBefore;
    content.fields[ownParity] = fieldOf(ownParity, parameters.CurrFieldOrderCnt[ownParity]);
  } else {
    const int32_t lower = std::min(parameters.CurrFieldOrderCnt[0], parameters.CurrFieldOrderCnt[1]);
    for (size_t parity = 0; parity < 2; ++parity) content.fields[parity] = fieldOf(parity, lower);
  }
  m_pending = Pending{.place = place, .index = ownIndex, .content = content};
  return S_OK;
}

HRESULT ReferenceBook::AdmitAnchored(std::string_view call, const Place& place, std::span<const uint8_t> bytes) {
  const DXVA_PictureParameters parameters = PictureParametersOf(bytes);
  const uint32_t ownIndex = parameters.wDecodedPictureIndex;
  ZEV_RETURN_IF_FAILED(CheckOwnIndex(call, place, ownIndex));
  ZEV_RETURN_IF_FAILED(CheckNamedIndices(call, parameters));

  // A P picture predicts from the newer anchor; a B picture from the older one and the newer one. The first field of
  // an anchor frame made itself the newer anchor: the second field predicts from the anchor before it, and finds the
  // first field in its own surface. The book sees no flush: after one, the B pictures of a closed group that lead the
  // next I picture have no anchor before it, and name it for both, which the book admits whenever the newer anchor
  // begins with an intra picture.
  const bool isB = parameters.bPicBackwardPrediction != 0;
  const bool completesAnchor = parameters.bSecondField != 0 && IsAnchor(parameters);
  const bool namesNewerForBoth = parameters.wForwardRefPictureIndex == parameters.wBackwardRefPictureIndex;
  uint32_t forward = completesAnchor ? m_anchors[0] : m_anchors[1];
  if (isB && !(namesNewerForBoth && m_newerBeginsIntra)) forward = m_anchors[0];
  const std::pair<uint16_t, uint32_t> references[] = {{parameters.wForwardRefPictureIndex, forward},
                                                      {parameters.wBackwardRefPictureIndex, m_anchors[1]}};
  for (auto [index, anchor] : references) {
    if (index == kNoAnchor) continue;
    const std::optional<Place> named = Resolve(index);
    if (!named) return Misuse(call, Describe("a reference to a surface that no picture was decoded into", index));
    if (named->Is(place)) {
      return Misuse(call, Describe("a reference to the surface that the picture is decoded into", index));
    }
    const uint32_t held = HeldSubmission(*named);
    if (held == 0) {
      return Misuse(call, Describe("a reference to a surface that holds no picture of this decoder", index));
    }
    if (held != anchor) {
      return Misuse(call, Describe("a reference to a surface that no longer holds its anchor picture", index));
    }
  }
  m_pending = Pending{.place = place,
                      .index = ownIndex,
                      .isAnchor = IsAnchor(parameters),
                      .isIntra = parameters.bPicIntra != 0,
                      .isSecondField = completesAnchor};
  return S_OK;
}

HRESULT ReferenceBook::CheckOwnIndex(std::string_view call, const Place& place, uint32_t index) const {
  if (index >= kMaxIndex) return Misuse(call, Describe("a picture index beyond any decoder's", index));
  if (m_learnsIndices) {
    const std::shared_ptr<Storage> storage = place.storage.lock();
    // In a texture array the index of a picture is that of its slice.
    if (storage != nullptr && storage->Description().slices > 1 && index != place.slice) {
      return Misuse(call, Describe("a picture index other than the slice that it is decoded into", index));
    }
    // The index is how later pictures name the surface: it stays the one that the surface was last decoded under.
    for (uint32_t other = 0; other < m_indexed.size(); ++other) {
      if (other != index && m_indexed[other].Is(place)) {
        return Misuse(call, Describe("a surface that was decoded into under another index", other));
      }
    }
    return S_OK;
  }
  if (index >= m_indexed.size()) return Misuse(call, Describe("a picture index beyond the decoder's targets", index));
  const Place& own = m_indexed[index];
  if (!own.Is(place)) {
    return Misuse(call, Describe("a picture index of another target than the one that the frame began with", index));
  }
  return S_OK;
}

std::optional<ReferenceBook::Place> ReferenceBook::Resolve(uint32_t index) const {
  if (index >= m_indexed.size() || m_indexed[index].storage.expired()) return std::nullopt;
  return m_indexed[index];
}

uint32_t ReferenceBook::HeldSubmission(const Place& place) const {
  const std::shared_ptr<Storage> storage = place.storage.lock();
  if (storage == nullptr) return 0;
  const uint32_t stamp = StampOfPixels(storage->Bytes(place.slice).data());
  return m_contents.contains(stamp) ? stamp : 0;
}

const ReferenceBook::Content* ReferenceBook::HeldContent(const Place& place) const {
  const auto found = m_contents.find(HeldSubmission(place));
  return found != m_contents.end() ? &found->second : nullptr;
}

}  // namespace zev::emulator
