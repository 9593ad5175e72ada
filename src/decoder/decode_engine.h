// What the Direct3D 11 and the DXVA2 decode engine share: everything but the calls of the driver. An engine drives one
// hardware decoder for the decoder component, whose caller serialises all calls.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "base/sync.h"
#include "decoder/dxva/buffer_set.h"
#include "decoder/dxva/builder.h"
#include "decoder/picture_store.h"
#include "zev/component.h"
#include "zev/video_decoder.h"

namespace zev {

class ZEVDecodeEngine : private dxva::BufferLoader {
 public:
  struct Setup {
    ZEV_CODEC_ID codecId = ZEV_CODEC_UNKNOWN;
    ZEVSize size = {};
    ZEVSize allocatedSize = {};  // of the decode targets; raised to hold `size`
    int32_t poolSize = 0;
    ZEV_SURFACE_FORMAT format = ZEV_SURFACE_NV12;
  };

  virtual ~ZEVDecodeEngine() = default;

  virtual ZEV_MEMORY_TYPE GetMemoryType() const = 0;

  // The first three take effect when the driver's decoder is next created, the others at once.
  void SetInputMode(dxva::InputMode mode) { m_inputMode = mode; }
  void SetMVCType(ZEV_MVC_TYPE type) { m_mvcType = type; }
  void SetMPEG4Type(ZEV_MPEG4_TYPE type) { m_mpeg4Type = type; }
  void SetReorderMode(ZEV_REORDER_MODE mode) { m_reorderMode = mode; }
  void SetDPBSize(int32_t size) { m_dpbSize = size; }  // 0: the codec's
  void SetOutputDataCallback(ZEVOutputDataCallback* pCallback) { m_pOutputDataCallback = pCallback; }
  void SetExcessHeaderElimination(bool needed) { m_excessHeaderElimination = needed; }
  void SetAuxiliaryInterface(ZEVInterface* pInterface) { m_pAuxiliaryInterface = pInterface; }  // only kept alive
  bool GetExcessHeaderElimination() const { return m_excessHeaderElimination; }

  // The driver has no stereo profile, so only the base view is decoded.
  bool IsMVCFallback() const { return m_mvcFallback; }

  // After a failure of either the engine is released.
  ZEV_RESULT InitDecoder(const Setup& setup);
  ZEV_RESULT ReinitDecoder(ZEVSize size);

  // Surfaces that were handed out stay valid. A derived engine's members may simply be destroyed without it.
  void ReleaseDecoder();
  bool IsInitialized() const { return m_pictures.has_value(); }

  // Whether the next picture is sure of a surface.
  bool HasFreeSurface() const;

  // One picture takes these steps, in this order. Once SetRenderingParameters has found it a surface, it must end
  // in AbandonPicture unless UpdatePictureRecord succeeds.
  ZEV_RESULT PrepareParsedData(ByteSpan input);
  bool ShouldSkipFrame() const { return m_mvcFallback && m_target.picture.viewId != 0; }
  bool LeavesOutPicture() const { return m_target.picture.leftOut; }
  void HidePicture() { m_target.picture.hidden = true; }  // before SetRenderingParameters
  bool ShowsPicture() const { return !m_target.picture.hidden; }
  ZEV_RESULT SetRenderingParameters();
  ZEV_RESULT PrepareDecodeBuffers(ByteSpan input);
  ZEV_RESULT BeginDecodeFrame();
  virtual ZEV_RESULT DecodeFrame() = 0;
  virtual ZEV_RESULT EndDecodeFrame() = 0;
  ZEV_RESULT UpdatePictureRecord(ZEVData* pRecord, bool attachBuffers);
  void AbandonPicture();

  // The second field of the picture that was submitted last will not come: the first goes too. Answers whether there
  // was such a first field.
  bool AbandonFirstField();

  // Whether that picture goes into the surface of the field before it; valid until BeginDecodeFrame.
  bool ContinuesPicture() const { return m_pTargetSurface != nullptr; }
  bool AwaitsSecondField() const { return m_target.picture.IsField() && !m_target.picture.secondField; }

  // The next picture in display order, if one may leave.
  std::optional<DecodedPicture> TakeNextReadyPicture(bool draining);
  bool HasReadyPicture() const { return m_pictures && m_pictures->HasReady(); }

  // A surface of its own with the visible pixels of one of this engine's.
  ZEV_RESULT CopySurface(ZEVSurface* pSource, ZEVSurface** ppCopy);

  // Zeroes the rows of one decode target, on an engine whose targets the host can write to.
  virtual ZEV_RESULT ClearSurface(size_t /*index*/) { return ZEV_OK; }

  // ZEV_FAIL when the driver reports an error in the last picture.
  ZEV_RESULT GetDecoderStatus();

  void Drain();
  virtual void Flush();

 protected:
  // The report of the driver's status function. Each codec has its own layout.
  struct DecoderStatus {
    int32_t pictureOrderCount = 0;
    uint8_t error = 0;
  };

  static constexpr UINT kStatusFunction = 7;
  static constexpr int32_t kHeightAlignment = 32;  // a macroblock row of each field

  ZEVDecodeEngine(ZEVContextEx* pContext, const wchar_t* pTraceScope);

  // Create the driver's decoder for m_setup; the second keeps the decode targets unless they have to grow.
  virtual ZEV_RESULT CreateDecoderAndPool() = 0;
  virtual ZEV_RESULT RecreateDecoder(bool growPool) = 0;
  virtual void ReleaseDriverObjects() = 0;

  virtual bool LoadCompressedBufferFromMemory(ByteSpan bytes, dxva::BufferType type) = 0;
  virtual ZEV_RESULT CreateTargetSurface(size_t index, ZEVSurface** ppSurface) = 0;
  virtual ZEV_RESULT BeginFrame(void* pNativeTarget) = 0;
  virtual ZEV_RESULT CopyRegion(void* pNativeSource, const ZEVRect& region, ZEVSurface** ppCopy) = 0;
  virtual void QueryStatus(std::span<uint8_t> report) = 0;
  virtual DecoderStatus ReadStatus();

  // Steps that are the same on both engines but for the name under which they trace.
  static bool CopyToDriverBuffer(ByteSpan bytes, void* pBuffer, UINT bufferSize);
  ZEV_RESULT CheckOutputFormat() const;
  ZEV_RESULT WrapTarget(void* pNativeTarget, ZEVSurface** ppSurface);
  HRESULT CallUntilIdle(const wchar_t* pCallName, const std::function<HRESULT()>& beginFrame);
  void Pause(uint32_t milliseconds) { m_neverSignalled.WaitOrTimeout(milliseconds); }
  void RestartKeys() { m_history = {}; }

  // The loaded buffers as the API's descriptors, whose first field is the buffer type. Answers their number.
  template <typename Descriptor, typename Type>
  UINT Describe(std::array<Descriptor, dxva::BufferSet::kMaxBuffers>& descriptors, Type Descriptor::*type) const {
    UINT count = 0;
    for (const dxva::BufferSet::Descriptor& buffer : m_buffers.Descriptors()) {
      descriptors[count].*type = static_cast<Type>(buffer.type);
      descriptors[count++].DataSize = buffer.size;
    }
    return count;
  }

  const wchar_t* const kTraceScope;
  const ZEVContextExPtr m_pContext;
  ZEVOutputDataCallbackPtr m_pOutputDataCallback;
  Setup m_setup;
  ZEV_MVC_TYPE m_mvcType = ZEV_MVC_AUTO;
  ZEV_MPEG4_TYPE m_mpeg4Type = ZEV_MPEG4_MICROSOFT;
  int32_t m_decodedCount = 0;

  // What the engine learnt from the driver when it created its decoder.
  bool m_mvcFallback = false;
  bool m_publishedProfile = false;
  bool m_decoderSpecificH264 = false;

 private:
  bool Load(dxva::BufferType type, ByteSpan bytes) override;

  ZEV_RESULT SetSize(ZEVSize size);
  ZEV_RESULT Reserve(ZEVSize size);
  ZEV_RESULT MakeRoomFor(const ZEVRect& crop);
  void StartStream();
  int32_t MaxReferenceSurfaces() const;
  void HoldReferences();
  void SubmitStandIn(ByteSpan input);
  ZEV_RESULT DecodeStandIn(ByteSpan input, int32_t index, ZEVSurface* pSurface);
  int32_t DPBSize() const { return m_dpbSize > 0 ? m_dpbSize : DPBSizeOfCodec(m_setup.codecId); }
  ZEV_RESULT Process(ZEVData* pRecord, ZEVPropertyStorage* pProperties);

  dxva::InputMode m_inputMode = dxva::InputMode::ParsedRecords;
  ZEV_REORDER_MODE m_reorderMode = ZEV_REORDER_REGULAR;
  int32_t m_dpbSize = 0;
  bool m_excessHeaderElimination = false;
  ZEVInterfacePtr m_pAuxiliaryInterface;
  ZEVEvent m_neverSignalled;

  std::optional<PictureStore> m_pictures;
  std::unique_ptr<dxva::Builder> m_builder;
  dxva::PictureHistory m_history;

  // The picture that is being submitted.
  dxva::Target m_target;
  dxva::BufferSet m_buffers;
  ZEVSurfacePtr m_pTargetSurface;
  int32_t m_decodedBefore = 0;

  // Kept while the builder names it: a surface that the caller's allocator gave may have no other owner.
  ZEVSurfacePtr m_pStandIn;
  int32_t m_standInIndex = -1;
};

}  // namespace zev
