/*
 * Feeds packets to a decoder made by the DLL and turns the surfaces that come back into plain
 * OutputPicture values. Decode puts a number on each input buffer, Describe reads it back from the
 * output surface, and ExpectProbedPictures compares the result with ffprobe's frames and the
 * emulator's recorded submissions. The constructor picks the device and the engine; Decode then
 * sets the extradata, calls Init, submits and drains, in that order. Failed expectations are
 * recorded and the run goes on, but a missing export or input buffer throws.
 */
#include "support/decoder_harness.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

#include "base/library.h"
#include "emulator/control.h"
#include "settings.h"
#include "support/surfaces.h"

namespace zev::test {
namespace {

constexpr wchar_t kPacketNumber[] = L"PacketNumber";

// Relies on the decoder carrying the input's properties over to its output. It copies out every
// value while the surface is held, since the decoder may decode into the surface again once it is
// released.
OutputPicture Describe(ZEVSurface* pSurface) {
  ZEVPlane* pPlane = pSurface->GetPlaneAt(0);
  return {PropertyOf<int>(pSurface, kPacketNumber), pPlane->GetWidth(), pPlane->GetHeight(), pSurface->GetFrameType(),
          emulator::StampOf(static_cast<IUnknown*>(pPlane->GetNative()))};
}

}  // namespace

void PrintTo(Engine engine, std::ostream* pStream) { *pStream << (engine == Engine::Dxva2 ? "Dxva2" : "Direct3D11"); }

ZEVCreateComponentFunction DllExport(const char* pName) {
  Library dll(kModuleFileName);
  const auto function = dll.GetProc<ZEVCreateComponentFunction>(pName);
  if (function == nullptr) throw std::runtime_error(std::string("the DLL, or its export, is missing: ") + pName);
  // Keeps the destructor of `dll` from unloading the module, which would leave the returned
  // pointer dangling.
  dll.Detach();
  return function;
}

ZEVBufferPtr MakeInput(ZEVContext* pContext, ByteSpan bytes, int64_t pts, int64_t duration) {
  ZEVBufferPtr pBuffer;
  if (pContext->AllocBuffer(ZEV_MEMORY_HOST, bytes.size(), pBuffer.Receive()) != ZEV_OK) {
    throw std::runtime_error("cannot allocate an input");
  }
  std::ranges::copy(bytes, static_cast<uint8_t*>(pBuffer->GetNative()));
  pBuffer->SetPts(pts);
  pBuffer->SetDuration(duration);
  return pBuffer;
}

ZEVComponentPtr MakeStreamParser(ZEVContext* pContext, ZEV_CODEC_ID codecId) {
  ZEVComponentPtr pParser;
  EXPECT_EQ(DllExport("ZEVCreateComponentVSP")(pContext, 0, pParser.Receive()), ZEV_OK);
  EXPECT_EQ(pParser->SetProperty(ZEV_VIDEO_CODEC_ID, codecId), ZEV_OK);
  return pParser;
}

std::vector<int> PacketsOf(const std::vector<OutputPicture>& pictures) {
  std::vector<int> packets;
  for (const OutputPicture& picture : pictures) packets.push_back(picture.packet);
  return packets;
}

void ExpectProbedPictures(const Stream& stream, const std::vector<OutputPicture>& pictures) {
  const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
  // Both size checks are fatal because the loop indexes without checks: frames by the picture's
  // position, submissions by the packet number.
  ASSERT_EQ(stream.file.packets.size(), submissions.size());
  ASSERT_EQ(stream.frames.size(), pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const ProbedFrame& frame = stream.frames[i];
    EXPECT_EQ(std::tuple(frame.packet, frame.width, frame.height, submissions[frame.packet].number),
              std::tuple(pictures[i].packet, pictures[i].width, pictures[i].height, pictures[i].stamp));
  }
}

DecoderHarness::DecoderHarness(Engine engine, ZEV_CODEC_ID codecId, ZEVCreateComponentFunction create)
    : m_pContext(MakeContext()) {
  const bool dxva2 = engine == Engine::Dxva2;
  EXPECT_EQ(dxva2 ? m_pContext->InitDX9(nullptr) : m_pContext->InitDX11(nullptr, ZEV_DX11_0), ZEV_OK);
  EXPECT_EQ(create(m_pContext, codecId, m_pDecoder.Receive()), ZEV_OK);
  EXPECT_EQ(m_pDecoder->SetProperty(ZEV_VIDEO_DECODER_ENGINE_TYPE, dxva2 ? ZEV_ENGINE_DX9 : ZEV_ENGINE_DX11), ZEV_OK);
}

ZEV_RESULT DecoderHarness::Submit(ByteSpan bytes, int64_t pts, int64_t duration) {
  return m_pDecoder->SubmitInput(MakeInput(m_pContext, bytes, pts, duration));
}

ZEVSurfacePtr DecoderHarness::Take() {
  ZEVDataPtr pOutput;
  // While input still flows, an empty output must come with ZEV_OK. The end of a drain gives
  // ZEV_EOF, which would fail here, so Drain calls QueryOutput itself.
  EXPECT_EQ(m_pDecoder->QueryOutput(pOutput.Receive()), ZEV_OK);
  return ZEVSurfacePtr(pOutput);
}

std::vector<ZEVSurfacePtr> DecoderHarness::Drain() {
  EXPECT_EQ(m_pDecoder->Drain(), ZEV_OK);
  std::vector<ZEVSurfacePtr> surfaces;
  std::vector<ZEV_RESULT> results;
  // The result is stored before the output is tested, so the last call, which yields no surface,
  // leaves its result in the list too.
  for (ZEVDataPtr pOutput; results.push_back(m_pDecoder->QueryOutput(pOutput.Receive())), pOutput != nullptr;) {
    surfaces.emplace_back(pOutput);
  }
  // Two surfaces must give ZEV_REPEAT, ZEV_OK, ZEV_EOF; an empty drain gives ZEV_EOF alone.
  std::vector<ZEV_RESULT> expected(surfaces.size(), ZEV_REPEAT);
  if (!expected.empty()) expected.back() = ZEV_OK;
  expected.push_back(ZEV_EOF);
  EXPECT_EQ(results, expected);
  return surfaces;
}

std::vector<OutputPicture> DecoderHarness::Decode(const PacketFile& file, Seek seek, size_t keptPictures) {
  std::vector<OutputPicture> pictures;
  std::deque<ZEVSurfacePtr> kept;
  m_refusals = 0;
  const auto collect = [&] {
    const size_t before = pictures.size();
    while (ZEVSurfacePtr pSurface = Take()) {
      pictures.push_back(Describe(pSurface));
      kept.push_back(std::move(pSurface));
      // With keptPictures at 2, the third picture releases the first; at 0, each surface goes back
      // as soon as it is described.
      if (kept.size() > keptPictures) kept.pop_front();
    }
    return pictures.size() > before;
  };
  // A consumer that keeps pictures gives one back for a new one, or else when the decoder has no surface left.
  const auto makeRoom = [&] {
    ++m_refusals;
    if (collect()) return true;
    // Nothing came out and nothing is left to give back, so another try could not succeed. False
    // ends the retry loop, and the check after it then fails the case.
    if (kept.empty()) return false;
    kept.pop_front();
    return true;
  };

  if (!file.extradata.empty())
    m_pDecoder->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeInput(m_pContext, file.extradata).Get());
  // WMV3 alone has no size in its stream.
  const bool needsSize = PropertyOf<ZEV_CODEC_ID>(m_pDecoder, ZEV_VIDEO_CODEC_ID) == ZEV_CODEC_WMV3;
  const ZEVSize size =
      needsSize ? ZEVSize{static_cast<int32_t>(file.width), static_cast<int32_t>(file.height)} : ZEVSize{};
  EXPECT_EQ(m_pDecoder->Init(ZEV_SURFACE_NV12, size.width, size.height), ZEV_OK);

  for (size_t number = 0; number < file.packets.size(); ++number) {
    // The default `from`, SIZE_MAX, matches no packet. With from 3 and to 8, packet 8 follows
    // packet 2, and packets 3 to 7 are left out.
    if (number == seek.from) {
      EXPECT_EQ(m_pDecoder->Flush(), ZEV_OK);
      number = seek.to;
    }
    const ZEVBufferPtr pInput = MakeInput(m_pContext, file.packets.at(number));
    // This is the index in the file, not a count of inputs, so it still names the right packet
    // after a seek.
    pInput->SetProperty(kPacketNumber, number);
    ZEV_RESULT result = m_pDecoder->SubmitInput(pInput);
    // The decoder did not take this input, so it goes again after the Reinit. That is done once
    // for each packet: a second ZEV_RESOLUTION_CHANGED ends the retry loop and fails the check
    // below.
    if (result == ZEV_RESOLUTION_CHANGED) {
      const auto newSize = PropertyOf<ZEVSize>(m_pDecoder, ZEV_VIDEO_DECODER_CURRENT_SIZE);
      EXPECT_EQ(m_pDecoder->Reinit(newSize.width, newSize.height), ZEV_OK);
      result = m_pDecoder->SubmitInput(pInput);
    }
    // Either answer means that no surface was free: the same input, or the rest of it, goes again once one is.
    for (;;) {
      const bool taken = result != ZEV_DECODER_NO_FREE_SURFACES && result != ZEV_REPEAT;
      if (taken || !makeRoom()) break;
      result = m_pDecoder->SubmitInput(result == ZEV_REPEAT ? nullptr : pInput.Get());
    }
    collect();
    EXPECT_TRUE(result == ZEV_OK || result == ZEV_NEED_MORE_INPUT || result == ZEV_RESOLUTION_UPDATED)
        << "packet " << number << " gave " << result;
  }
  // `kept` lives until the return, so the drain runs while the player still holds its surfaces.
  for (const ZEVSurfacePtr& pSurface : Drain()) pictures.push_back(Describe(pSurface));
  return pictures;
}

}  // namespace zev::test
