// What the pictures of one decoder name as their references, held against what the decode targets hold now. A
// reference names a surface by its index, and the decode block reads whatever that surface holds at the time: a
// surface that was decoded into since gives a wrong picture, and nothing fails. So the book keeps, for each picture
// that was decoded, what identifies it, and a target's stamp tells which picture is there. One decoder's; its caller
// serialises calls.
//
// Only H.264 (RefFrameList), and MPEG-1, MPEG-2 and the VC-1 profile (the two anchors) name references by index. The
// IDCT profiles, MPEG-4 Part 2 and H.265 are left alone.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "emulator/core/storage.h"
#include "emulator/decode/decoder_buffers.h"

namespace zev::emulator {

struct DecodeTarget;

class ReferenceBook {
 public:
  // `indexed`: DXVA2's render targets, in the order that gives them their indices. Empty for Direct3D 11, where an
  // index names the slice of that index in a texture array, and in a texture of one slice the view that the picture of
  // that index was last decoded into.
  ReferenceBook(const GUID& profile, std::span<const DecodeTarget> indexed);

  // Before the picture is decoded into `target`: the picture names itself by the target's index, and each surface
  // that it names holds the picture that it means. The first field of the frame being decoded is there.
  HRESULT Admit(std::string_view call, const DecodeTarget& target, const SubmittedBytes& bytes);

  // After the admitted picture was decoded and stamped with the number of its submission.
  void Commit(uint32_t submission);

 private:
  enum class Codec { Other, H264, Anchors };  // Anchors: MPEG-1, MPEG-2 and the VC-1 profile

  // A slice of a storage, which does not keep it alive.
  struct Place {
    [[nodiscard]] bool Is(const Place& other) const;

    std::weak_ptr<Storage> storage;
    uint32_t slice = 0;
  };

  struct H264Field {
    int32_t frameNum;
    int32_t orderCount;
  };

  // What a decoded picture left in its surface.
  struct Content {
    std::array<std::optional<H264Field>, 2> fields;  // H.264: top, bottom
  };

  struct Pending {
    Place place;
    uint32_t index;
    Content content;
    bool isAnchor = false;  // a later picture may predict from it
    bool isIntra = false;
    bool isSecondField = false;  // completes the anchor before it
  };

  HRESULT AdmitH264(std::string_view call, const Place& place, const SubmittedBytes& bytes);
  HRESULT AdmitAnchored(std::string_view call, const Place& place, std::span<const uint8_t> bytes);

  // The picture names its own surface by `index`.
  HRESULT CheckOwnIndex(std::string_view call, const Place& place, uint32_t index) const;

  // The surface that an index names now, if any.
  std::optional<Place> Resolve(uint32_t index) const;

  // The number of the submission whose picture the surface holds; 0 when none of this decoder's.
  uint32_t HeldSubmission(const Place& place) const;
  const Content* HeldContent(const Place& place) const;

  Codec m_codec = Codec::Other;
  bool m_learnsIndices;                    // Direct3D 11: no list of targets
  std::vector<Place> m_indexed;            // DXVA2's targets, or what Direct3D 11 learnt
  std::map<uint32_t, Content> m_contents;  // by submission, the most recent ones
  std::array<uint32_t, 2> m_anchors = {};  // the older and the newer, 0 for none
  bool m_newerBeginsIntra = false;         // its frame, or its first field
  std::optional<Pending> m_pending;
};

}  // namespace zev::emulator
