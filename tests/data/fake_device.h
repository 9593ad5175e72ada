// Devices that are not the host, in host memory, for the ways of data between devices.
#pragma once

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "context/context_impl.h"
#include "devices/device_impl.h"
#include "support/surfaces.h"

namespace zev::test {

// What the devices were asked, in order, such as "A.Create".
struct CallLog {
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::map<std::string, ZEV_RESULT> answers;  // of every such call, in place of doing it
  size_t failingCall = 0;                     // counted from 1
  bool failureInjected = false;
};

// Fails the test when memory comes back with the wrong origin, to the wrong device, or never. Like a GPU, it can share
// only what it allocated itself, and it maps through a copy that it writes back whole.
class FakeDevice final : public ZEVDeviceImpl_T<ZEVDeviceHost> {
 public:
  static constexpr ZEV_RESULT kInjectedFailure = ZEV_DIRECTX_FAILED;

  FakeDevice(ZEV_MEMORY_TYPE type, std::string name, ZEVContextEx* pContext, CallLog* pLog);
  ~FakeDevice() override;

  ZEV_RESULT ZEV_CALL AllocBuffer(size_t size, void** ppMemory) override;
  ZEV_RESULT ZEV_CALL ReleaseBuffer(void* pMemory, bool attached) override;
  ZEV_RESULT ZEV_CALL CopyBufferToHost(void* pHostDst, void* pSrc, size_t srcOffset, size_t size,
                                       bool blocking) override;
  ZEV_RESULT ZEV_CALL CopyBufferFromHost(void* pDst, size_t dstOffset, const void* pHostSrc, size_t size,
                                         bool blocking) override;
  ZEV_RESULT ZEV_CALL CreateSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height,
                                    ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL AttachInnerSurface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, int32_t hPitch,
                                         void* pData, ZEVSurfaceData* pSurfaceData) override;
  ZEV_RESULT ZEV_CALL ReleaseSurface(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin) override;
  ZEV_RESULT ZEV_CALL CopySurfaceRegion(ZEVSurfaceData* pDst, int32_t dstX, int32_t dstY, ZEVSurfaceData* pSrc,
                                        int32_t srcX, int32_t srcY, int32_t width, int32_t height) override;
  ZEV_RESULT ZEV_CALL MapSurfaceToHost(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool read, bool write, ResourceHolder** ppHolder) override;
  ZEV_RESULT ZEV_CALL InteropSurface(ZEVSurfaceData* pSrc, ZEVSurfaceData* pDst, bool readOnly,
                                     ResourceHolder** ppHolder) override;
  ZEV_RESULT ZEV_CALL FinishQueue() override { return Note("Finish"); }
  ZEV_RESULT ZEV_CALL FlushQueue() override { return Note("Flush"); }

  bool opensOthers = false;
  ZEVSize largestMapping{};

 private:
  class Holder;

  // Logs the call and answers whether it may go ahead.
  ZEV_RESULT Note(const std::string& operation);
  void Adopt(ZEVSurfaceData* pSurfaceData, ZEV_SURFACE_ORIGIN origin);

  const std::string m_letter;
  CallLog* const m_pLog;
  ZEVDevicePtr m_pMemory;  // does the real work
  std::multiset<std::pair<void*, ZEV_SURFACE_ORIGIN>> m_live;
};

class FakeDeviceTest : public testing::Test {
 protected:
  static constexpr ZEV_MEMORY_TYPE kA = ZEV_MEMORY_DX9;
  static constexpr ZEV_MEMORY_TYPE kB = ZEV_MEMORY_DX11;
  static constexpr ZEV_MEMORY_TYPE kC = ZEV_MEMORY_PYN_DX11;

  struct Context : ZEVContextImpl {
    ZEVDevice* ZEV_CALL GetDevice(ZEV_MEMORY_TYPE type) override {
      return fakes.contains(type) ? fakes[type].Get() : ZEVContextImpl::GetDevice(type);
    }

    std::map<ZEV_MEMORY_TYPE, ZEVInterfacePtr_T<FakeDevice>> fakes;
  };

  FakeDeviceTest();
  ~FakeDeviceTest() override;

  FakeDevice& Device(ZEV_MEMORY_TYPE type) { return *m_pContext->fakes.at(type); }
  ZEVSurfaceExPtr Allocated(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) {
    return MakeSurface(m_pContext, type, format, width, height);
  }

  // A surface over the fixture's memory, which no other device can open.
  ZEVSurfaceExPtr Attached(ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width, int32_t height);

  CallLog m_log;
  std::vector<Bytes> m_attachedMemory;
  ZEVInterfacePtr_T<Context> m_pContext = ZEVMakeObject<Context>();
};

}  // namespace zev::test
