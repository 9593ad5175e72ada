// Ways to the memory behind a Media Foundation buffer. Any thread; a lock object belongs to one at a time.
#pragma once

#include "base/com_ptr.h"
#include "mft/platform.h"

namespace zev {

// A single buffer needs no conversion, which is just as well: not every video renderer's sample implements it.
inline HRESULT GetContiguousBuffer(IMFSample* pSample, IMFMediaBuffer** ppBuffer) noexcept {
  DWORD count = 0;
  const bool single = SUCCEEDED(pSample->GetBufferCount(&count)) && count == 1;
  return single ? pSample->GetBufferByIndex(0, ppBuffer) : pSample->ConvertToContiguousBuffer(ppBuffer);
}

struct BufferTexture {
  ComPtr<ID3D11Texture2D> pTexture;  // null for any other kind of buffer
  UINT subresource = 0;
};

inline BufferTexture GetBufferTexture(IMFMediaBuffer* pBuffer) noexcept {
  BufferTexture texture;
  if (const ZEVCOMInterfacePtr_T<IMFDXGIBuffer> pDXGIBuffer(pBuffer); pDXGIBuffer != nullptr) {
    pDXGIBuffer->GetSubresourceIndex(&texture.subresource);
    pDXGIBuffer->GetResource(IID_PPV_ARGS(&texture.pTexture));
  }
  return texture;
}

inline HRESULT GetBufferSurface(IMFMediaBuffer* pBuffer, IDirect3DSurface9** ppSurface) noexcept {
  return MFGetService(pBuffer, MR_BUFFER_SERVICE, IID_PPV_ARGS(ppSurface));
}

// Holds the buffer, locked, for its own lifetime.
class MediaBufferLock {
 public:
  explicit MediaBufferLock(IMFMediaBuffer* pBuffer) noexcept : m_pBuffer(pBuffer) {
    DWORD maxLength = 0;
    m_Result = m_pBuffer->Lock(&m_pData, &maxLength, &m_Length);
  }
  MediaBufferLock(const MediaBufferLock&) = delete;
  MediaBufferLock& operator=(const MediaBufferLock&) = delete;
  ~MediaBufferLock() {
    if (SUCCEEDED(m_Result)) m_pBuffer->Unlock();
  }

  HRESULT Result() const noexcept { return m_Result; }
  BYTE* Data() const noexcept { return m_pData; }
  DWORD Length() const noexcept { return m_Length; }

 private:
  ComPtr<IMFMediaBuffer> m_pBuffer;
  BYTE* m_pData = nullptr;
  DWORD m_Length = 0;
  HRESULT m_Result;
};

// The same for a buffer's rows. Its result is E_NOINTERFACE for a buffer that has none.
class MediaBuffer2DLock {
 public:
  explicit MediaBuffer2DLock(IMFMediaBuffer* pBuffer) noexcept : m_pBuffer(pBuffer) {
    if (m_pBuffer != nullptr) m_Result = m_pBuffer->Lock2D(&m_pFirstRow, &m_Pitch);
  }
  MediaBuffer2DLock(const MediaBuffer2DLock&) = delete;
  MediaBuffer2DLock& operator=(const MediaBuffer2DLock&) = delete;
  ~MediaBuffer2DLock() {
    if (SUCCEEDED(m_Result)) m_pBuffer->Unlock2D();
  }

  HRESULT Result() const noexcept { return m_Result; }
  BYTE* FirstRow() const noexcept { return m_pFirstRow; }
  LONG Pitch() const noexcept { return m_Pitch; }

 private:
  ZEVCOMInterfacePtr_T<IMF2DBuffer> m_pBuffer;
  BYTE* m_pFirstRow = nullptr;
  LONG m_Pitch = 0;
  HRESULT m_Result = E_NOINTERFACE;
};

}  // namespace zev
