// The emulated Direct3D 9 copies and locks only what the runtime does, so that no test passes on a call that a user's
// PC would refuse. The expectations are the runtime's documented rules for a driver on WDDM, which 9Ex shares.
#include <d3d9.h>
#include <dxva2api.h>

#include <functional>

#include "emulator_test.h"

namespace zev::emulator {
namespace {

using ::testing::IsEmpty;

// In the order of the runtime's table of StretchRect.
enum class Kind { Texture, RenderTargetTexture, RenderTarget, OffscreenPlain };
// The value of an enumerator, not its position here, indexes kKindNames and the rows and columns
// of both tables below, so the enumerators must keep the order of those. A new kind needs an entry
// here, a name, and a row and a column in each table; without the entry here the copy test passes
// over it.
constexpr Kind kKinds[] = {Kind::Texture, Kind::RenderTargetTexture, Kind::RenderTarget, Kind::OffscreenPlain};
constexpr const char* kKindNames[] = {"texture", "render-target texture", "render target", "off-screen plain"};

// Whether a source (row) may be copied into a destination (column), without and with stretching.
constexpr bool kCopies[4][4] = {
    {false, true, true, false}, {false, true, true, false}, {false, true, true, false}, {false, true, true, true}};
// Differs from kCopies in its last entry alone: an off-screen plain surface may be copied into
// another at the same size, but not stretched into it.
constexpr bool kStretches[4][4] = {
    {false, true, true, false}, {false, true, true, false}, {false, true, true, false}, {false, true, true, false}};

constexpr UINT kWidth = 16;
constexpr UINT kHeight = 8;
// Covers 8 x 4 of the 16 x 8 pixels. From kHalf into kWhole both sides double, which is a stretch,
// while kHalf into kHalf keeps the size. The edges are even, as the halved chroma of NV12 needs.
constexpr RECT kHalf = {0, 0, kWidth / 2, kHeight / 2};
constexpr RECT kWhole = {0, 0, kWidth, kHeight};

class Direct3D9Rules : public EmulatorTest {
 protected:
  // Gives one 16 x 8 surface in the default pool. For the two texture kinds the pointer to the
  // texture is gone once this returns, so the returned surface is what keeps its texture alive.
  ComPtr<IDirect3DSurface9> Make(Kind kind, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    ComPtr<IDirect3DSurface9> surface;
    switch (kind) {
      case Kind::Texture:
      case Kind::RenderTargetTexture:
        return LevelOf(MakeTexture(kind == Kind::Texture ? 0 : D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, format));
      case Kind::RenderTarget:
        // The FALSE makes the target not lockable, which the lock test counts on when it expects
        // D3DERR_INVALIDCALL for this kind.
        EXPECT_EQ(S_OK, m_pDevice9->CreateRenderTarget(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                                       nullptr));
        break;
      case Kind::OffscreenPlain:
        EXPECT_EQ(S_OK,
                  m_pDevice9->CreateOffscreenPlainSurface(kWidth, kHeight, format, D3DPOOL_DEFAULT, &surface, nullptr));
        break;
    }
    return surface;
  }

  // As the decoder gets them.
  ComPtr<IDirect3DSurface9> MakeDecodeTarget() {
    ComPtr<IDirectXVideoAccelerationService> service;
    EXPECT_EQ(S_OK, DXVA2CreateVideoService(m_pDevice9.Get(), __uuidof(IDirectXVideoAccelerationService), &service));
    ComPtr<IDirect3DSurface9> surface;
    // The 0 after the size counts the surfaces beyond the first, so one pointer is written and a
    // single ComPtr has room for it.
    EXPECT_EQ(S_OK, service->CreateSurface(kWidth, kHeight, 0, kD3D9Nv12, D3DPOOL_DEFAULT, 0,
                                           DXVA2_VideoDecoderRenderTarget, &surface, nullptr));
    return surface;
  }

  // Hides the base class's MakeTexture, which makes Direct3D 11 textures, from the tests of this
  // fixture. The 1 asks for a single level, so the level 0 that LevelOf takes is the whole
  // texture.
  ComPtr<IDirect3DTexture9> MakeTexture(DWORD usage, D3DPOOL pool, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    ComPtr<IDirect3DTexture9> texture;
    EXPECT_EQ(S_OK, m_pDevice9->CreateTexture(kWidth, kHeight, 1, usage, format, pool, &texture, nullptr));
    return texture;
  }

  static ComPtr<IDirect3DSurface9> LevelOf(const ComPtr<IDirect3DTexture9>& texture) {
    ComPtr<IDirect3DSurface9> surface;
    EXPECT_EQ(S_OK, texture->GetSurfaceLevel(0, &surface));
    return surface;
  }

  HRESULT Stretch(const ComPtr<IDirect3DSurface9>& from, const RECT& fromRect, const ComPtr<IDirect3DSurface9>& to,
                  const RECT& toRect) {
    return m_pDevice9->StretchRect(from.Get(), &fromRect, to.Get(), &toRect, D3DTEXF_NONE);
  }

  // The null rectangle locks the whole surface. The pointer to the bits is dropped, since the
  // tests look only at the result. After S_OK the surface stays locked until the caller unlocks
  // it.
  static HRESULT Lock(const ComPtr<IDirect3DSurface9>& surface, DWORD flags) {
    D3DLOCKED_RECT locked = {};
    return surface->LockRect(&locked, nullptr, flags);
  }

  ComPtr<IDirect3DDevice9Ex> m_pDevice9 = test::MakeD3D9ExDevice();
};

TEST_F(Direct3D9Rules, StretchRectCopiesBetweenTheKindsOfSurfaceOfTheRuntimesTable) {
  for (const bool fromTextures : {false, true}) {
    SetAdapters({{.stretchRectFromTextures = fromTextures}});
    // Made again after SetAdapters, because the fixture's device was made before the body of the
    // test ran. Make and Stretch go through the member, so both use the new device from here on.
    m_pDevice9 = test::MakeD3D9ExDevice();
    for (const Kind source : kKinds) {
      for (const Kind destination : kKinds) {
        for (const bool stretching : {false, true}) {
          SCOPED_TRACE(std::string(kKindNames[static_cast<int>(source)]) + " into " +
                       kKindNames[static_cast<int>(destination)] + (stretching ? ", stretching" : "") +
                       (fromTextures ? ", with the caps to read textures" : ""));
          const auto from = Make(source);
          const auto to = Make(destination);
          // Both surfaces are new in each round, so a 10 in the destination can only come from
          // this copy.
          Paint(from.Get(), 10);
          // Without the caps, neither kind of texture can be a source, whatever the tables say: a
          // render-target texture into a render target is true in kCopies[1][2], yet must be
          // refused while fromTextures is false.
          const bool readable = fromTextures || (source != Kind::Texture && source != Kind::RenderTargetTexture);
          const bool allowed =
              readable && (stretching ? kStretches : kCopies)[static_cast<int>(source)][static_cast<int>(destination)];

          EXPECT_EQ(allowed ? S_OK : D3DERR_INVALIDCALL, Stretch(from, kHalf, to, stretching ? kWhole : kHalf));
          EXPECT_EQ(allowed, TakeMisuse().empty());
          // The first byte lies in kHalf and in kWhole, so a copy must reach it with or without
          // stretching. After a refusal it must still be unwritten.
          EXPECT_EQ(allowed ? 10 : kUnwrittenByte, ByteAt(to.Get(), 0, 0, 0));
        }
      }
    }
  }
}

TEST_F(Direct3D9Rules, StretchRectRefusesWhatNoKindOfSurfaceAllows) {
  const auto nv12 = Make(Kind::OffscreenPlain, kD3D9Nv12);
  const auto plain = Make(Kind::OffscreenPlain);
  const auto target = Make(Kind::RenderTarget);
  ComPtr<IDirect3DSurface9> inSystemMemory;
  ASSERT_EQ(S_OK, m_pDevice9->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                          &inSystemMemory, nullptr));
  // Right and bottom edges are exclusive, so farHalf, {8, 4, 16, 8}, meets kHalf only at a corner
  // and shares no pixel with it. The next one, {2, 2, 10, 6}, shares the 6 x 2 pixels from (2, 2)
  // up to (8, 4).
  const RECT farHalf = {kWidth / 2, kHeight / 2, kWidth, kHeight};
  const RECT overlapping = {2, 2, 2 + kWidth / 2, 2 + kHeight / 2};

  const struct {
    const char* name;
    // Held as a function so that the copy, and any surface made just for it, runs in the loop
    // below, under the trace of its own row. The lambdas capture by reference, so the surfaces
    // above must outlive the table.
    std::function<HRESULT()> copy;
    const char* refusal;  // null: allowed
  } kCases[] = {
      {"out of the default pool", [&] { return Stretch(plain, kHalf, inSystemMemory, kHalf); }, "default pool"},
      {"into the default pool", [&] { return Stretch(inSystemMemory, kHalf, target, kHalf); }, "default pool"},
      {"apart within one surface", [&] { return Stretch(plain, kHalf, plain, farHalf); }, nullptr},
      {"apart within one render target", [&] { return Stretch(target, farHalf, target, kHalf); }, nullptr},
      {"overlapping within one surface", [&] { return Stretch(plain, kHalf, plain, overlapping); }, "overlapping"},
      {"stretching within one surface",
       [&] {
         // The destination is 8 x 8 and lies beside the 8 x 4 source, so the rectangles do not
         // overlap and the change of height is the only ground for a refusal.
         return Stretch(target, kHalf, target, {8, 0, 16, 8});
       },
       "stretching"},
      {"from a decoder's render target into an off-screen plain surface",
       [&] { return Stretch(MakeDecodeTarget(), kHalf, nv12, kHalf); }, "another kind of source"},
      {"between two YUV formats", [&] { return Stretch(nv12, kHalf, Make(Kind::OffscreenPlain, D3DFMT_YUY2), kHalf); },
       "two YUV formats"},
      {"from RGB into YUV", [&] { return Stretch(plain, kHalf, nv12, kHalf); }, "does not start from YUV"},
      {"from YUV into RGB that is no render target", [&] { return Stretch(nv12, kHalf, plain, kHalf); },
       "no render target"},
      {"from BGRA into BGRX", [&] { return Stretch(plain, kHalf, Make(Kind::RenderTarget, D3DFMT_X8R8G8B8), kHalf); },
       nullptr},
      {"with an unknown filter",
       [&] { return m_pDevice9->StretchRect(plain.Get(), nullptr, target.Get(), nullptr, D3DTEXF_ANISOTROPIC); },
       "filter"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.refusal != nullptr ? D3DERR_INVALIDCALL : S_OK, row.copy());
    if (row.refusal != nullptr) {
      EXPECT_THAT(TakeMisuse(), Says(row.refusal));
    } else {
      EXPECT_THAT(TakeMisuse(), IsEmpty());
    }
  }

  // Stands after the table because the rows above copy from the same surface and need it unlocked.
  // Only the report is checked here, not the result of the copy.
  ASSERT_EQ(S_OK, Lock(plain, D3DLOCK_READONLY));
  Stretch(plain, kHalf, target, kHalf);
  EXPECT_THAT(TakeMisuse(), Says("locked"));
  EXPECT_EQ(S_OK, plain->UnlockRect());
}

TEST_F(Direct3D9Rules, ASurfaceIsLockedOnlyAsItsPoolUsageAndFlagsAllow) {
  ComPtr<IDirect3DSurface9> lockableTarget;
  ASSERT_EQ(S_OK, m_pDevice9->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &lockableTarget, nullptr));
  const auto plain = Make(Kind::OffscreenPlain);
  const auto dynamic = LevelOf(MakeTexture(D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT));

  const struct {
    const char* name;
    ComPtr<IDirect3DSurface9> surface;
    DWORD flags;
    HRESULT result;
    const char* misuse;  // null: none, since only trying tells whether it can be locked
  } kCases[] = {
      {"an off-screen plain surface", plain, D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY, S_OK, nullptr},
      {"a render target created lockable", lockableTarget, 0, S_OK, nullptr},
      {"a render target created not lockable", Make(Kind::RenderTarget), 0, D3DERR_INVALIDCALL, nullptr},
      {"a decoder's render target", MakeDecodeTarget(), D3DLOCK_READONLY, S_OK, nullptr},
      {"a default-pool texture that is not dynamic", Make(Kind::Texture), 0, D3DERR_INVALIDCALL, nullptr},
      {"a default-pool render-target texture", Make(Kind::RenderTargetTexture), 0, D3DERR_INVALIDCALL, nullptr},
      {"a dynamic texture, discarded", dynamic, D3DLOCK_DISCARD, S_OK, nullptr},
      {"a texture in system memory", LevelOf(MakeTexture(0, D3DPOOL_SYSTEMMEM)), 0, S_OK, nullptr},
      {"a surface that is not dynamic, discarded", plain, D3DLOCK_DISCARD, D3DERR_INVALIDCALL, "not dynamic"},
      {"discarded and read only", dynamic, D3DLOCK_DISCARD | D3DLOCK_READONLY, D3DERR_INVALIDCALL, "READONLY"},
      {"with a flag of buffers", plain, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, "does not take"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result, Lock(row.surface, row.flags));
    if (row.misuse != nullptr) {
      EXPECT_THAT(TakeMisuse(), Says(row.misuse));
    } else {
      EXPECT_THAT(TakeMisuse(), IsEmpty());
    }
    // The rows share `plain` and `dynamic`, so a lock that was granted must end before the next
    // row, which would otherwise be refused for being already locked.
    if (row.result == S_OK) {
      EXPECT_EQ(S_OK, row.surface->UnlockRect());
    }
  }

  ASSERT_EQ(S_OK, Lock(plain, 0));
  // The refused second lock must not count: the one unlock below has to succeed and end the first
  // lock.
  EXPECT_EQ(D3DERR_INVALIDCALL, Lock(plain, D3DLOCK_READONLY));
  EXPECT_THAT(TakeMisuse(), Says("already locked"));
  EXPECT_EQ(S_OK, plain->UnlockRect());
}

TEST_F(Direct3D9Rules, ASurfaceNamesTheTextureThatHoldsIt) {
  const auto texture = MakeTexture(D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  ComPtr<IDirect3DTexture9> container;
  ASSERT_EQ(S_OK, LevelOf(texture)->GetContainer(__uuidof(IDirect3DTexture9), &container));
  EXPECT_EQ(texture.Get(), container.Get());

  // Passing &container lets go of the texture from above before the call. An off-screen plain
  // surface belongs to no texture, so the query must fail.
  EXPECT_EQ(E_NOINTERFACE, Make(Kind::OffscreenPlain)->GetContainer(__uuidof(IDirect3DTexture9), &container));
  ComPtr<IDirect3DDevice9> device;
  // A surface made on its own has the device as its container. The device is asked for by its base
  // interface and must still be the very object that the fixture holds.
  ASSERT_EQ(S_OK, Make(Kind::RenderTarget)->GetContainer(__uuidof(IDirect3DDevice9), &device));
  EXPECT_EQ(m_pDevice9.Get(), device.Get());
}

}  // namespace
}  // namespace zev::emulator
