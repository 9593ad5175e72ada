// Clients read frames through Media Foundation's buffers, so the emulator must have every method that those call.
#include <d3d9.h>
#include <dshow.h>
#include <dxva2api.h>
#include <evr.h>
#include <mfapi.h>
#include <mfidl.h>

#include "emulator_test.h"

namespace zev::emulator {
namespace {

class MediaFoundation : public EmulatorTest {
 protected:
  // COM is started before Media Foundation, and the destructor ends them in reverse. The buffers,
  // managers and samples are locals of the test bodies, so they are released before that.
  MediaFoundation() {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_OK, MFStartup(MF_VERSION));
  }

  ~MediaFoundation() override {
    MFShutdown();
    CoUninitialize();
  }

  // For a 16 x 8 NV12 surface painted with 10.
  static void ExpectReadBack(const ComPtr<IMFMediaBuffer>& buffer) {
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(S_OK, buffer->Lock(&data, &size, nullptr));
    // Lock gives the rows without padding: 8 rows of luma and 4 of interleaved chroma, 16 bytes
    // each, so 192 bytes. Byte 127 is the last of the luma.
    EXPECT_EQ(16U * 12, size);
    EXPECT_EQ(10, data[16 * 8 - 1]);
    EXPECT_EQ(S_OK, buffer->Unlock());

    ComPtr<IMF2DBuffer> rows;
    ASSERT_EQ(S_OK, buffer.As(&rows));
    LONG pitch = 0;
    ASSERT_EQ(S_OK, rows->Lock2D(&data, &pitch));
    // Lock2D gives the rows at the surface's own pitch. Row 7 is the last of the luma; rows 8 to
    // 11 are chroma, which Paint gave the next value, 11.
    EXPECT_EQ(10, data[7 * pitch + 15]);
    EXPECT_EQ(11, data[11 * pitch + 15]);
    EXPECT_EQ(S_OK, rows->Unlock2D());
  }
};

TEST_F(MediaFoundation, ReadsATextureSliceBackAndLendsOutItsDevice) {
  const auto texture = MakeTexture({.Width = 16, .Height = 8, .ArraySize = 2, .Format = DXGI_FORMAT_NV12});
  // Only slice 1 is painted, and the buffer is made for subresource 1, so a read of slice 0 would
  // not find the 10.
  Paint(texture.Get(), 10, 1);
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(S_OK, MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), texture.Get(), 1, FALSE, &buffer));
  ExpectReadBack(buffer);

  UINT token = 0;
  ComPtr<IMFDXGIDeviceManager> manager;
  ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, &manager));
  // The manager takes a device only with the token from its creation, and has no handle to open
  // before it has a device.
  ASSERT_EQ(S_OK, manager->ResetDevice(m_pDevice.Get(), token));
  HANDLE handle = nullptr;
  ASSERT_EQ(S_OK, manager->OpenDeviceHandle(&handle));
  ComPtr<ID3D11Device> device;
  EXPECT_EQ(S_OK, manager->LockDevice(handle, __uuidof(ID3D11Device), &device, TRUE));
  EXPECT_EQ(m_pDevice.Get(), device.Get());
  EXPECT_EQ(S_OK, manager->UnlockDevice(handle, TRUE));
  EXPECT_EQ(S_OK, manager->CloseDeviceHandle(handle));
}

TEST_F(MediaFoundation, ReadsASurfaceBack) {
  ComPtr<IDirect3DSurface9> surface;
  // The device is a temporary that goes at the end of this statement, so the surface must keep it
  // alive for the rest of the test.
  ASSERT_EQ(S_OK, test::MakeD3D9ExDevice()->CreateOffscreenPlainSurface(16, 8, kD3D9Nv12, D3DPOOL_DEFAULT, &surface,
                                                                        nullptr));
  Paint(surface.Get(), 10);
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(S_OK, MFCreateDXSurfaceBuffer(__uuidof(IDirect3DSurface9), surface.Get(), FALSE, &buffer));
  ExpectReadBack(buffer);

  // evr.dll loads only if the stand-ins export all that it imports.
  ComPtr<IMFSample> sample;
  EXPECT_EQ(S_OK, MFCreateVideoSampleFromSurface(surface.Get(), &sample));
}

TEST_F(MediaFoundation, TheRendererLendsADeviceManager) {
  constexpr GUID kRenderer = {0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};
  // Declared before the renderer, so that it is in place when CoCreateInstance runs and goes only
  // after the pointers below are released.
  const ScopedVideoRenderer scopedRenderer;
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(kRenderer, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IBaseFilter), &renderer));
  ComPtr<IMFGetService> services;
  ASSERT_EQ(S_OK, renderer.As(&services));
  ComPtr<IDirect3DDeviceManager9> manager;
  ASSERT_EQ(S_OK, services->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9), &manager));
  HANDLE handle = nullptr;
  ASSERT_EQ(S_OK, manager->OpenDeviceHandle(&handle));
  ComPtr<IDirectXVideoAccelerationService> service;
  EXPECT_EQ(S_OK, manager->GetVideoService(handle, __uuidof(IDirectXVideoAccelerationService), &service));
  EXPECT_EQ(S_OK, manager->CloseDeviceHandle(handle));
}

}  // namespace
}  // namespace zev::emulator
