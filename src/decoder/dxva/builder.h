// The seam between the decode engines and the codecs: one builder for each codec turns a picture's input into DXVA
// buffers. Both engines share the builders. Plain C++; the submitting thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/dxva/buffer_loader.h"
#include "decoder/dxva/picture.h"
#include "zev/codec_id.h"
#include "zev/result.h"
#include "zev/types.h"

namespace zev::dxva {

enum class InputMode { ParsedRecords, BufferPacks };

// What holds for all pictures of one driver's decoder. A new decoder gets a new builder.
struct StreamSettings {
  ZEV_CODEC_ID codecId = ZEV_CODEC_UNKNOWN;
  InputMode inputMode = InputMode::ParsedRecords;
  ZEVSize size = {};           // of the pictures, as the surfaces show them
  ZEVSize allocatedSize = {};  // of the decode targets

  // The profile is the published MPEG-4 advanced simple or H.264 stereo one, not the maker's. Direct3D 11 only.
  bool publishedProfile = false;

  // The H.264 configuration has ConfigDecoderSpecific 1: the driver keeps the references itself.
  bool decoderSpecificH264 = false;

  const wchar_t* engineScope = L"ZEVDecodeEngineImplDX";  // the engine's name in the trace
};

// The picture that is being submitted.
struct Target {
  Picture picture;       // as Classify left it
  int32_t index = 0;     // of its surface, below 100; the same for both fields of a pair
  int32_t dpbSize = 1;   // of the stream, or else of the codec; at least 1
  int32_t standIn = -1;  // the surface that the builder asked to hold a stand-in, when it was decoded
};

// The engine calls Classify, finds the picture a surface, then calls Build with the same input. It leaves out Build
// when it skips a view, when Classify left the picture out, or when it refuses the picture.
class Builder {
 public:
  virtual ~Builder() = default;

  // Fills `picture`, which comes with its defaults. The input may be any bytes that a caller handed to the decoder: its
  // size and every count in it are checked here, before `history` is changed, and answer ZEV_INVALID_ARG.
  virtual ZEV_RESULT Classify(ByteSpan input, PictureHistory& history, Picture& picture) = 0;

  virtual ZEV_RESULT Build(ByteSpan input, const Target& target, BufferLoader& loader) = 0;

  // Whether the picture wants its buffers decoded alone into another surface before it is built, to stand in for a
  // reference that the stream lacks. The engine then calls BuildStandIn with that surface's index, submits, and puts
  // the index into the target when the driver took it.
  virtual bool WantsStandIn(const Target& /*target*/) const { return false; }
  virtual ZEV_RESULT BuildStandIn(ByteSpan /*input*/, const Target& /*target*/, int32_t /*index*/,
                                  BufferLoader& /*loader*/) {
    return ZEV_FAIL;
  }

  // The pictures submitted so far are gone: forget the references.
  virtual void Flush() {}

  // The surfaces that a later picture may still name as its references, by index.
  virtual std::vector<int32_t> HeldSurfaces() const { return {}; }

  // The picture in that surface was lost after Build: no later picture may name it.
  virtual void ForgetSurface(int32_t /*index*/) {}
};

// Null when the codec has no builder for that input mode.
std::unique_ptr<Builder> CreateBuilder(const StreamSettings& settings);

// The input as a parsed record, or null when it is too small or not aligned for one.
template <typename Record>
const Record* RecordOf(ByteSpan input) {
  const bool fits = input.size() >= sizeof(Record) && reinterpret_cast<uintptr_t>(input.data()) % alignof(Record) == 0;
  return fits ? reinterpret_cast<const Record*>(input.data()) : nullptr;
}

}  // namespace zev::dxva
