/*
 * Finds out from the driver how large a picture it decodes in hardware for the codec, and hands
 * out input and output capability objects built on that answer. InitCaps asks through whichever
 * device the context has and leaves the result in m_accelerationType and m_maxSize. GetInputCaps
 * and GetOutputCaps ask nothing themselves, so they fail until InitCaps has found support.
 */
#include "base/check.h"
#include "decoder/d3d11/decode_engine_dx11.h"
#include "decoder/decoder.h"
#include "decoder/dxva2/decode_engine_dxva2.h"
#include "decoder/io_caps.h"

namespace zev {
namespace {

// Tried from the front, and the first size the driver takes becomes the maximum, so a larger size
// must stay ahead of a smaller one. A driver that refuses everything down to 1440x1080 but takes
// 1280x720 is reported as 1280x720.
constexpr ZEVSize kSizeLadder[] = {{7680, 4320}, {5120, 3200}, {5120, 2160}, {3996, 2160}, {3840, 2160},
                                   {1920, 1080}, {1440, 1080}, {1280, 720},  {1024, 768},  {1024, 720},
                                   {800, 600},   {640, 480},   {320, 200}};

class DecoderIOCapsBase : public ZEVIOCapsImpl {
 protected:
  DecoderIOCapsBase(ZEVComponent* pDecoder, ZEVSize maxSize) : m_pDecoder(pDecoder) {
    SetResolution({32, 32}, maxSize);
    SetVerticalAlignment(32);
    SetInterlacedSupported(true);
  }

 private:
  ZEVComponentPtr m_pDecoder;
};

class DecoderInputCapsImpl final : public DecoderIOCapsBase {
 public:
  // The codec makes no difference to the input, but HandOutCaps constructs both classes with the
  // same arguments.
  DecoderInputCapsImpl(ZEVComponent* pDecoder, ZEV_CODEC_ID /*codecId*/, ZEVSize maxSize)
      : DecoderIOCapsBase(pDecoder, maxSize) {
    PopulateMemoryTypes({ZEV_MEMORY_HOST}, true);
  }
};

class DecoderOutputCapsImpl final : public DecoderIOCapsBase {
 public:
  DecoderOutputCapsImpl(ZEVComponent* pDecoder, ZEV_CODEC_ID codecId, ZEVSize maxSize)
      : DecoderIOCapsBase(pDecoder, maxSize) {
    if (codecId == ZEV_CODEC_MJPEG) PopulateSurfaceFormats({ZEV_SURFACE_YUY2}, false);
    // Not an alternative to the DX9 block: a context with both devices runs both, DX11 first.
    if (pDecoder->GetContext()->GetDX11(ZEV_DX11_0) != nullptr) {
      PopulateSurfaceFormats({ZEV_SURFACE_NV12}, true);
      PopulateSurfaceFormats({ZEV_SURFACE_BGRA, ZEV_SURFACE_RGBA}, false);
      PopulateMemoryTypes({ZEV_MEMORY_DX11}, true);
    }
    if (pDecoder->GetContext()->GetDX9(ZEV_DX9) != nullptr) {
      PopulateSurfaceFormats({ZEV_SURFACE_NV12}, true);
      PopulateSurfaceFormats({ZEV_SURFACE_BGRA}, false);
      PopulateMemoryTypes({ZEV_MEMORY_DX9}, true);
    }
  }
};

// With both devices DXVA2 answers.
std::unique_ptr<ZEVDecodeEngineCaps> CreateEngineCaps(ZEVContext* pContext) {
  if (auto* pDevice = pContext->GetDX9(ZEV_DX9)) return std::make_unique<ZEVDecodeEngineCapsDXVA2>(pDevice);
  if (auto* pDevice = pContext->GetDX11(ZEV_DX11_0)) return std::make_unique<ZEVDecodeEngineCapsDX11>(pDevice);
  return nullptr;
}

}  // namespace

ZEV_RESULT ZEVDecoderKOBImpl::InitCaps() try {
  if (m_pContext == nullptr) return ZEV_INVALID_ARG;
  const std::unique_ptr<ZEVDecodeEngineCaps> engineCaps = CreateEngineCaps(m_pContext);
  if (engineCaps == nullptr) return ZEV_FAIL;

  // Keeps only the latest query's answer, so an error at one size is forgotten when the next is
  // asked.
  ZEV_RESULT result = ZEV_OK;
  const auto supports = [&](ZEV_CODEC_ID codecId, ZEVSize size) {
    // Preset, so that a query that fails without writing it counts as no support.
    ZEV_ACCELERATION_TYPE support = ZEV_ACCEL_NOT_SUPPORTED;
    result = engineCaps->QuerySupport(codecId, size, ZEV_SURFACE_NV12, support);
    return support == ZEV_ACCEL_HARDWARE;
  };

  // A driver that takes this size does not look at sizes at all. Its MJPEG support then tells the two generations of
  // the decode block apart.
  if (supports(m_codecId, {65535, 65535})) {
    m_maxSize = supports(ZEV_CODEC_MJPEG, {1920, 1080}) ? ZEVSize{4096, 4096} : ZEVSize{2048, 2048};
    m_accelerationType = ZEV_ACCEL_HARDWARE;
    // The MJPEG query may have left its own failure in result, which says nothing about this
    // codec.
    return ZEV_OK;
  }
  // Clears what an earlier call found. m_maxSize is left alone, since HandOutCaps does not get as
  // far as reading it without support.
  m_accelerationType = ZEV_ACCEL_NOT_SUPPORTED;
  for (const ZEVSize size : kSizeLadder) {
    if (!supports(m_codecId, size)) continue;
    m_maxSize = size;
    m_accelerationType = ZEV_ACCEL_HARDWARE;
    break;
  }
  return result;
} catch (...) {
  return ZEVResultFromException();
}

// On failure the caller's pointer is null, unless ppCaps itself was. On success Detach gives the
// reference to the caller, who has to release it.
template <typename Caps>
ZEV_RESULT ZEVDecoderKOBImpl::HandOutCaps(ZEVIOCaps** ppCaps) noexcept try {
  if (ppCaps == nullptr) return ZEV_INVALID_ARG;
  *ppCaps = nullptr;
  if (m_accelerationType == ZEV_ACCEL_NOT_SUPPORTED) return ZEV_FAIL;
  *ppCaps = ZEVMakeObject<Caps>(this, m_codecId, m_maxSize).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDecoderKOBImpl::GetInputCaps(ZEVIOCaps** ppCaps) { return HandOutCaps<DecoderInputCapsImpl>(ppCaps); }

ZEV_RESULT ZEVDecoderKOBImpl::GetOutputCaps(ZEVIOCaps** ppCaps) { return HandOutCaps<DecoderOutputCapsImpl>(ppCaps); }

}  // namespace zev
