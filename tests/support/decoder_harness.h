// Drives the decoder and the stream parser as another module does: through the DLL's exports, on a context of the
// test's own. Use it from a DriverTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "examples/common/packet_file.h"
#include "parsers/bitstream/byte_span.h"
#include "support/streams.h"
#include "zev/exports.h"
#include "zev/video_decoder.h"

namespace zev::test {

enum class Engine { Direct3D11, Dxva2 };
inline constexpr Engine kEngines[] = {Engine::Direct3D11, Engine::Dxva2};
void PrintTo(Engine engine, std::ostream* pStream);

// An export of the built DLL, which is loaded once and stays.
ZEVCreateComponentFunction DllExport(const char* pName);

// A host buffer with a copy of the bytes.
ZEVBufferPtr MakeInput(ZEVContext* pContext, ByteSpan bytes, int64_t pts = -1, int64_t duration = -1);

// The DLL's stream parser with its "CodecId" set, before its Init.
ZEVComponentPtr MakeStreamParser(ZEVContext* pContext, ZEV_CODEC_ID codecId);

// A property that must be there.
template <typename T>
T PropertyOf(ZEVPropertyStorage* pStorage, const wchar_t* name) {
  T value = {};
  EXPECT_EQ(pStorage->GetProperty(name, &value), ZEV_OK) << name;
  return value;
}

// What is left of an output after its surface went back to the decoder.
struct OutputPicture {
  int packet;  // the number, from 0, of the packet that it came from
  int32_t width;
  int32_t height;
  ZEV_FRAME_TYPE frameType;
  uint32_t stamp;  // emulator::Submission::number of the last submission into its surface
};

std::vector<int> PacketsOf(const std::vector<OutputPicture>& pictures);

// ffprobe's pictures in ffprobe's order, each in the surface that its packet was decoded into. For a stream with one
// submission for each packet, all of them recorded.
void ExpectProbedPictures(const Stream& stream, const std::vector<OutputPicture>& pictures);

// A jump that the user asks for: the player flushes before packet `from` and goes on at packet `to`.
struct Seek {
  size_t from = SIZE_MAX;
  size_t to = 0;
};

class DecoderHarness {
 public:
  // A decoder before its Init, on a context that has the engine's device. The DLL has a trace of its own; a test that
  // wants to read the lines links zev_decoder and passes ZEVCreateComponentInt.
  DecoderHarness(Engine engine, ZEV_CODEC_ID codecId,
                 ZEVCreateComponentFunction create = DllExport("ZEVCreateComponentInt"));

  ZEVComponent* operator->() const { return m_pDecoder; }
  ZEVComponent* Decoder() const { return m_pDecoder; }
  ZEVContextEx* Context() const { return m_pContext; }

  ZEV_RESULT Submit(ByteSpan bytes, int64_t pts = -1, int64_t duration = -1);

  // The next output, or null when none is ready.
  ZEVSurfacePtr Take();

  // Drains, and checks the results on the way to ZEV_EOF.
  std::vector<ZEVSurfacePtr> Drain();

  // Everything from the extradata and an Init with the size left open to the drain, as a player would do it. Any
  // failure fails the case. The player keeps the last `keptPictures` surfaces, as a renderer's queue does, and gives
  // the oldest back early when the decoder has no surface left for an input.
  std::vector<OutputPicture> Decode(const PacketFile& file, Seek seek = {}, size_t keptPictures = 0);

  // How often the last Decode was told that no surface was free.
  size_t Refusals() const { return m_refusals; }

 private:
  ZEVContextExPtr m_pContext;
  ZEVComponentPtr m_pDecoder;
  size_t m_refusals = 0;
};

}  // namespace zev::test
