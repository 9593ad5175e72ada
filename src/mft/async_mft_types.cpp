// What the streams look like, and the negotiation of their media types.
#include <algorithm>

#include "mft/async_mft_base.h"
#include "mft/com_check.h"
#include "mft/mf_library.h"
#include "mft/trace_text.h"

namespace zev {
namespace {

// Major type and subtype have to match in the same row of the list. A type that lacks either one
// is invalid; size and frame rate are not looked at.
HRESULT CheckMediaTypeAgainstList(ZEVMFTDescriptor::TypeList list, IMFMediaType* pType) {
  if (pType == nullptr) return E_POINTER;
  GUID majorType;
  GUID subtype;
  if (FAILED(pType->GetMajorType(&majorType)) || FAILED(pType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  const bool listed = std::any_of(list.begin(), list.end(), [&](const MFT_REGISTER_TYPE_INFO& row) {
    return row.guidMajorType == majorType && row.guidSubtype == subtype;
  });
  return listed ? S_OK : MF_E_INVALIDMEDIATYPE;
}

HRESULT NameMediaType(IMFMediaType* pType, const MFT_REGISTER_TYPE_INFO& row) {
  MFT_RETURN_IF_FAILED(pType->SetGUID(MF_MT_MAJOR_TYPE, row.guidMajorType));
  return pType->SetGUID(MF_MT_SUBTYPE, row.guidSubtype);
}

// IsEqual() answers S_FALSE for types that differ, which SUCCEEDED() would accept, so the result
// is compared with S_OK. The likeness flags are demanded by the call and not used.
bool IsSameType(IMFMediaType* pCurrent, IMFMediaType* pProposed) {
  DWORD likeness = 0;
  return pCurrent != nullptr && pCurrent->IsEqual(pProposed, &likeness) == S_OK;
}

// Of the first plane; 0 for a subtype whose layout is not known here.
UINT32 BytesPerPixel(const GUID& subtype) {
  // In NV12 the first plane holds one byte of luma for each pixel; the colour follows in a second
  // plane, which ImageSize() adds.
  if (subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_ARGB32) return 4;
  if (subtype == MFVideoFormat_YUY2) return 2;
  return subtype == MFVideoFormat_NV12 ? 1 : 0;
}

// Of all planes, each row as long as the first plane's; 0 for a subtype whose layout is not known here.
UINT32 ImageSize(const GUID& subtype, UINT32 width, UINT32 height) {
  // NV12 at 1920x1080 has 2073600 bytes of luma and half as much colour, 3110400 in all. YUY2 has
  // a single plane of 4147200 bytes.
  const UINT32 planeSize = BytesPerPixel(subtype) * width * height;
  return subtype == MFVideoFormat_NV12 ? planeSize + planeSize / 2 : planeSize;
}

// 0 where the type has none.
ZEVRate FrameRateOf(IMFMediaType* pType) {
  // The zeros stay if the attribute is missing, which is why the result of the call is not looked
  // at. Callers recognise a missing rate by its denominator of 0.
  ZEVRate rate = {};
  MFGetAttributeRatio(pType, MF_MT_FRAME_RATE, &rate.numerator, &rate.denominator);
  return rate;
}

// The size is written on success alone; after a failure the caller still has its old value.
HRESULT GetFrameSize(IMFMediaType* pType, ZEVSize& size) {
  UINT32 width = 0;
  UINT32 height = 0;
  MFT_RETURN_IF_FAILED(MFGetAttributeSize(pType, MF_MT_FRAME_SIZE, &width, &height));
  size = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return S_OK;
}

// The visible part of the picture, which is all of it unless the type says otherwise.
HRESULT GetPictureArea(IMFMediaType* pType, MFTVideoArea& area) {
  ZEVSize frame = {};
  MFT_RETURN_IF_FAILED(GetFrameSize(pType, frame));
  // The whole frame is the answer from here on, and every early return below leaves it in place.
  // An aperture that is missing or does not fit is therefore no error.
  area = {0, 0, frame.width, frame.height};

  MFVideoArea aperture;
  UINT32 size = 0;
  // The blob must fill the structure exactly, as a shorter one would leave part of the aperture
  // uninitialised.
  if (FAILED(pType->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&aperture), sizeof(aperture),
                            &size)) ||
      size != sizeof(aperture)) {
    return S_OK;
  }
  // Surfaces are allocated by this size, and the limits were checked against the frame's.
  if (aperture.Area.cx < 0 || aperture.Area.cx > frame.width || aperture.Area.cy < 0 ||
      aperture.Area.cy > frame.height) {
    return S_OK;
  }
  // Takes the whole pixels of the offsets and drops their fractions. A frame of 1920x1088 with an
  // aperture of 1920x1080 at the origin gives the area 0, 0, 1920, 1080.
  area = {aperture.OffsetX.value, aperture.OffsetY.value, aperture.Area.cx, aperture.Area.cy};
  return S_OK;
}

}  // namespace

// The common answer of the calls that are not supported. A locked transform says that it is locked
// before it says that the call is not implemented.
HRESULT ZEVAsyncMFTBase::DefaultNotImplemented() noexcept {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::DefaultNotImplemented(): MFT is locked",
                m_InstanceId);
  return E_NOTIMPL;
}

HRESULT ZEVAsyncMFTBase::SetOutputBounds(LONGLONG, LONGLONG) {
  ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::SetOutputBounds(): Not implemented", m_InstanceId);
  return DefaultNotImplemented();
}

// All four pointers are required: with one of them null, nothing is written.
HRESULT ZEVAsyncMFTBase::GetStreamLimits(DWORD* pMinInputs, DWORD* pMaxInputs, DWORD* pMinOutputs, DWORD* pMaxOutputs) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::GetStreamLimits() MFT locked",
                m_InstanceId);
  MFT_REFUSE_IF(pMinInputs == nullptr || pMaxInputs == nullptr || pMinOutputs == nullptr || pMaxOutputs == nullptr,
                E_POINTER, L"AsyncMFTBase(%d)::GetStreamLimits() Invalid NULL pointer(s)", m_InstanceId);
  *pMinInputs = m_MinInputs;
  *pMaxInputs = m_MaxInputs;
  *pMinOutputs = m_MinOutputs;
  *pMaxOutputs = m_MaxOutputs;
  return S_OK;
}

// Answers while the transform is locked too. The counts are fixed: one stream in and one stream
// out.
HRESULT ZEVAsyncMFTBase::GetStreamCount(DWORD* pInputs, DWORD* pOutputs) {
  MFT_REFUSE_IF(pInputs == nullptr || pOutputs == nullptr, E_POINTER,
                L"AsyncMFTBase(%d)::GetStreamCount() NULL pointer", m_InstanceId);
  *pInputs = 1;
  *pOutputs = 1;
  return S_OK;
}

// The arguments are checked first, then the structure is cleared, so that OnGetInputStreamInfo()
// has to set only the fields that differ from zero.
HRESULT ZEVAsyncMFTBase::GetInputStreamInfo(DWORD streamId, MFT_INPUT_STREAM_INFO* pInfo) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::GetInputStreamInfo(%d): MFT is locked",
                m_InstanceId, streamId);
  MFT_REFUSE_IF(pInfo == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetInputStreamInfo(%d, NULL): NULL pointer",
                m_InstanceId, streamId);
  MFT_REFUSE_IF(!IsValidInputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::GetInputStreamInfo(%d): invalid stream number", m_InstanceId, streamId);
  *pInfo = {};
  ZEVLock lock(&m_Lock);
  return OnGetInputStreamInfo(streamId, pInfo);
}

// The flag is set before the hook runs, which can add to it. It tells the client not to bring
// samples of its own, and DeliverOutput() relies on that when it overwrites pSample.
HRESULT ZEVAsyncMFTBase::GetOutputStreamInfo(DWORD streamId, MFT_OUTPUT_STREAM_INFO* pInfo) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED, L"AsyncMFTBase(%d)::GetOutputStreamInfo(%d): MFT is locked",
                m_InstanceId, streamId);
  MFT_REFUSE_IF(pInfo == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetOutputStreamInfo(%d, NULL): NULL pointer",
                m_InstanceId, streamId);
  MFT_REFUSE_IF(!IsValidOutputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::GetOutputStreamInfo(%d): invalid stream number", m_InstanceId, streamId);
  *pInfo = {.dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES};
  ZEVLock lock(&m_Lock);
  return OnGetOutputStreamInfo(streamId, pInfo);
}

// Open while the transform is locked: this is where the client unlocks it.
HRESULT ZEVAsyncMFTBase::GetAttributes(IMFAttributes** ppAttributes) {
  MFT_REFUSE_IF(ppAttributes == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetAttributes(NULL): NULL pointer",
                m_InstanceId);
  // CopyTo() adds a reference, which the client has to release. It gets the live attribute store
  // and not a copy, so what it sets there takes effect on this transform.
  return m_pAttributes.CopyTo(ppAttributes);
}

// Builds a new type for the given row of the registration list. The client receives it only when
// every step has succeeded; until then the ComPtr owns it and frees it on an early return.
HRESULT ZEVAsyncMFTBase::GetInputAvailableType(DWORD streamId, DWORD index, IMFMediaType** ppType) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"AsyncMFTBase(%d)::GetInputAvailableType(%d, %d, 0x%X): MFT is locked", m_InstanceId, streamId, index,
                ppType);
  const ZEVMFTDescriptor::TypeList list = m_pDescriptor->GetRegistration().inputTypes;
  // The normal end of an enumeration, so it is not traced. It is tested before the pointer: an
  // index past the end gets this answer even with a null ppType.
  if (index >= list.size()) return MF_E_NO_MORE_TYPES;
  MFT_REFUSE_IF(ppType == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetInputAvailableType(%d, %d, NULL): NULL pointer",
                m_InstanceId, streamId, index);

  ZEVLock lock(&m_Lock);
  ComPtr<IMFMediaType> pType;
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateMediaType(&pType));
  // The hook receives the address of the index. Whatever it leaves there must still be within the
  // list, because the next line reads that row without another test.
  MFT_RETURN_IF_FAILED(OnGetInputAvailableType(streamId, &index, pType.Get()));
  // Set after the hook, so the major type and subtype are those of the table whatever the hook
  // wrote.
  MFT_RETURN_IF_FAILED(NameMediaType(pType.Get(), list[index]));
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_COMPRESSED, m_pDescriptor->IsInputCompressed()));
  *ppType = pType.Detach();
  return S_OK;
}

// Works like GetInputAvailableType(), on the output list, and also describes the memory layout if
// the output is uncompressed.
HRESULT ZEVAsyncMFTBase::GetOutputAvailableType(DWORD streamId, DWORD index, IMFMediaType** ppType) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"AsyncMFTBase(%d)::GetOutputAvailableType(%d, %d, 0x%X): MFT is locked", m_InstanceId, streamId, index,
                ppType);
  const ZEVMFTDescriptor::TypeList list = m_pDescriptor->GetRegistration().outputTypes;
  if (index >= list.size()) return MF_E_NO_MORE_TYPES;
  MFT_REFUSE_IF(ppType == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetOutputAvailableType(%d, %d, NULL): NULL pointer",
                m_InstanceId, streamId, index);

  ZEVLock lock(&m_Lock);
  ComPtr<IMFMediaType> pType;
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateMediaType(&pType));
  // The same rule as for the input: the index that the hook leaves behind is used for the list
  // twice more.
  MFT_RETURN_IF_FAILED(OnGetOutputAvailableType(streamId, &index, pType.Get()));
  MFT_RETURN_IF_FAILED(NameMediaType(pType.Get(), list[index]));
  const bool compressed = m_pDescriptor->IsOutputCompressed();
  // Stride and sample size mean nothing for a compressed stream. The subtype comes from the list,
  // since the layout depends on it.
  if (!compressed) MFT_RETURN_IF_FAILED(DescribeOutputMemory(pType.Get(), list[index].guidSubtype));
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_COMPRESSED, compressed));
  *ppType = pType.Detach();
  return S_OK;
}

// A size of 0 means that the output type did not give one, and the visible area of the input is
// used. Width and height fall back separately: with no output size and an input area of 1280x720
// the answer is 1280x720.
ZEVSize ZEVAsyncMFTBase::GetOutputSize() const noexcept {
  return {m_OutputSize.width != 0 ? m_OutputSize.width : m_InputArea.width,
          m_OutputSize.height != 0 ? m_OutputSize.height : m_InputArea.height};
}

// A denominator of 0 stands for a rate that was not given. The input's rate may lack one too, so
// callers that divide have to test the result.
ZEVRate ZEVAsyncMFTBase::GetOutputFrameRate() const noexcept {
  return m_OutputFrameRate.denominator != 0 ? m_OutputFrameRate : m_InputFrameRate;
}

// Writes size, frame rate, pixel shape and interlacing. The rate is that of the input type, not
// the one the client chose for the output.
HRESULT ZEVAsyncMFTBase::DescribeOutputFrames(IMFMediaType* pType, UINT32 width, UINT32 height) const noexcept {
  UINT32 interlaceMode = MFVideoInterlace_MixedInterlaceOrProgressive;
  if (m_pInputType != nullptr) {
    // The input's own mode is passed on if it has one. Without an input type, or with one that is
    // silent about it, the mixed mode stays, which allows both kinds of frame.
    interlaceMode = MFGetAttributeUINT32(m_pInputType.Get(), MF_MT_INTERLACE_MODE, interlaceMode);
  }
  MFT_RETURN_IF_FAILED(MFSetAttributeSize(pType, MF_MT_FRAME_SIZE, width, height));
  MFT_RETURN_IF_FAILED(
      MFSetAttributeRatio(pType, MF_MT_FRAME_RATE, m_InputFrameRate.numerator, m_InputFrameRate.denominator));
  MFT_RETURN_IF_FAILED(MFSetAttributeRatio(pType, MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
  return pType->SetUINT32(MF_MT_INTERLACE_MODE, interlaceMode);
}

// Clients hand these values back and are held to them, so they stay as they are: the sample size counts only the first
// plane, and the bit rate is in bytes and wraps.
HRESULT ZEVAsyncMFTBase::DescribeOutputMemory(IMFMediaType* pType, const GUID& subtype) const noexcept {
  // NV12 at 1920x1080 has a stride of 1920 and a sample size of 2073600. At 30/1 the rate is
  // 62208000; at 30000/1001 the product wraps to 2078457856 in 32 bits, and the division leaves
  // 2076381.
  const auto [width, height] = GetOutputSize();
  const UINT32 stride = BytesPerPixel(subtype) * width;
  // A subtype that BytesPerPixel() does not know is offered without these attributes, which is no
  // failure.
  if (stride == 0) return S_OK;
  const UINT32 sampleSize = stride * height;
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_DEFAULT_STRIDE, stride));
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_SAMPLE_SIZE, sampleSize));

  const ZEVRate rate = GetOutputFrameRate();
  // Without a frame rate there is no bit rate to state, and the division below would be by zero.
  if (rate.denominator == 0) return S_OK;
  return pType->SetUINT32(MF_MT_AVG_BITRATE, rate.numerator * sampleSize / rate.denominator);
}

// Has an effect where the surface is larger than the picture: it tells the client which part of
// the surface to show.
HRESULT ZEVAsyncMFTBase::SetVisibleArea(IMFMediaType* pType) const noexcept {
  // The offsets are left out and so are zero: the output picture starts in the top left corner,
  // wherever it lay in the input frame.
  const MFVideoArea visible = {.Area = {m_InputArea.width, m_InputArea.height}};
  // Both attributes get the same area, so a client finds it whichever of the two it reads.
  for (const GUID& aperture : {MF_MT_MINIMUM_DISPLAY_APERTURE, MF_MT_GEOMETRIC_APERTURE}) {
    MFT_RETURN_IF_FAILED(pType->SetBlob(aperture, reinterpret_cast<const UINT8*>(&visible), sizeof(visible)));
  }
  return S_OK;
}

// What a client that sizes its planes from the current type must find in each sample: the size of the surface, and the
// rows of a buffer that it locks.
HRESULT ZEVAsyncMFTBase::DescribeOutputSamples(IMFMediaType* pType) const noexcept {
  // Takes the size from GetOutputFrameSize(), not from GetOutputSize() as the offers do. It
  // replaces the frame size that the client proposed, and the aperture below keeps the size of the
  // visible picture.
  const auto [width, height] = GetOutputFrameSize();
  MFT_RETURN_IF_FAILED(DescribeOutputFrames(pType, width, height));
  // A compressed stream has neither rows nor planes, so the size and rate are all it needs.
  if (m_pDescriptor->IsOutputCompressed()) return S_OK;
  MFT_RETURN_IF_FAILED(SetVisibleArea(pType));

  GUID subtype = GUID_NULL;
  MFT_RETURN_IF_FAILED(pType->GetGUID(MF_MT_SUBTYPE, &subtype));
  const UINT32 stride = BytesPerPixel(subtype) * width;
  if (stride == 0) return S_OK;
  MFT_RETURN_IF_FAILED(pType->SetUINT32(MF_MT_DEFAULT_STRIDE, stride));
  // Counts all planes, unlike the offer made by DescribeOutputMemory(). For an NV12 surface of
  // 1920x1088 the stride is 1920 and the size 2088960 + 1044480 = 3133440 bytes, where the offer
  // for that size would say 2088960.
  return pType->SetUINT32(MF_MT_SAMPLE_SIZE, ImageSize(subtype, width, height));
}

// Used in both directions: for the types a client sets and for those it asks back. Each side has
// its own object, so attributes that one side changes later do not change the other's. ppCopy is
// written last, after all attributes were copied.
HRESULT ZEVAsyncMFTBase::CopyMediaType(IMFMediaType** ppCopy, IMFMediaType* pSource) const noexcept {
  ComPtr<IMFMediaType> pCopy;
  MFT_RETURN_IF_FAILED(MFPlat().MFCreateMediaType(&pCopy),
                       L"AsyncMFTBase(%d)::CopyMediaType(): MFCreateMediaType() failed with HRESULT(0x%X)",
                       m_InstanceId);
  MFT_RETURN_IF_FAILED(pSource->CopyAllItems(pCopy.Get()));
  *ppCopy = pCopy.Detach();
  return S_OK;
}

// Compares the type with the registered inputs. Building the name for the trace may throw, which
// the try block of SetInputType() turns into an HRESULT.
HRESULT ZEVAsyncMFTBase::OnCheckInputType(IMFMediaType* pType) {
  const HRESULT hr = CheckMediaTypeAgainstList(m_pDescriptor->GetRegistration().inputTypes, pType);
  MFT_REFUSE_IF(FAILED(hr), hr, L"ZEVAsyncMFTBase(%d)::OnCheckInputType(): Invalid input format (Major/Minor): %s",
                m_InstanceId, GetMFGuidName(pType).c_str());
  return hr;
}

HRESULT ZEVAsyncMFTBase::OnCheckOutputType(IMFMediaType* pType) {
  const HRESULT hr = CheckMediaTypeAgainstList(m_pDescriptor->GetRegistration().outputTypes, pType);
  MFT_REFUSE_IF(FAILED(hr), hr, L"ZEVAsyncMFTBase(%d)::OnCheckOutputType(): Invalid output format (Major/Minor): %s",
                m_InstanceId, GetMFGuidName(pType).c_str());
  return hr;
}

// Works on the copy that StoreOutputType() has just made, so the client's own object keeps the
// attributes it came with.
HRESULT ZEVAsyncMFTBase::OnSetOutputType(IMFMediaType* pType) noexcept { return DescribeOutputSamples(pType); }

// Settles the arguments first, then the state, then the device, and looks at the type last.
// Nothing is stored before all of these have passed, and a call with MFT_SET_TYPE_TEST_ONLY that
// carries a type stops there.
HRESULT ZEVAsyncMFTBase::SetInputType(DWORD streamId, IMFMediaType* pType, DWORD flags) try {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"AsyncMFTBase(%d)::SetInputType(StreamID=%d): MFT is locked", m_InstanceId, streamId);
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(!IsValidInputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::SetInputType(StreamID=%d): MF_E_INVALIDSTREAMNUMBER", m_InstanceId, streamId);
  MFT_REFUSE_IF((flags & ~MFT_SET_TYPE_TEST_ONLY) != 0, E_INVALIDARG,
                L"AsyncMFTBase(%d)::SetInputType(StreamID=%d): E_INVALIDARG: flags==0x%X", m_InstanceId, streamId,
                flags);
  // Open requests mean that the client may already be sending samples of the old type. Subclasses
  // or settings that can cope with this set m_bAllowTypeChangeWhileProcessing.
  MFT_REFUSE_IF(!m_bAllowTypeChangeWhileProcessing && HasPendingInputRequests(),
                MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING,
                L"AsyncMFTBase(%d)::SetInputType(StreamID=%d): MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING",
                m_InstanceId, streamId);
  if (pType == nullptr) {
    // With no input type CheckInput() refuses samples. Area and rate go with it, as
    // GetOutputSize() and GetOutputFrameRate() would otherwise go on offering the old picture.
    m_pInputType = nullptr;
    m_InputArea = {};
    m_InputFrameRate = {};
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d)::SetInputType(StreamID=%d) - Input type cleared", m_InstanceId,
              streamId);
    return S_OK;
  }

  // Stays in force until the method returns, so the device that is checked here is the one the
  // hooks below work with.
  const D3DDeviceLocker locker(m_pDeviceManager.get());
  MFT_REFUSE_IF(!m_pDeviceManager->IsDeviceCorrect(), MF_E_UNSUPPORTED_D3D_TYPE,
                L"AsyncMFTBase(%d)::SetInputType(): MF_E_UNSUPPORTED_D3D_TYPE: incompatible D3D device", m_InstanceId);
  // A type that is already set is accepted without another copy, and OnSetInputType() is not run
  // again.
  if (IsSameType(m_pInputType.Get(), pType)) return S_OK;
  MFT_RETURN_IF_FAILED(OnCheckInputType(pType),
                       L"AsyncMFTBase(%d)::OnCheckInputType(StreamID=%d) - failed with HRESULT(0x%X)", m_InstanceId,
                       streamId);
  // The flags were narrowed to 0 or this one bit above, so a plain comparison is enough.
  return flags == MFT_SET_TYPE_TEST_ONLY ? S_OK : StoreInputType(pType);
} catch (...) {
  return HResultFromException();
}

HRESULT ZEVAsyncMFTBase::StoreInputType(IMFMediaType* pType) {
  MFTVideoArea area;
  // A type without a frame size is refused here, before any member has changed.
  MFT_RETURN_IF_FAILED(GetPictureArea(pType, area));
  // The output type was chosen for the old size, and must not shape the offers for the new one.
  if (area.width != m_InputArea.width || area.height != m_InputArea.height) {
    // Going from 1920x1080 to 1280x720 clears both, and GetOutputSize() then answers 1280x720. A
    // new type with the same width and height keeps the client's choice.
    m_OutputSize = {};
    m_OutputFrameRate = {};
  }
  m_InputArea = area;
  m_InputFrameRate = FrameRateOf(pType);

  MFT_RETURN_IF_FAILED(CopyMediaType(&m_pInputType, pType));
  if (const HRESULT hr = OnSetInputType(m_pInputType.Get()); FAILED(hr)) {
    // A type that the hook rejects must not look as if it were set: with the null, CheckInput()
    // refuses samples and GetInputCurrentType() reports that there is no type.
    m_pInputType = nullptr;
    return hr;
  }
  ZEV_TRACE(ZEV_TRACE_INFO,
            L"AsyncMFTBase(%d)::SetInputType(): Input type set to: %s (ofs..size@frame rate): (%d, %d)x(%d, %d)@%d/%d",
            m_InstanceId, GetMFGuidName(pType).c_str(), area.offsetX, area.width, area.offsetY, area.height,
            m_InputFrameRate.numerator, m_InputFrameRate.denominator);
  return S_OK;
}

// Goes through the same steps as SetInputType(), against the list of outputs. The lock is held
// throughout, including the hooks, so no sample is processed between the check and the change.
HRESULT ZEVAsyncMFTBase::SetOutputType(DWORD streamId, IMFMediaType* pType, DWORD flags) try {
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(!IsValidOutputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::SetOutputType(StreamID=%d): MF_E_INVALIDSTREAMNUMBER", m_InstanceId, streamId);
  MFT_REFUSE_IF((flags & ~MFT_SET_TYPE_TEST_ONLY) != 0, E_INVALIDARG,
                L"AsyncMFTBase(%d)::SetOutputType(StreamID=%d): E_INVALIDARG: flags==0x%X", m_InstanceId, streamId,
                flags);
  MFT_REFUSE_IF(
      !m_bAllowTypeChangeWhileProcessing && HasPendingInputRequests(),
      MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING,
      L"AsyncMFTBase(%d)::SetOutputType(StreamID=%d): MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING",
      m_InstanceId, streamId);
  if (pType == nullptr) {
    // Until a new output type is set, CheckInput() refuses samples, just as it does without an
    // input type.
    m_pOutputType = nullptr;
    ZEV_TRACE(ZEV_TRACE_DEBUG, L"AsyncMFTBase(%d)::SetOutputType(StreamID=%d, NULL) - output type cleared",
              m_InstanceId, streamId);
    return S_OK;
  }

  const D3DDeviceLocker locker(m_pDeviceManager.get());
  MFT_REFUSE_IF(!m_pDeviceManager->IsDeviceCorrect(), MF_E_UNSUPPORTED_D3D_TYPE,
                L"AsyncMFTBase(%d)::SetOutputType(): MF_E_UNSUPPORTED_D3D_TYPE: incompatible D3D device", m_InstanceId);
  // Compares with the stored type, to which OnSetOutputType() may have added attributes. A client
  // that sends its own shorter type once more therefore goes through the check and the store
  // again.
  if (IsSameType(m_pOutputType.Get(), pType)) return S_OK;
  MFT_RETURN_IF_FAILED(OnCheckOutputType(pType),
                       L"AsyncMFTBase(%d)::SetOutputType(StreamID=%d) - failed with HRESULT(0x%X)", m_InstanceId,
                       streamId);
  return flags == MFT_SET_TYPE_TEST_ONLY ? S_OK : StoreOutputType(pType);
} catch (...) {
  return HResultFromException();
}

HRESULT ZEVAsyncMFTBase::StoreOutputType(IMFMediaType* pType) {
  // An output type may come without a size. The zeros then make GetOutputSize() fall back on the
  // input, and the type is accepted.
  if (FAILED(GetFrameSize(pType, m_OutputSize))) m_OutputSize = {};
  m_OutputFrameRate = FrameRateOf(pType);

  MFT_RETURN_IF_FAILED(CopyMediaType(&m_pOutputType, pType));
  const HRESULT hr = OnSetOutputType(m_pOutputType.Get());
  // Cleared before the macro below returns, so a failed call leaves no half-described type behind.
  if (FAILED(hr)) m_pOutputType = nullptr;
  MFT_RETURN_IF_FAILED(hr, L"AsyncMFTBase(%d)::OnSetOutputType() - failed with HRESULT(0x%X)", m_InstanceId);

  // Traced as they will be used, with the input's values in place of those that the type did not
  // give.
  const ZEVSize size = GetOutputSize();
  const ZEVRate rate = GetOutputFrameRate();
  ZEV_TRACE(ZEV_TRACE_INFO, L"AsyncMFTBase(%d)::SetOutputType(): Output type set to: %s %dx%d@%d/%d", m_InstanceId,
            GetMFGuidName(pType).c_str(), size.width, size.height, rate.numerator, rate.denominator);
  return S_OK;
}

HRESULT ZEVAsyncMFTBase::GetInputCurrentType(DWORD streamId, IMFMediaType** ppType) {
  MFT_REFUSE_IF(IsMFTLocked(), MF_E_TRANSFORM_ASYNC_LOCKED,
                L"AsyncMFTBase(%d)::GetInputCurrentType(StreamID=%d): MFT is locked", m_InstanceId, streamId);
  MFT_REFUSE_IF(!IsValidInputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::GetInputCurrentType(StreamID=%d): MF_E_INVALIDSTREAMNUMBER", m_InstanceId,
                streamId);
  MFT_REFUSE_IF(ppType == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetInputCurrentType(StreamID=%d): E_POINTER",
                m_InstanceId, streamId);
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(m_pInputType == nullptr, MF_E_TRANSFORM_TYPE_NOT_SET,
                L"AsyncMFTBase(%d)::GetInputCurrentType(StreamID=%d): MF_E_TRANSFORM_TYPE_NOT_SET", m_InstanceId,
                streamId);
  // The client gets a copy and may change it freely; the stored type changes through
  // SetInputType() alone.
  return CopyMediaType(ppType, m_pInputType.Get());
}

// The copy shows the type as it was completed when it was set, with the frame size and stride of
// the real surfaces. A client can size its buffers from it.
HRESULT ZEVAsyncMFTBase::GetOutputCurrentType(DWORD streamId, IMFMediaType** ppType) {
  MFT_REFUSE_IF(!IsValidOutputStream(streamId), MF_E_INVALIDSTREAMNUMBER,
                L"AsyncMFTBase(%d)::GetOutputCurrentType(StreamID=%d): MF_E_INVALIDSTREAMNUMBER", m_InstanceId,
                streamId);
  MFT_REFUSE_IF(ppType == nullptr, E_POINTER, L"AsyncMFTBase(%d)::GetOutputCurrentType(StreamID=%d): E_POINTER",
                m_InstanceId, streamId);
  // Held over the test and the copy, so the type cannot be cleared by another thread in between.
  ZEVLock lock(&m_Lock);
  MFT_REFUSE_IF(m_pOutputType == nullptr, MF_E_TRANSFORM_TYPE_NOT_SET,
                L"AsyncMFTBase(%d)::GetOutputCurrentType(StreamID=%d): MF_E_TRANSFORM_TYPE_NOT_SET", m_InstanceId,
                streamId);
  return CopyMediaType(ppType, m_pOutputType.Get());
}

}  // namespace zev
