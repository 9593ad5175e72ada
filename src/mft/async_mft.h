// The asynchronous transform as a COM object, and its variant for decoders. Any thread.
#pragma once

#include <atomic>

#include "mft/async_mft_base.h"
#include "mft/merits.h"
#include "mft/quality_adviser.h"

namespace zev {

// The count starts at 0: the first smart pointer makes it 1.
class ZEVAsyncMFT : public ZEVAsyncMFTBase, public ZEVMFTMerits, public IMFQualityAdviser {
 public:
  using ZEVAsyncMFTBase::ZEVAsyncMFTBase;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_RefCount; }
  STDMETHODIMP_(ULONG) Release() override;

 private:
  static DWORD WINAPI Destroy(void* pThis) noexcept;
  IUnknown* FindInterface(REFIID riid) noexcept;

  std::atomic<ULONG> m_RefCount = 0;
};

// A decoder's output type follows from its input, so it is as much out of reach while the transform is locked.
class ZEVDecoderAsyncMFT : public ZEVAsyncMFT {
 public:
  using ZEVAsyncMFT::ZEVAsyncMFT;

  STDMETHODIMP SetOutputType(DWORD streamId, IMFMediaType* pType, DWORD flags) override;
  STDMETHODIMP GetOutputCurrentType(DWORD streamId, IMFMediaType** ppType) override;

 private:
  static constexpr wchar_t kTraceScope[] = L"ZEVDecoderAsyncMFT";
};

}  // namespace zev
