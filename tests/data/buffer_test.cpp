/*
 * Tests plain and audio buffers on the host and on the fake devices kA and kB: taking memory,
 * resizing, duplicating, converting and announcing a release. The fake devices write their calls
 * to m_log, which shows the route the data took, and can be told through its answers to fail at a
 * given step. MemoryObserver records the address of each memory that is about to go, so the tests
 * can check the order and number of announcements. Plain buffers mostly wrap the five bytes of the
 * fixture, so a later address tells whether the memory was replaced.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/audio_buffer_impl.h"
#include "data/buffer_impl.h"
#include "data/fake_device.h"
#include "support/trace_capture.h"
#include "zev/property_storage_ex.h"

namespace zev::test {
namespace {

using testing::ElementsAre;

template <typename AnyBufferPtr>
Bytes ContentOf(const AnyBufferPtr& pBuffer) {
  // Reading through GetNative also works for buffers on the fake devices, because their memory
  // comes from a host device.
  const auto* pBytes = static_cast<const uint8_t*>(pBuffer->GetNative());
  return {pBytes, pBytes + pBuffer->GetSize()};
}

// Notes the memory that the buffer still has when it announces its release.
struct MemoryObserver : ZEVBufferObserver {
  void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer* pBuffer) override {
    // The buffer may be on its way to destruction here. Taking and dropping one more reference
    // must not destroy it a second time.
    const ZEVBufferPtr pHeldForAMoment(pBuffer);
    natives.push_back(pHeldForAMoment->GetNative());
  }

  std::vector<void*> natives;
};

class Buffer : public FakeDeviceTest {
 protected:
  // Attaches m_bytes without copying, so GetNative returns the address of the fixture's own data
  // until the buffer is converted.
  ZEVBufferExPtr Wrap() {
    ZEVBufferPtr pBuffer;
    EXPECT_EQ(m_pContext->CreateBufferFromHostNative(m_bytes.data(), m_bytes.size(), pBuffer.Receive(), &m_observer),
              ZEV_OK);
    return ZEVBufferExPtr(pBuffer);
  }

  Bytes m_bytes{1, 2, 3, 4, 5};
  MemoryObserver m_observer;
};

TEST_F(Buffer, TakesMemoryOnceAndOnlyFromAnExistingDevice) {
  auto pBuffer = ZEVMakeObject<ZEVBufferImpl>(m_pContext.Get());
  pBuffer->AddObserver(&m_observer);
  // The missing device is reported although the size of 0 is wrong as well, so the device is
  // looked up first.
  EXPECT_EQ(pBuffer->Alloc(ZEV_MEMORY_OPENGL, 0), ZEV_NO_DEVICE);
  EXPECT_EQ(pBuffer->Alloc(ZEV_MEMORY_HOST, 0), ZEV_INVALID_ARG);
  // Adding 9 or more to this size would wrap to a tiny one, so it must end in a refusal and not in
  // a small block.
  EXPECT_EQ(pBuffer->Alloc(ZEV_MEMORY_HOST, SIZE_MAX - 8), ZEV_OUT_OF_MEMORY);
  EXPECT_EQ(pBuffer->Attach(ZEV_MEMORY_HOST, m_bytes.data(), 0), ZEV_INVALID_ARG);
  EXPECT_EQ(pBuffer->Attach(ZEV_MEMORY_HOST, nullptr, 5), ZEV_INVALID_POINTER);
  EXPECT_EQ(pBuffer->Convert(ZEV_MEMORY_HOST), ZEV_NOT_INITIALIZED);
  ZEVDataPtr pCopy;
  EXPECT_EQ(pBuffer->Duplicate(ZEV_MEMORY_HOST, pCopy.Receive()), ZEV_INVALID_ARG);
  EXPECT_NE(pBuffer->Duplicate(kA, pCopy.Receive()), ZEV_OK);
  // None of the refused calls above left a type or a size behind, so the same object can still
  // take memory below.
  EXPECT_EQ(pBuffer->GetMemoryType(), ZEV_MEMORY_UNKNOWN);
  EXPECT_EQ(pBuffer->GetSize(), 0U);

  ASSERT_EQ(pBuffer->Attach(ZEV_MEMORY_HOST, m_bytes.data(), 5), ZEV_OK);
  EXPECT_EQ(pBuffer->Alloc(ZEV_MEMORY_HOST, 9), ZEV_ALREADY_INITIALIZED);
  EXPECT_EQ(pBuffer->Duplicate(ZEV_MEMORY_HOST, nullptr), ZEV_INVALID_POINTER);
  EXPECT_EQ(ContentOf(pBuffer), m_bytes);
  // The implementation's extended property interface is not offered through a query on the buffer.
  EXPECT_FALSE(ZEVInterfacePtr_T<ZEVPropertyStorageEx>(pBuffer));

  pBuffer = nullptr;
  // A single entry shows that neither the refused calls nor the rejected second Alloc announced
  // anything.
  EXPECT_THAT(m_observer.natives, ElementsAre(m_bytes.data()));
}

TEST_F(Buffer, SizeNeverExceedsTheMemory) {
  const ZEVBufferExPtr pBuffer = Wrap();
  EXPECT_EQ(pBuffer->SetSize(2), ZEV_OK);
  // The limit is the 5 bytes of memory and not the current size of 2, so 6 is refused and 5 is
  // accepted again afterwards.
  EXPECT_EQ(pBuffer->SetSize(6), ZEV_INVALID_ARG);
  EXPECT_EQ(pBuffer->GetSize(), 2U);
  EXPECT_EQ(pBuffer->SetSize(5), ZEV_OK);

  // A conversion takes along only the bytes in use.
  ASSERT_EQ(pBuffer->SetSize(3), ZEV_OK);
  ASSERT_EQ(pBuffer->Convert(kA), ZEV_OK);
  // The new memory holds just the 3 bytes that were in use, so a size that would have fitted
  // before is now too large.
  EXPECT_EQ(pBuffer->SetSize(4), ZEV_INVALID_ARG);
}

TEST_F(Buffer, DuplicateCarriesContentAndTimesThroughTheHostButNoProperties) {
  ZEVDataPtr pData = Wrap();
  EXPECT_EQ(pData->GetPts(), -1);
  EXPECT_EQ(pData->GetDuration(), -1);
  pData->SetPts(700);
  pData->SetDuration(40);
  pData->SetProperty(L"Name", 1);

  // Each hop starts from the copy made by the one before. Going from kA to kA still passes through
  // the host, while between two host buffers no fake device is called.
  const std::pair<ZEV_MEMORY_TYPE, std::vector<std::string>> hops[] = {
      {ZEV_MEMORY_HOST, {}},
      {kA, {"A.Alloc", "A.FromHost"}},
      {kA, {"A.ToHost", "A.Alloc", "A.FromHost"}},
      {kB, {"A.ToHost", "B.Alloc", "B.FromHost"}},
      {ZEV_MEMORY_HOST, {"B.ToHost"}},
  };
  for (const auto& [type, calls] : hops) {
    // Empties the log, which may hold the Free of an earlier copy that was dropped at the end of
    // the previous pass.
    m_log.Take();
    ZEVDataPtr pCopy;
    ASSERT_EQ(pData->Duplicate(type, pCopy.Receive()), ZEV_OK);
    EXPECT_EQ(m_log.Take(), calls);
    EXPECT_EQ(pCopy->GetMemoryType(), type);
    EXPECT_NE(ZEVBufferPtr(pCopy)->GetNative(), ZEVBufferPtr(pData)->GetNative());
    EXPECT_EQ(ContentOf(ZEVBufferPtr(pCopy)), m_bytes);
    EXPECT_EQ(pCopy->GetPts(), 700);
    EXPECT_EQ(pCopy->GetDuration(), 40);
    EXPECT_EQ(pCopy->GetPropertyCount(), 0U);
    pData = pCopy;
  }
  // The original went in the first pass and four of its copies since then, so a count of one shows
  // that copies do not inherit the observer.
  EXPECT_EQ(m_observer.natives.size(), 1U);
}

TEST_F(Buffer, ObserversHearOfEachMemoryBeforeItGoes) {
  ZEVBufferExPtr pBuffer = Wrap();
  pBuffer->SetProperty(L"Name", 1);
  // A conversion to the type the buffer already has keeps the memory, so there is nothing to
  // announce.
  ASSERT_EQ(pBuffer->Convert(ZEV_MEMORY_HOST), ZEV_OK);
  EXPECT_THAT(m_observer.natives, ElementsAre());

  ASSERT_EQ(pBuffer->Convert(kA), ZEV_OK);
  EXPECT_EQ(pBuffer->GetMemoryType(), kA);
  EXPECT_EQ(ContentOf(pBuffer), m_bytes);
  EXPECT_TRUE(pBuffer->HasProperty(L"Name"));
  // Noted while the buffer exists, to be compared with what the observer sees during the release.
  void* pOnDevice = pBuffer->GetNative();
  pBuffer = nullptr;
  EXPECT_THAT(m_observer.natives, ElementsAre(m_bytes.data(), pOnDevice));
}

TEST_F(Buffer, AFailedConvertChangesNothing) {
  const ZEVBufferExPtr pBuffer = Wrap();
  // The allocation on kA still succeeds and the copy into it fails, so the half-made duplicate has
  // to be given back. FakeDevice checks that when it is destroyed.
  m_log.answers["A.FromHost"] = ZEV_OPENCL_FAILED;
  const TraceCapture trace;
  EXPECT_EQ(pBuffer->Convert(kA), ZEV_OPENCL_FAILED);
  // The inner failure is traced first. The second message shows that Convert works by duplicating
  // into a temporary buffer, which is why the original can stay untouched.
  EXPECT_THAT(trace.Messages(),
              ElementsAre("ZEV_ERROR 19 : ZEV_OPENCL_FAILED: "
                          "pDevice->CopyBufferFromHost(pBuffer->m_pMemory, 0, m_pMemory, GetSize(), true)",
                          "ZEV_ERROR 19 : ZEV_OPENCL_FAILED: Duplicate(type, &pTmpBuffer)"));
  EXPECT_EQ(trace.Lines().at(0).scope, "ZEVBufferImpl");
  EXPECT_EQ(pBuffer->GetNative(), m_bytes.data());
  EXPECT_THAT(m_observer.natives, ElementsAre());
}

using AudioBuffer = FakeDeviceTest;

TEST_F(AudioBuffer, SizeFollowsTheFormatAndNeverWraps) {
  // The size is samples times channels times bytes per sample, planar or not: 10 * 3 * 4 = 120 for
  // ZEVAF_FLTP. In the last case 0x4001 * 0x10000 * 4 is 2^32 + 2^18, which would pass as a
  // harmless 262144 in 32 bits.
  const struct {
    int32_t format, samples, rate, channels;
    size_t size;  // 0: refused
  } cases[] = {
      {ZEVAF_U8, 10, 800, 3, 30},    {ZEVAF_S16, 1024, 800, 2, 4096},
      {ZEVAF_FLTP, 10, 800, 3, 120}, {ZEVAF_DBLP, 10, 800, 3, 240},
      {-1, 10, 800, 2, 0},           {10, 10, 800, 2, 0},
      {ZEVAF_S16, 0, 800, 2, 0},     {ZEVAF_S16, 10, 0, 2, 0},
      {ZEVAF_S16, 10, 800, 0, 0},    {ZEVAF_S32, 0x4001, 800, 0x10000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    // A new object for each case, since a buffer takes memory only once.
    const auto pAudio = ZEVMakeObject<ZEVAudioBufferImpl>(m_pContext.Get());
    EXPECT_EQ(pAudio->Alloc(ZEV_MEMORY_HOST, static_cast<ZEV_AUDIO_FORMAT>(c.format), c.samples, c.rate, c.channels),
              c.size != 0 ? ZEV_OK : ZEV_INVALID_ARG);
    EXPECT_EQ(pAudio->GetSize(), c.size);
    EXPECT_EQ(pAudio->GetSampleFormat(), c.size != 0 ? c.format : ZEVAF_UNKNOWN);
  }
}

TEST_F(AudioBuffer, SamplesAndTheirDescriptionSurviveDuplicateAndConvert) {
  ZEVAudioBufferPtr pAudio;
  ASSERT_EQ(m_pContext->AllocAudioBuffer(ZEV_MEMORY_HOST, ZEVAF_S16P, 3, 48000, 2, pAudio.Receive()), ZEV_OK);
  // An audio buffer does not answer to the plain buffer interface, although it holds its memory in
  // a similar way.
  EXPECT_FALSE(ZEVBufferPtr(pAudio));
  // Twelve bytes fill the buffer exactly: 3 samples of 2 bytes in 2 channels.
  const Bytes samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::ranges::copy(samples, static_cast<uint8_t*>(pAudio->GetNative()));
  pAudio->SetPts(5);

  ZEVDataPtr pData;
  // Duplicate and Convert are chained on different devices, so a field lost by either one is
  // missed in the final comparison.
  ASSERT_EQ(pAudio->Duplicate(kA, pData.Receive()), ZEV_OK);
  ASSERT_EQ(pData->Convert(kB), ZEV_OK);
  const ZEVAudioBufferPtr pCopy(pData);
  EXPECT_EQ(pCopy->GetMemoryType(), kB);
  EXPECT_EQ(ContentOf(pCopy), samples);
  EXPECT_EQ(std::tuple(pCopy->GetSampleFormat(), pCopy->GetSampleCount(), pCopy->GetSampleRate(),
                       pCopy->GetChannelCount(), pCopy->GetPts()),
            std::tuple(ZEVAF_S16P, 3, 48000, 2, 5));
}

}  // namespace
}  // namespace zev::test
