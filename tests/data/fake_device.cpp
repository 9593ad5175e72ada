/*
 * Implements devices that behave like separate memories but keep their data on the host, so that
 * tests can follow and disturb the traffic between them. Most operations are first noted in a
 * shared CallLog, which may answer with a failure, and are then passed to an inner host device.
 * What a device hands out is entered in m_live and removed on release, so a wrong or missing
 * release is found at the latest when the device is destroyed. Mappings and opened surfaces end
 * through a Holder that runs a callback. The fixture creates three such devices in the context and
 * checks at the end that nobody else still refers to them.
 */
#include "data/fake_device.h"

#include <cstring>
#include <functional>

#include "devices/host/device_host_impl.h"

namespace zev::test {
namespace {

// Builds a throwaway picture just to measure it, so the size follows the same plane layout that
// the tests use for their expected pixels.
size_t SizeOf(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) {
  return PatternPicture(format, width, height, 0).Joined().size();
}

}  // namespace

class FakeDevice::Holder final : public ZEVInterfaceImpl<ZEVDevice::MappingHolder> {
 public:
  explicit Holder(std::function<ZEV_RESULT()> end) : m_end(std::move(end)) {}
  // Dropping the last reference ends the mapping too, but the result is lost then. A caller who
  // needs to know whether the write back worked has to call Unmap itself.
  ~Holder() override { Unmap(); }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ResourceHolder, MappingHolder>(this, iid, ppInterface);
  }
  // The exchange empties m_end before the callback runs, so a second Unmap or the destructor finds
  // nothing to do and returns ZEV_OK.
  ZEV_RESULT ZEV_CALL Unmap() override { return m_end ? std::exchange(m_end, nullptr)() : ZEV_OK; }

 private:
  std::function<ZEV_RESULT()> m_end;
};

FakeDevice::FakeDevice(ZEV_MEMORY_TYPE type, std::string name, ZEVContextEx* pContext, CallLog* pLog)
    : ZEVDeviceImpl_T(type, 0, pContext), m_letter(std::move(name)), m_pLog(pLog) {
  // The inner host device does the real work. This class adds the log, the failures and the
  // bookkeeping.
  EXPECT_EQ(ZEVCreateDeviceHost(pContext, m_pMemory.Receive()), ZEV_OK);
}

FakeDevice::~FakeDevice() { EXPECT_EQ(m_live.size(), 0U) << "memory never came back to " << m_letter; }

// The call is logged before the outcome is decided, and failingCall counts from 1: a value of 3
// fails the third entry, and 0 fails none. Releases are pushed to the log directly, so they take
// up a number but cannot be made to fail. Otherwise a prepared answer for the name, such as
// "A.FromHost", is returned.
ZEV_RESULT FakeDevice::Note(const std::string& operation) {
  const std::string call = m_letter + "." + operation;
  m_pLog->calls.push_back(call);
  if (m_pLog->calls.size() == m_pLog->failingCall) {
    m_pLog->failureInjected = true;
    return kInjectedFailure;
  }
  return m_pLog->answers.contains(call) ? m_pLog->answers[call] : ZEV_OK;
}

// Makes this device the owner in place of the inner one, so the release comes back here. The
// origin is part of the key, which exposes a release with the right address but the wrong origin.
void FakeDevice::Adopt(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) {
  pSurfaceData->pDevice = this;
  m_live.emplace(pSurfaceData->native[0], origin);
}

ZEV_RESULT FakeDevice::AllocBuffer(size_t size, void** ppMemory) {
  ZEV_RESULT result = Note("Alloc");
  if (result == ZEV_OK) result = m_pMemory->AllocBuffer(size, ppMemory);
  // Entered only after the memory exists, so a failed allocation leaves nothing to be given back.
  if (result == ZEV_OK) m_live.emplace(*ppMemory, ZEV_SURFACE_ORIGIN_ALLOCATED);
  return result;
}

ZEV_RESULT FakeDevice::ReleaseBuffer(void* pMemory, bool attached) {
  m_pLog->calls.push_back(m_letter + ".Free");
  // Attached memory belongs to somebody else and is not expected to come here for release.
  EXPECT_FALSE(attached);
  EXPECT_EQ(m_live.erase({pMemory, ZEV_SURFACE_ORIGIN_ALLOCATED}), 1U);
  return m_pMemory->ReleaseBuffer(pMemory, attached);
}

ZEV_RESULT FakeDevice::CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size, bool blocking) {
  EXPECT_TRUE(blocking);
  const ZEV_RESULT result = Note("ToHost");
  return result == ZEV_OK ? m_pMemory->CopyBufferToHost(pHostDst, pSrc, srcOffset, size, blocking) : result;
}

ZEV_RESULT FakeDevice::CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                          bool blocking) {
  EXPECT_TRUE(blocking);
  const ZEV_RESULT result = Note("FromHost");
  return result == ZEV_OK ? m_pMemory->CopyBufferFromHost(pDst, dstOffset, pHostSrc, size, blocking) : result;
}

ZEV_RESULT FakeDevice::CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                     ZEVSurfaceData* pSurfaceData) {
  void* pMemory = nullptr;
  ZEV_RESULT result = Note("Create");
  if (result == ZEV_OK) result = m_pMemory->AllocBuffer(SizeOf(format, width, height), &pMemory);
  if (result == ZEV_OK) result = m_pMemory->AttachInnerSurface(format, width, height, 0, pMemory, pSurfaceData);
  // Has to follow AttachInnerSurface, since the first plane's address serves as the key and is not
  // known before.
  if (result == ZEV_OK) Adopt(pSurfaceData, ZEV_SURFACE_ORIGIN_ALLOCATED);
  return result;
}

ZEV_RESULT FakeDevice::AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                                          void* pData, ZEVSurfaceData* pSurfaceData) {
  // Attaching is not noted in the log, so it neither shifts the numbering for failingCall nor
  // fails on demand.
  const ZEV_RESULT result = m_pMemory->AttachInnerSurface(format, width, height, hPitch, pData, pSurfaceData);
  if (result == ZEV_OK) Adopt(pSurfaceData, ZEV_SURFACE_ORIGIN_ATTACHED);
  return result;
}

ZEV_RESULT FakeDevice::ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) {
  // Indexed by the origin, so the names must stay in the order of the ZEV_SURFACE_ORIGIN values.
  constexpr const char* kOperations[] = {".Free", ".Detach", ".CloseView"};
  m_pLog->calls.push_back(m_letter + kOperations[origin]);
  // The entry is taken out here. An empty result means an unknown surface or a wrong origin, and
  // then the memory is left alone.
  if (m_live.extract({pSurfaceData->native[0], origin}).empty()) {
    ADD_FAILURE() << m_letter << " never gave out this surface with origin " << origin;
    return ZEV_FAIL;
  }
  return m_pMemory->ReleaseSurface(pSurfaceData, origin);
}

ZEV_RESULT FakeDevice::CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                         int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  // A device copies only within its own memory, so both surfaces must have been opened or created
  // here.
  EXPECT_TRUE(pDst->pDevice == this && pSrc->pDevice == this);
  const ZEV_RESULT result = Note("Copy");
  return result == ZEV_OK ? m_pMemory->CopySurfaceRegion(pDst, dstX, dstY, pSrc, srcX, srcY, width, height) : result;
}

ZEV_RESULT FakeDevice::MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y, int32_t width,
                                        int32_t height, bool read, bool write, ResourceHolder** ppHolder) {
  // The name tells the access asked for: MapR, MapW or MapRW.
  ZEV_RESULT result = Note(std::string("Map") + (read ? "R" : "") + (write ? "W" : ""));
  if (result != ZEV_OK) return result;

  // The copy covers the whole surface, whatever region is asked for. The region is applied below,
  // when the copy itself is mapped.
  const ZEVSize size{pSrc->pPlanesWidth[0], pSrc->pPlanesHeight[0]};
  if (size.width * size.height > largestMapping.width * largestMapping.height) largestMapping = size;
  // Filled with 0xDD, so a mapping without read shows junk instead of the old pixels, and code
  // that relies on them is caught. It is shared because the callback must keep it alive after this
  // method returns.
  const auto pCopy = std::make_shared<Bytes>(SizeOf(pSrc->format, size.width, size.height), 0xDD);
  void* pPixels = pSrc->native[0];
  if (read) std::memcpy(pCopy->data(), pPixels, pCopy->size());

  ZEVSurfaceData copy;
  result = m_pMemory->AttachInnerSurface(pSrc->format, size.width, size.height, 0, pCopy->data(), &copy);
  if (result == ZEV_OK) result = m_pMemory->MapSurfaceToHost(&copy, pDst, x, y, width, height, read, write, nullptr);
  if (result != ZEV_OK) return result;

  *ppHolder = ZEVMakeObject<Holder>([this, pCopy, pPixels, write] {
                // Runs when the mapping ends. If the write back is made to fail, the surface keeps
                // its old pixels. The callback holds a plain pointer to the device, so the holder
                // must not outlive it.
                const ZEV_RESULT written = write ? Note("WriteBack") : ZEV_OK;
                if (write && written == ZEV_OK) std::memcpy(pPixels, pCopy->data(), pCopy->size());
                return written;
              }).Detach();
  return ZEV_OK;
}

ZEV_RESULT FakeDevice::InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                      ResourceHolder** ppHolder) {
  // Null for a surface whose owner is not a fake device, which is then refused like one of its
  // own.
  const auto* pOwner = dynamic_cast<const FakeDevice*>(pSrc->pDevice.Get());
  if (!opensOthers || pOwner == nullptr || pOwner == this) return ZEV_NOT_SUPPORTED;
  if (const ZEV_RESULT result = Note(readOnly ? "OpenR" : "OpenW"); result != ZEV_OK) return result;
  // Only memory that the owner allocated can be opened. Attached memory is refused with a result
  // that tells the caller to share it first, and the attempt is already in the log by then.
  if (pOwner->m_live.contains({pSrc->native[0], ZEV_SURFACE_ORIGIN_ATTACHED})) return ZEV_SURFACE_MUST_BE_SHARED;

  *pDst = *pSrc;
  // The record was copied from the source and still names the other device. Now it belongs to this
  // one, while its planes point to the same pixels, so nothing is copied.
  Adopt(pDst, ZEV_SURFACE_ORIGIN_INTEROPED);
  *ppHolder = ZEVMakeObject<Holder>([this] {
                // Pushed without Note, so the end of the hold is visible in the log but cannot
                // fail.
                m_pLog->calls.push_back(m_letter + ".Unhold");
                return ZEV_OK;
              }).Detach();
  return ZEV_OK;
}

FakeDeviceTest::FakeDeviceTest() {
  for (const auto& [type, name] : {std::pair{kA, "A"}, {kB, "B"}, {kC, "C"}}) {
    m_pContext->fakes[type] = ZEVMakeObject<FakeDevice>(type, name, m_pContext.Get(), &m_log);
  }
}

FakeDeviceTest::~FakeDeviceTest() {
  // A count of one is the reference in the map itself. Members of a derived fixture are already
  // gone at this point, so anything above that was left behind by the code under test.
  for (const auto& fake : m_pContext->fakes) EXPECT_EQ(fake.second->GetRefCount(), 1) << "a device was leaked";
}

ZEVSurfaceExPtr FakeDeviceTest::Attached(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width,
                                         int32_t height) {
  // The fixture keeps the bytes, because an attached surface merely points to them.
  void* pMemory = m_attachedMemory.emplace_back(SizeOf(format, width, height)).data();
  ZEVSurfacePtr pSurface;
  EXPECT_EQ(m_pContext->CreateAttachedSurface(type, format, 0, 0, width, height, 0, 0, pMemory, pSurface.Receive()),
            ZEV_OK);
  return ZEVSurfaceExPtr(pSurface);
}

}  // namespace zev::test
