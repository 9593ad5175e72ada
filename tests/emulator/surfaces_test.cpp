// The emulator is the only witness of what a driver sees, so these make sure that it does object.
#include <d3d9.h>
#include <dxva2api.h>

#include <thread>

#include "emulator_test.h"

namespace zev::emulator {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The luma plane has 8 rows of 16 bytes and the interleaved chroma plane 4 rows of 16 bytes, so
// one x range in bytes fits both planes while the row counts differ.
constexpr D3D11_TEXTURE2D_DESC kNv12 = {.Width = 16, .Height = 8, .Format = DXGI_FORMAT_NV12};

D3D11_TEXTURE2D_DESC Staging() {
  D3D11_TEXTURE2D_DESC description = kNv12;
  description.Usage = D3D11_USAGE_STAGING;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  return description;
}

class Surfaces : public EmulatorTest {
 protected:
  // Writes always go to subresource 0 of the target at row 0; only x can shift. The slice picks
  // the source subresource, and a null box takes the whole of it.
  void Copy(ID3D11Resource* to, ID3D11Resource* from, UINT x = 0, const D3D11_BOX* box = nullptr, UINT slice = 0) {
    m_pContext->CopySubresourceRegion(to, 0, x, 0, 0, from, slice, box);
  }

  // Only the result is kept and the pointer is dropped. A successful call leaves the resource
  // mapped, so the caller has to unmap it.
  HRESULT Map(ID3D11Resource* resource, D3D11_MAP type = D3D11_MAP_READ) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    return m_pContext->Map(resource, 0, type, 0, &mapped);
  }
};

TEST_F(Surfaces, ACopyTakesItsSliceAndRegionInEveryPlane) {
  D3D11_TEXTURE2D_DESC description = kNv12;
  description.ArraySize = 3;
  const auto array = MakeTexture(description);
  const auto target = MakeTexture(kNv12);
  Paint(array.Get(), 10, 2);

  // Right and bottom are exclusive, so this is 4 pixels by 2 rows. The edges are even because NV12
  // shares each chroma pair among 2 by 2 pixels.
  const D3D11_BOX box = {0, 0, 0, 4, 2, 1};
  Copy(target.Get(), array.Get(), 6, &box, 2);

  for (size_t plane = 0; plane < 2; ++plane) {
    // Four rows are all the chroma plane has, so the luma plane is checked only that far too.
    for (size_t y = 0; y < 4; ++y) {
      for (size_t x = 0; x < 16; ++x) {
        // Four pixels placed at 6 fill bytes 6 to 9 in both planes, since a chroma pair is two
        // bytes for two pixels. The two luma rows have one chroma row, hence 2 - plane.
        const bool inside = x >= 6 && x < 10 && y < 2 - plane;
        EXPECT_EQ(inside ? 10 + plane : kUnwrittenByte, ByteAt(target.Get(), plane, x, y)) << plane << x << y;
      }
    }
  }
}

TEST_F(Surfaces, BadCopiesAndMapsAreReportedAndChangeNothing) {
  const auto source = MakeTexture(kNv12);
  const auto target = MakeTexture(Staging());
  Paint(source.Get(), 10);

  // The whole source is 16 wide, so at x = 2 it would end at 18.
  Copy(target.Get(), source.Get(), 2);
  EXPECT_THAT(TakeMisuse(), Says("out of bounds"));
  // In 32 bits this offset plus 16 wraps round to 12, which would pass a plain comparison with the
  // width.
  Copy(target.Get(), source.Get(), UINT_MAX - 3);
  EXPECT_THAT(TakeMisuse(), Says("out of bounds"));
  Copy(target.Get(), source.Get(), 0, nullptr, 1);
  EXPECT_THAT(TakeMisuse(), Says("no such subresource"));
  // The size matches the target's, which leaves the format as the only reason to refuse.
  Copy(target.Get(), MakeTexture({.Width = 16, .Height = 8, .Format = DXGI_FORMAT_R8_UNORM}).Get());
  EXPECT_THAT(TakeMisuse(), Says("formats"));

  ComPtr<ID3D11DeviceContext> otherContext;
  // The temporary device pointer is gone after this statement, so only the context's reference can
  // account for the second live device.
  test::MakeD3D11Device()->GetImmediateContext(&otherContext);
  EXPECT_EQ(2, LiveObjectCount("ID3D11Device")) << "a context keeps its device";
  otherContext->Unmap(target.Get(), 0);
  EXPECT_THAT(TakeMisuse(), Says("another device"));

  EXPECT_EQ(E_INVALIDARG, Map(source.Get()));
  EXPECT_THAT(TakeMisuse(), Says("does not allow"));
  EXPECT_EQ(E_INVALIDARG, Map(target.Get(), D3D11_MAP_WRITE));
  EXPECT_THAT(TakeMisuse(), Says("does not allow"));
  // The map stays open on purpose, so that the copy meets a locked target.
  ASSERT_EQ(S_OK, Map(target.Get()));
  Copy(target.Get(), source.Get());
  EXPECT_THAT(TakeMisuse(), Says("locked"));
  m_pContext->Unmap(target.Get(), 0);
  // The first call has ended the map, so this one has nothing left to end.
  m_pContext->Unmap(target.Get(), 0);
  EXPECT_THAT(TakeMisuse(), Says("not locked"));
  // Column 2 lies inside the region of each refused copy that starts at 0 or 2, so a single one
  // going through would show here.
  EXPECT_EQ(kUnwrittenByte, ByteAt(target.Get(), 0, 2, 0));

  // The temporary texture is released at the end of the statement while still mapped, which brings
  // the report.
  ASSERT_EQ(S_OK, Map(MakeTexture(Staging()).Get()));
  EXPECT_THAT(TakeMisuse(), Says("still locked"));
}

TEST_F(Surfaces, ADeadObjectIsReportedThroughEachOfItsInterfaces) {
  auto texture = MakeTexture(kNv12);
  ComPtr<IDXGIResource> resource;
  ASSERT_EQ(S_OK, texture.As(&resource));
  EXPECT_THAT(LiveObjects(), ::testing::Contains(Pair("ID3D11Texture2D", 1)));
  // Raw pointers hold no reference, so they outlive the object once both smart pointers are reset.
  // Both must go, because either interface keeps the one texture alive.
  ID3D11Texture2D* deadTexture = texture.Get();
  IDXGIResource* deadResource = resource.Get();
  texture.Reset();
  resource.Reset();
  EXPECT_EQ(0, LiveObjectCount("ID3D11Texture2D"));

  deadTexture->Release();
  EXPECT_THAT(TakeMisuse(), Says("ID3D11Texture2D::Release: called on an object after its last release"));
  HANDLE handle = nullptr;
  // The other interface has entry points of its own, and the report has to name the interface that
  // was called.
  EXPECT_EQ(E_INVALIDARG, deadResource->GetSharedHandle(&handle));
  EXPECT_THAT(TakeMisuse(), Says("IDXGIResource::GetSharedHandle"));
}

TEST_F(Surfaces, AMissingMethodStopsTheProcessAndNamesItself) {
  // The death test runs the call in a child process and matches the text against its error output,
  // so the remaining tests go on.
  EXPECT_DEATH(m_pContext->Draw(3, 0), "ID3D11DeviceContext::Draw is not implemented");
}

TEST_F(Surfaces, ASharedHandleShowsOneStorageUnderItsOwnFormatOnly) {
  const auto device9 = test::MakeD3D9ExDevice();
  ComPtr<IDirect3DSurface9> surface;
  HANDLE handle = nullptr;
  ASSERT_EQ(S_OK,
            device9->CreateOffscreenPlainSurfaceEx(16, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface, &handle, 0));
  // Truncating to 32 bits and widening again must give the same handle.
  EXPECT_EQ(handle, ULongToHandle(HandleToULong(handle)));

  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(S_OK, m_pDevice->OpenSharedResource(handle, __uuidof(ID3D11Texture2D), &texture));
  D3D11_TEXTURE2D_DESC description = {};
  texture->GetDesc(&description);
  EXPECT_EQ(DXGI_FORMAT_B8G8R8X8_UNORM, description.Format);
  Paint(texture.Get(), 10);
  D3DLOCKED_RECT locked = {};
  ASSERT_EQ(S_OK, surface->LockRect(&locked, nullptr, 0));
  // The pitch is larger than the 64 bytes of a row, so code that steps by width instead of pitch
  // reads wrong bytes.
  EXPECT_GT(locked.Pitch, 16 * 4);
  // The last pixel, row 7 and column 15, was painted through Direct3D 11 and is read through
  // Direct3D 9, which proves the storage is one.
  EXPECT_EQ(10, static_cast<uint8_t*>(locked.pBits)[7 * locked.Pitch + 15 * 4]);
  // The copy's target is to be an ordinary texture, not another shared one. The copy is then
  // refused because the lock taken on the Direct3D 9 side counts here too.
  description.MiscFlags = 0;
  Copy(MakeTexture(description).Get(), texture.Get());
  EXPECT_THAT(TakeMisuse(), Says("locked"));
  EXPECT_EQ(S_OK, surface->UnlockRect());

  ComPtr<IDirect3DTexture9> asBgra;
  // A handle that is not null on entry asks to open existing storage. The pixel size is equal, but
  // the alpha format differs from the one it was created with.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device9->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &asBgra, &handle));

  // Both APIs hold a reference to the storage, so the handle goes stale only after both let go.
  surface.Reset();
  texture.Reset();
  EXPECT_EQ(E_INVALIDARG, m_pDevice->OpenSharedResource(handle, __uuidof(ID3D11Texture2D), &texture));
  ComPtr<IDirect3DDevice9Ex> extended;
  EXPECT_EQ(E_NOINTERFACE, test::MakeD3D9Device().As(&extended));
}

TEST_F(Surfaces, ADeferredCopyLandsWithItsQueryAndNeverOnARemovedDevice) {
  const auto source = MakeTexture(kNv12);
  const auto target = MakeTexture(Staging());
  const D3D11_QUERY_DESC event = {D3D11_QUERY_EVENT, 0};
  ComPtr<ID3D11Query> query;
  ASSERT_EQ(S_OK, m_pDevice->CreateQuery(&event, &query));
  DeferCompletion(1);

  Paint(source.Get(), 10);
  Copy(target.Get(), source.Get());
  m_pContext->End(query.Get());
  // With a deferral of 1, the first poll finds the query pending and the copy not landed; the
  // second poll completes both.
  EXPECT_EQ(S_FALSE, m_pContext->GetData(query.Get(), nullptr, 0, 0));
  EXPECT_EQ(kUnwrittenByte, ByteAt(target.Get(), 0, 0, 0));
  EXPECT_EQ(S_OK, m_pContext->GetData(query.Get(), nullptr, 0, 0));
  EXPECT_EQ(10, ByteAt(target.Get(), 0, 0, 0));

  // The new value 20 tells the second copy from the first: the target must still read 10 after the
  // removal, even with a flush.
  Paint(source.Get(), 20);
  Copy(target.Get(), source.Get());
  RemoveAllDevices();
  m_pContext->Flush();
  EXPECT_EQ(10, ByteAt(target.Get(), 0, 0, 0));
  EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, m_pContext->GetData(query.Get(), nullptr, 0, 0));
  EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, Map(target.Get()));
  // Removal hits the devices that exist at the time, not one made afterwards.
  EXPECT_EQ(S_OK, test::MakeD3D11Device()->GetDeviceRemovedReason());
}

TEST_F(Surfaces, OnlyTheOrderedCallsFail) {
  FailCall("CheckFormatSupport", E_ABORT, 2, 2);
  FailCall("Support");  // only whole names match
  std::vector<HRESULT> results;
  for (int i = 0; i < 4; ++i) {
    UINT support = 0;
    results.push_back(m_pDevice->CheckFormatSupport(DXGI_FORMAT_NV12, &support));
    // Calls of other names in between must not count towards the order, or the failures would not
    // fall on the second and third query.
    MakeTexture(kNv12);
  }
  EXPECT_THAT(results, ElementsAre(S_OK, E_ABORT, E_ABORT, S_OK));
  EXPECT_EQ(4, CallCount("ID3D11Device::CheckFormatSupport"));
  EXPECT_TRUE(RecordedCalls().empty());

  FailCall(kAnyCall);
  // Flush returns no result that could fail, so the failure shows on the QueryInterface behind As.
  m_pContext->Flush();
  ComPtr<ID3D11VideoDevice> video;
  EXPECT_EQ(E_FAIL, m_pDevice.As(&video));
  EXPECT_EQ("QueryInterface(ID3D11VideoDevice)", FailedCalls().back());
}

TEST_F(Surfaces, TheDeviceManagerLocksOutOtherThreadsAndAgesHandlesAtAReset) {
  UINT token = 0;
  ComPtr<IDirect3DDeviceManager9> manager;
  ASSERT_EQ(S_OK, DXVA2CreateDirect3DDeviceManager9(&token, &manager));
  ASSERT_EQ(S_OK, manager->ResetDevice(test::MakeD3D9ExDevice().Get(), token));
  HANDLE handle = nullptr;
  ASSERT_EQ(S_OK, manager->OpenDeviceHandle(&handle));
  // The device pointer is dropped on return, but the lock remains held until UnlockDevice.
  const auto lock = [&](BOOL block) {
    ComPtr<IDirect3DDevice9> device;
    return manager->LockDevice(handle, &device, block);
  };

  ASSERT_EQ(S_OK, lock(TRUE));
  std::thread([&] { EXPECT_EQ(DXVA2_E_VIDEO_DEVICE_LOCKED, lock(FALSE)); }).join();
  // Whether this thread starts waiting early or late, it gets the same answer: the main thread
  // holds the lock until after the reset, and by then the handle belongs to the old device.
  std::thread waiter([&] { EXPECT_EQ(DXVA2_E_NEW_VIDEO_DEVICE, lock(TRUE)); });
  EXPECT_EQ(S_OK, manager->ResetDevice(test::MakeD3D9Device().Get(), token));
  EXPECT_EQ(S_OK, manager->UnlockDevice(handle, FALSE));
  waiter.join();

  // The handle was never closed, so releasing the manager is reported.
  manager.Reset();
  EXPECT_THAT(TakeMisuse(), Says("still open"));
}

}  // namespace
}  // namespace zev::emulator
