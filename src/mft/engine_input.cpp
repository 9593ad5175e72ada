// From a Media Foundation sample to framework data.
#include <optional>
#include <utility>

#include "mft/attributes_storage.h"
#include "mft/com_check.h"
#include "mft/engine.h"
#include "mft/media_buffer.h"
#include "zev/device_dx11.h"

namespace zev {
namespace {

ZEV_FRAME_TYPE FrameTypeOf(IMFSample* pSample) {
  // A sample without the attribute counts as progressive, and the two field attributes are then
  // not looked at.
  if (MFGetAttributeUINT32(pSample, MFSampleExtension_Interlaced, FALSE) != TRUE) return ZEV_FRAME_PROGRESSIVE;
  const bool bottom = MFGetAttributeUINT32(pSample, MFSampleExtension_BottomFieldFirst, FALSE) != FALSE;
  // For a single field, the bottom-first flag tells which field the sample holds rather than which
  // comes first. An interlaced sample with neither flag ends up as interleaved, top field first.
  if (MFGetAttributeUINT32(pSample, MFSampleExtension_SingleField, FALSE) != FALSE) {
    return bottom ? ZEV_FRAME_FIELD_BOTTOM : ZEV_FRAME_FIELD_TOP;
  }
  return bottom ? ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST : ZEV_FRAME_INTERLEAVED_TOP_FIRST;
}

// The size of a picture whose planes follow each other without padding.
int64_t PackedSize(ZEV_SURFACE_FORMAT format, int32_t pitch, int32_t height) {
  int64_t size = 0;
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(format); ++plane) {
    // Multiplied in 64 bits, so a large picture cannot overflow. NV12 with a pitch of 1920 and a
    // height of 1080 gives 1920 * 1080 + 1920 * 540 = 3110400 bytes.
    size += int64_t{ZEVSurfaceGetPlaneHPitch(format, pitch, plane)} * ZEVSurfaceGetPlaneHeight(format, height, plane);
  }
  return size;
}

}  // namespace

// Keeps an input sample alive, and its buffer locked, for as long as framework data points into it. Once attached, it
// belongs to that data.
class ZEVEngine::InputSampleTracker final : private GlobalRefCount,
                                            public ZEVSurfaceObserver,
                                            public ZEVBufferObserver {
 public:
  // Copies what it needs from the engine and keeps no reference to it, so that it can still report
  // after the engine is gone.
  InputSampleTracker(IMFSample* pSample, const ZEVEngine& engine)
      : m_pSample(pSample), m_pSamplesInProcessing(engine.m_pSamplesInProcessing), m_InstanceId(engine.m_InstanceId) {}

  // The lock is built inside the tracker and lasts as long as it does. The returned reference must
  // not be used after the tracker has ended.
  const MediaBufferLock& LockBuffer(IMFMediaBuffer* pBuffer) noexcept { return m_BufferLock.emplace(pBuffer); }

  void ZEV_CALL OnSurfaceReleased(ZEVSurface* pSurface) override { OnInputSampleReturned(pSurface); }
  void ZEV_CALL OnBufferMemoryReleased(ZEVBuffer* pBuffer) override { OnInputSampleReturned(pBuffer); }

 private:
  template <typename Data>
  void OnInputSampleReturned(Data* pData) noexcept {
    // Ends the tracker when the callback returns, on every path. That unlocks the buffer, if it
    // was locked, and lets go of the sample.
    const std::unique_ptr<InputSampleTracker> self(this);
    // Has to happen before the tracker is destroyed, or the data would be left with a dangling
    // observer.
    pData->RemoveObserver(this);

    // Refused inputs come back too, and a flush has written off those it dropped.
    int32_t count = *m_pSamplesInProcessing;
    // A failed exchange reloads the count, and the loop gives up at zero. If a flush sets the
    // count from 1 to 0 in between, the exchange fails, count becomes 0 and nothing is taken off,
    // so it never turns negative.
    while (count > 0 && !m_pSamplesInProcessing->compare_exchange_weak(count, count - 1)) {
    }
    // After a successful exchange, count still holds the old value, hence the subtraction.
    ZEV_TRACE(ZEV_TRACE_INFO, L"ZEVEngine(%d)::OnInputSampleReturned() - SamplesInProcessing=%d", m_InstanceId,
              count > 0 ? count - 1 : 0);
  }

  const ComPtr<IMFSample> m_pSample;
  // Declared after the sample and therefore destroyed before it: the buffer is unlocked while the
  // sample still holds it.
  std::optional<MediaBufferLock> m_BufferLock;
  const std::shared_ptr<std::atomic<int32_t>> m_pSamplesInProcessing;
  const int32_t m_InstanceId;
};

HRESULT ZEVEngine::IMFSampleToZEVData(IMFSample* pSample, ZEVData** ppData, bool copyThroughSystemMemory) {
  if (pSample == nullptr || ppData == nullptr) return E_INVALIDARG;
  ComPtr<IMFMediaBuffer> pBuffer;
  MFT_RETURN_IF_FAILED(GetContiguousBuffer(pSample, &pBuffer));

  // Device memory is tried first. A null answer means either that the buffer is of another kind or
  // that the import failed, and in both cases the next way is tried, down to system memory.
  ZEVSurfacePtr pSurface = ImportDX11Texture(pBuffer.Get(), copyThroughSystemMemory);
  if (pSurface == nullptr) pSurface = ImportDX9Surface(pBuffer.Get(), copyThroughSystemMemory);

  ZEVDataPtr pData;
  if (pSurface != nullptr) {
    m_InputMemoryType = pSurface->GetMemoryType();
    // The surface now owns the tracker, which deletes itself in OnSurfaceReleased. No buffer lock
    // is needed here, as the surface does not point into locked memory.
    pSurface->AddObserver(std::make_unique<InputSampleTracker>(pSample, *this).release());
    pData = pSurface;
  } else {
    if (m_pDescriptor->IsInputCompressed()) {
      MFT_RETURN_IF_FAILED(WrapCompressedBuffer(pSample, pBuffer.Get(), pData));
    } else {
      pData = ImportHostPicture(pBuffer.Get());
      if (pData == nullptr) return E_FAIL;
    }
    // Names where the sample lay, even if the picture has since been uploaded to a device.
    m_InputMemoryType = ZEV_MEMORY_HOST;
  }

  MFT_RETURN_IF_FAILED(DescribeInput(pSample, pData));
  *ppData = pData.Detach();
  return S_OK;
}

// The compressed data is not copied.
HRESULT ZEVEngine::WrapCompressedBuffer(IMFSample* pSample, IMFMediaBuffer* pBuffer, ZEVDataPtr& pData) {
  auto pTracker = std::make_unique<InputSampleTracker>(pSample, *this);
  // The lock lives in the tracker and not in this function, because the wrapper goes on reading
  // these bytes after the return.
  const MediaBufferLock& locked = pTracker->LockBuffer(pBuffer);
  MFT_RETURN_IF_FAILED(locked.Result(),
                       L"ZEVEngine(%d)::IMFSampleToZEVData(): IMFBuffer::Lock failed with HRESULT(0x%X)", m_InstanceId);

  ZEVBufferPtr pWrapper;
  // The tracker is registered as the buffer's observer, while the unique_ptr keeps it until
  // success is certain. On failure it is destroyed here, which unlocks the buffer.
  if (m_pContext->CreateBufferFromHostNative(locked.Data(), locked.Length(), pWrapper.Receive(), pTracker.get()) !=
      ZEV_OK) {
    return E_FAIL;
  }
  // From here on the release of the buffer's memory ends the tracker.
  static_cast<void>(pTracker.release());
  pData = pWrapper;
  return S_OK;
}

ZEVSurfacePtr ZEVEngine::ImportDX11Texture(IMFMediaBuffer* pBuffer, bool copyThroughSystemMemory) {
  const auto [pTexture, slice] = GetBufferTexture(pBuffer);
  if (pTexture == nullptr) return nullptr;
  // That is where the Direct3D 11 device looks for the slice of a texture array.
  pTexture->SetPrivateData(ZEVGetArraySliceGUID(), sizeof(slice), &slice);

  // A texture of another device cannot be wrapped by this context, so its rows are read by the
  // processor and uploaded to a new one.
  if (copyThroughSystemMemory) {
    return UploadRows(
        pBuffer, ZEV_MEMORY_DX11,
        L"ZEVEngine(%d)::IMFSampleToZEVData(): IMF2DBuffer::Lock2D failed with HRESULT(0x%X) on DX11 surface");
  }
  ZEVSurfacePtr pSurface;
  m_pContext->CreateSurfaceFromDX11Native(pTexture.Get(), pSurface.Receive(), nullptr);
  return pSurface;
}

ZEVSurfacePtr ZEVEngine::ImportDX9Surface(IMFMediaBuffer* pBuffer, bool copyThroughSystemMemory) {
  ComPtr<IDirect3DSurface9> pNative;
  // Not an error: the buffer just holds no Direct3D 9 surface, and the caller goes on to system
  // memory.
  if (FAILED(GetBufferSurface(pBuffer, &pNative))) return nullptr;

  if (copyThroughSystemMemory) {
    return UploadRows(
        pBuffer, ZEV_MEMORY_DX9,
        L"ZEVEngine(%d)::IMFSampleToZEVData(): IMF2DBuffer::Lock2D failed with HRESULT(0x%X) on DX9 surface");
  }
  ZEVSurfacePtr pSurface;
  m_pContext->CreateSurfaceFromDX9Native(pNative.Get(), pSurface.Receive(), nullptr);
  return pSurface;
}

// The picture is copied, so the sample is not needed afterwards.
ZEVSurfacePtr ZEVEngine::ImportHostPicture(IMFMediaBuffer* pBuffer) {
  ZEV_TRACE(ZEV_TRACE_DEBUG, L"ZEVEngine(%d)::IMFSampleToZEVData(): system memory used for input sample", m_InstanceId);
  // The picture goes straight to the kind of memory that the context's device uses. Direct3D 11 is
  // checked last and so wins if both are there; without a device the copy stays in host memory.
  ZEV_MEMORY_TYPE type = ZEV_MEMORY_HOST;
  if (m_pContext->GetDX9(ZEV_DX9) != nullptr) type = ZEV_MEMORY_DX9;
  if (m_pContext->GetDX11(ZEV_DX11_1) != nullptr) type = ZEV_MEMORY_DX11;

  if (ZEVCOMInterfacePtr_T<IMF2DBuffer>(pBuffer) != nullptr) {
    const wchar_t* const pLockFailure =
        L"ZEVEngine(%d)::IMFSampleToZEVData(): IMF2DBuffer::Lock2D failed with HRESULT(0x%X) on surface in system "
        L"memory";
    // Lock2D reports the real pitch, so it is preferred. If it fails, the plain lock below gets
    // its chance.
    if (ZEVSurfacePtr pSurface = UploadRows(pBuffer, type, pLockFailure)) return pSurface;
  }

  const MediaBufferLock locked(pBuffer);
  // A plain lock tells no pitch, so the rows are taken to be packed: a 1920 pixel wide NV12
  // picture has one byte per pixel in plane 0 and thus a pitch of 1920.
  const int32_t pitch = m_InputArea.width * ZEVSurfaceGetPlanePixelSize(m_InputFormat, 0);
  // A buffer shorter than the packed picture is refused, because the upload would read past its
  // end. A longer one passes, and the rest is ignored.
  if (FAILED(locked.Result()) || locked.Length() < PackedSize(m_InputFormat, pitch, m_InputArea.height)) return nullptr;
  return UploadPixels(locked.Data(), pitch, type);
}

ZEVSurfacePtr ZEVEngine::UploadRows(IMFMediaBuffer* pBuffer, ZEV_MEMORY_TYPE type, const wchar_t* pLockFailure) {
  const MediaBuffer2DLock locked(pBuffer);
  // The message is a format string that must take the instance number and the HRESULT, in this
  // order.
  MFT_REFUSE_IF(FAILED(locked.Result()), nullptr, pLockFailure, m_InstanceId, locked.Result());
  // The copy is finished before the lock ends at the return.
  return UploadPixels(locked.FirstRow(), locked.Pitch(), type);
}

// The answer never points at the caller's pixels, which is why it is a duplicate even for host memory.
ZEVSurfacePtr ZEVEngine::UploadPixels(BYTE* pPixels, int32_t pitch, ZEV_MEMORY_TYPE type) {
  ZEVSurfacePtr pView;
  ZEVDataPtr pCopy;
  // The view merely refers to the pixels and has no observer, as it ends with this function.
  // Passing the height as the vertical pitch means that plane 1 is expected right after the last
  // visible row: at a pitch of 2048 and a height of 1080, at byte 2211840.
  if (m_pContext->CreateSurfaceFromHostNative(m_InputFormat, m_InputArea.width, m_InputArea.height, pitch,
                                              m_InputArea.height, pPixels, pView.Receive(), nullptr) == ZEV_OK) {
    pView->Duplicate(type, pCopy.Receive());
  }
  // Null if either step failed, which the callers take as a failed import.
  return ZEVSurfacePtr(pCopy);
}

HRESULT ZEVEngine::DescribeInput(IMFSample* pSample, ZEVData* pData) {
  LONGLONG ticks = 0;
  pData->SetDuration(SUCCEEDED(pSample->GetSampleDuration(&ticks)) ? ticks : 0);
  // Both calls share one variable, but each value is used only if its own call succeeded, so a
  // duration cannot pass for a time stamp. A missing time becomes kNoTime, since 0 is a valid one.
  pData->SetPts(SUCCEEDED(pSample->GetSampleTime(&ticks)) ? ticks : ZEVData::kNoTime);

  // A progressive media type overrules whatever the sample's own attributes say.
  const ZEV_FRAME_TYPE frameType =
      m_InputInterlaceMode == MFVideoInterlace_Progressive ? ZEV_FRAME_PROGRESSIVE : FrameTypeOf(pSample);
  // Compressed input is a buffer and not a surface, so it skips the crop and gets its frame type
  // through the property below.
  if (const ZEVSurfacePtr pSurface(pData); pSurface != nullptr) {
    pSurface->SetFrameType(frameType);
    const auto [x, y, width, height] = m_InputArea;
    MFT_REFUSE_IF(pSurface->SetCrop(x, y, width, height) != ZEV_OK, E_INVALIDARG,
                  L"ZEVEngine(%d)::IMFSampleToZEVData(): Setting input crop: ofsX(%d), ofsY(%d), width(%d), height(%d) "
                  L"on surface failed",
                  m_InstanceId, x, y, width, height);
  }

  const ZEVInterfacePtr pAttributes = ZEVMakeObject<ZEVMFAttributesStorageImpl>(pSample);
  const bool stored = pData->SetProperty(kAttributesProperty, pAttributes.Get()) == ZEV_OK &&
                      pData->SetProperty(kFrameTypeProperty, frameType) == ZEV_OK &&
                      pData->SetProperty(kFrameNumberProperty, m_FrameCount) == ZEV_OK;
  return stored ? S_OK : E_OUTOFMEMORY;
}

}  // namespace zev
