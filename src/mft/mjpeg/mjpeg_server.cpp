/*
 * Describes the decoder to Media Foundation and creates it on request. The descriptor passes
 * names, class id and types to its base class, then adds attributes that announce Direct3D support
 * and merit. The factory registers the server and hands out a transform only once the hardware
 * probe has succeeded.
 */
#include "mft/mjpeg/mjpeg_server.h"

#include "mft/com_check.h"
#include "mft/mjpeg/mjpeg_mft.h"
#include "settings.h"

namespace zev {
namespace {

constexpr UINT32 kMerit = 8;

// Built on first use, as the descriptor may be built before this file's globals are.
ZEVMFTDescriptor::Registration MjpegRegistration() {
  // Both arrays are static, so they outlive the call and the returned registration can refer to
  // them.
  static const MFT_REGISTER_TYPE_INFO kInputTypes[] = {{MFMediaType_Video, MFVideoFormat_MJPG}};
  static const MFT_REGISTER_TYPE_INFO kOutputTypes[] = {{MFMediaType_Video, MFVideoFormat_YUY2},
                                                        {MFMediaType_Video, MFVideoFormat_NV12}};
  return {.name = L"QOR MFT MJPEG Decoder",
          .friendlyName = L"QOR hardware-accelerated MJPEG decoder",
          .clsid = kTransformClassId,
          .category = MFT_CATEGORY_VIDEO_DECODER,
          .flags = MFT_ENUM_FLAG_HARDWARE,
          .inputTypes = kInputTypes,
          .outputTypes = kOutputTypes};
}

}  // namespace

ZEVMjpegDecoderMFTDescriptor::ZEVMjpegDecoderMFTDescriptor() noexcept : ZEVMFTDescriptor(MjpegRegistration()) {
  ComPtr<IMFAttributes> pAttributes;
  // The constructor cannot report a failure; without the attribute store the descriptor merely
  // goes without these three values.
  if (FAILED(GetAttributes(&pAttributes))) return;
  pAttributes->SetUINT32(MF_SA_D3D_AWARE, TRUE);
  pAttributes->SetUINT32(MF_SA_D3D11_AWARE, TRUE);
  pAttributes->SetUINT32(MFT_CODEC_MERIT_Attribute, kMerit);
}

HRESULT MJpegClassFactory::RegisterServer(HMODULE module) noexcept {
  // If the base class fails to register the server, the machine-wide setting below is left
  // untouched.
  MFT_RETURN_IF_FAILED(ZEVMFTClassFactory::RegisterServer(module));
  return WriteRegistryDword(L"SOFTWARE\\Microsoft\\Windows Media Foundation\\HardwareMFT", L"EnableDecoders", 1);
}

ComPtr<ZEVAsyncMFT> MJpegClassFactory::CreateTransform() {
  const ComPtr<MJpegMft> pTransform = MakeComObject<MJpegMft>(m_pDescriptor);
  // The probe runs for each transform created, so the answer follows the current hardware. On
  // failure the local pointer releases the transform and the caller gets null.
  return pTransform->ProbeHardware() ? pTransform : nullptr;
}

}  // namespace zev
