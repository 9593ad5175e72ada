// The decoder and the stream parser as another module gets them: without memory, and from a DLL that comes and goes.
#include <gmock/gmock.h>

#include "dll/failing_heap.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/mjpeg_fixtures.h"
#include "support/process_counts.h"
#include "support/vc1_streams.h"
#include "zev/caps.h"

namespace zev::test {
namespace {

struct Codec {
  const char* name;
  ZEV_CODEC_ID id;
  const char* stream = nullptr;  // none where FFmpeg cannot encode one
};

constexpr Codec kMjpeg = {"Mjpeg", ZEV_CODEC_MJPEG};
constexpr Codec kCodecs[] = {kMjpeg,
                             {"Mpeg1", ZEV_CODEC_MPEG1, "exports.m1v"},
                             {"Mpeg2", ZEV_CODEC_MPEG2, "exports.m2v"},
                             {"Mpeg4", ZEV_CODEC_MPEG4, "exports_mpeg4.mp4"},
                             {"H264", ZEV_CODEC_H264, "exports_h264.mp4"},
                             {"H264Stereo", ZEV_CODEC_H264VLDMVC, "exports_h264.mp4"},
                             {"H265", ZEV_CODEC_H265, "exports_h265.mp4"},
                             {"Wmv3", ZEV_CODEC_WMV3},
                             {"Vc1", ZEV_CODEC_VC1}};

void PrintTo(const Codec& codec, std::ostream* pStream) { *pStream << codec.name; }

// Three pictures of 64x48.
PacketFile ClipOf(const Codec& codec) {
  using namespace vc1;
  if (codec.stream != nullptr) return LoadStream(codec.stream).file;
  if (codec.id == ZEV_CODEC_WMV3) {
    return {.extradata = StructC().Write(),
            .packets = {Wmv3Frame("00 01 0000000 01100"), Wmv3Frame("00 1 01100"), Wmv3Frame("00 00 000 01100")}};
  }
  if (codec.id == ZEV_CODEC_VC1) {
    return {.extradata = Advanced{.height = 48, .interlace = true}.Write(),
            .packets = {Join({Frame("11 001"), SecondField()}), Frame("10 0"), Frame("0 1110")}};
  }
  const std::vector<MjpegFrame> whole = LoadMjpegClip("progressive");
  return {.packets = {whole[0].data, LoadMjpegClip("two-field")[0].data, whole[1].data}};
}

struct Outcome {
  bool Note(ZEV_RESULT result) {
    const bool fine = result == ZEV_OK || result == ZEV_REPEAT || result == ZEV_NEED_MORE_INPUT || result == ZEV_EOF;
    if (!fine && error == ZEV_OK) error = result;
    return fine;
  }

  ZEV_RESULT error = ZEV_OK;   // the first
  std::vector<int64_t> times;  // of the outputs
};

void Collect(ZEVComponent* pComponent, Outcome& outcome) {
  for (ZEVDataPtr pOutput; outcome.Note(pComponent->QueryOutput(pOutput.Receive())) && pOutput != nullptr;) {
    outcome.times.push_back(pOutput->GetPts());
  }
}

// Goes on whatever a call answers, as a careless host would.
Outcome Play(ZEVCreateComponentFunction create, ZEVContext* pContext, const Codec& codec, const PacketFile& clip) {
  Outcome outcome;
  ZEVComponentPtr pComponent;
  if (!outcome.Note(create(pContext, codec.id, pComponent.Receive()))) return outcome;
  if (const ZEVComponentCapsPrivatePtr pCaps(pComponent); pCaps == nullptr) {
    outcome.Note(pComponent->SetProperty(ZEV_VIDEO_CODEC_ID, codec.id));
  } else {
    pCaps->InitCaps();
  }
  if (!clip.extradata.empty()) {
    outcome.Note(pComponent->SetProperty(ZEV_VIDEO_EXTRA_DATA, MakeInput(pContext, clip.extradata).Get()));
  }
  outcome.Note(pComponent->Init(ZEV_SURFACE_NV12, 64, 48));

  int64_t time = 0;
  for (const Bytes& packet : clip.packets) {
    ZEV_RESULT result = pComponent->SubmitInput(MakeInput(pContext, packet, time += 100, 10));
    for (; Collect(pComponent, outcome), result == ZEV_REPEAT;) result = pComponent->SubmitInput(nullptr);
    outcome.Note(result);
  }
  pComponent->Drain();
  Collect(pComponent, outcome);
  pComponent->Flush();
  pComponent->Reinit(128, 96);
  pComponent->Terminate();
  return outcome;
}

ZEVContextExPtr ContextWith(Engine engine) {
  const ZEVContextExPtr pContext = MakeContext();
  EXPECT_EQ(engine == Engine::Dxva2 ? pContext->InitDX9(nullptr) : pContext->InitDX11(nullptr, ZEV_DX11_0), ZEV_OK);
  return pContext;
}

class ExportsWithoutMemory : public DriverTest, public testing::WithParamInterface<Codec> {
 protected:
  // An exception that leaves the DLL fails the case by itself.
  void FailEachInTurn(const char* pExport, Engine engine, int times) {
    const auto create = m_dll.GetProc<ZEVCreateComponentFunction>(pExport);
    const ZEVContextExPtr pContext = ContextWith(engine);
    const Outcome sound = Play(create, pContext, GetParam(), m_clip);
    ASSERT_EQ(sound.error, ZEV_OK);
    ASSERT_GE(sound.times.size(), m_clip.packets.size());

    int errors = 0;
    bool reached = true;
    for (int nth = 1; reached && !HasFailure(); ++nth) {
      FailingHeap::Arm(nth, times);
      const Outcome outcome = Play(create, pContext, GetParam(), m_clip);
      reached = FailingHeap::Disarm();
      errors += outcome.error == ZEV_OUT_OF_MEMORY;
      if (outcome.error != ZEV_OK) continue;
      EXPECT_EQ(outcome.times, sound.times) << pExport << " hid the failure of allocation " << nth << " x " << times;
    }
    EXPECT_TRUE(errors > 0 || HasFailure());
  }

 private:
  const FailingHeap m_heap;
  const Library m_dll{kModuleFileName};
  const PacketFile m_clip = ClipOf(GetParam());
};
INSTANTIATE_TEST_SUITE_P(Codecs, ExportsWithoutMemory, testing::ValuesIn(kCodecs), testing::PrintToStringParamName());

TEST_P(ExportsWithoutMemory, AnswerAnErrorOrLoseNothing) {
  const bool dxva2Only = GetParam().id == ZEV_CODEC_MPEG1;
  FailEachInTurn("ZEVCreateComponentInt", dxva2Only ? Engine::Dxva2 : Engine::Direct3D11, 1);
  FailEachInTurn("ZEVCreateComponentInt", Engine::Dxva2, emulator::kForever);
  for (const int times : {1, emulator::kForever}) FailEachInTurn("ZEVCreateComponentVSP", Engine::Direct3D11, times);
}

using Unloading = DriverTest;

TEST_F(Unloading, AfterDecodingAndRunningOutOfMemoryLeavesNothingBehind) {
  const PacketFile clip = ClipOf(kMjpeg);
  const auto loadUseAndFree = [&clip] {
    const Library dll(kModuleFileName);
    const FailingHeap heap;
    const auto create = dll.GetProc<ZEVCreateComponentFunction>("ZEVCreateComponentInt");
    // From the first allocation on, so that what the DLL builds at its first use fails too.
    bool reached = true;
    for (int nth = 1; reached; ++nth) {
      FailingHeap::Arm(nth, emulator::kForever);
      Play(create, ContextWith(kEngines[nth % 2]), kMjpeg, clip);
      reached = FailingHeap::Disarm();
    }
    emulator::FreeDeadObjects();
  };
  loadUseAndFree();
  const HeapUse heap = HeapUse::OfRunTime();
  const int handles = ProcessCounts::Now().handles;
  const uint32_t slot = FirstFreeTlsSlot();

  loadUseAndFree();
  EXPECT_EQ(GetModuleHandleW(kModuleFileName), nullptr);
  // The 32-bit unwinder has a mutex that it never destroys.
  EXPECT_LE(HeapUse::OfRunTime().blocks, heap.blocks + (sizeof(void*) == 4 ? 1 : 0));
  EXPECT_EQ(ProcessCounts::Now().handles, handles);
  EXPECT_EQ(FirstFreeTlsSlot(), slot);
}

}  // namespace
}  // namespace zev::test
