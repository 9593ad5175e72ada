// What the Direct3D 11 run-time refuses, or leaves to the driver, and so the emulated one too.
#include <d3d9.h>

#include <vector>

#include "emulator_test.h"

namespace zev::emulator {
namespace {

using ::testing::IsEmpty;

constexpr uint32_t kFourCCs[] = {MAKEFOURCC('N', 'V', '1', '2'), MAKEFOURCC('Y', 'U', 'Y', '2'),
                                 MAKEFOURCC('I', '4', '2', '0')};

D3D11_TEXTURE2D_DESC Describe(DXGI_FORMAT format, UINT width = 16, UINT height = 8) {
  return {.Width = width, .Height = height, .MipLevels = 1, .ArraySize = 1, .Format = format, .SampleDesc = {1, 0}};
}

D3D11_TEXTURE2D_DESC Dynamic(DXGI_FORMAT format) {
  D3D11_TEXTURE2D_DESC description = Describe(format);
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  return description;
}

D3D11_TEXTURE2D_DESC Staging(DXGI_FORMAT format, UINT cpuAccess) {
  D3D11_TEXTURE2D_DESC description = Describe(format);
  description.Usage = D3D11_USAGE_STAGING;
  description.CPUAccessFlags = cpuAccess;
  return description;
}

class Direct3D11Rules : public EmulatorTest {
 protected:
  HRESULT Create(const D3D11_TEXTURE2D_DESC& description, ID3D11Device* device = nullptr) {
    ComPtr<ID3D11Texture2D> texture;
    return (device != nullptr ? device : m_pDevice.Get())->CreateTexture2D(&description, nullptr, &texture);
  }

  // The bytes of every plane, to show that nothing changed.
  static std::vector<uint8_t> Bytes(ID3D11Texture2D* texture) {
    std::vector<uint8_t> bytes;
    const SurfaceMemory memory = MemoryOf(texture).value();
    for (const Plane& plane : memory.planes) {
      for (uint32_t row = 0; row < plane.height; ++row) {
        const uint8_t* start = plane.data + size_t{row} * plane.pitch;
        bytes.insert(bytes.end(), start, start + size_t{plane.width} * plane.elementSize);
      }
    }
    return bytes;
  }
};

TEST_F(Direct3D11Rules, AFourCharacterCodeIsNoFormat) {
  for (const uint32_t code : kFourCCs) {
    EXPECT_EQ(E_INVALIDARG, Create(Describe(static_cast<DXGI_FORMAT>(code))));
    UINT support = ~0U;
    EXPECT_EQ(E_FAIL, m_pDevice->CheckFormatSupport(static_cast<DXGI_FORMAT>(code), &support));
    EXPECT_EQ(0U, support);
  }
  EXPECT_THAT(TakeMisuse(), IsEmpty()) << "a client may ask";
}

TEST_F(Direct3D11Rules, AVideoTextureHasWholeBlocksOfSharedChroma) {
  constexpr struct {
    DXGI_FORMAT format;
    UINT width;
    UINT height;
    bool allowed;
  } kSizes[] = {{DXGI_FORMAT_NV12, 16, 8, true},  {DXGI_FORMAT_NV12, 15, 8, false},   {DXGI_FORMAT_NV12, 16, 7, false},
                {DXGI_FORMAT_P010, 15, 8, false}, {DXGI_FORMAT_P010, 16, 7, false},   {DXGI_FORMAT_YUY2, 15, 8, false},
                {DXGI_FORMAT_YUY2, 16, 7, true},  {DXGI_FORMAT_R8_UNORM, 15, 7, true}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.format << ": " << size.width << " x " << size.height);
    EXPECT_EQ(size.allowed ? S_OK : E_INVALIDARG, Create(Describe(size.format, size.width, size.height)));
    EXPECT_EQ(size.allowed ? 0U : 1U, TakeMisuse().size());
  }
}

// Direct3D drops such a copy without a word, so a client must not ask for it.
TEST_F(Direct3D11Rules, ACopyNeitherSplitsSharedChromaNorWritesIntoADynamicTexture) {
  constexpr struct {
    const char* name;
    DXGI_FORMAT format;
    D3D11_BOX box;
    UINT x;
    UINT y;
    bool allowed;
  } kCopies[] = {
      {"NV12, even", DXGI_FORMAT_NV12, {2, 2, 0, 6, 4, 1}, 4, 2, true},
      {"NV12, odd left", DXGI_FORMAT_NV12, {1, 2, 0, 5, 4, 1}, 4, 2, false},
      {"NV12, odd top", DXGI_FORMAT_NV12, {2, 1, 0, 6, 3, 1}, 4, 2, false},
      {"NV12, odd right", DXGI_FORMAT_NV12, {2, 2, 0, 5, 4, 1}, 4, 2, false},
      {"NV12, odd bottom", DXGI_FORMAT_NV12, {2, 2, 0, 6, 5, 1}, 4, 2, false},
      {"NV12, odd x", DXGI_FORMAT_NV12, {2, 2, 0, 6, 4, 1}, 3, 2, false},
      {"NV12, odd y", DXGI_FORMAT_NV12, {2, 2, 0, 6, 4, 1}, 4, 1, false},
      {"P010, odd left", DXGI_FORMAT_P010, {1, 2, 0, 5, 4, 1}, 4, 2, false},
      {"P010, odd y", DXGI_FORMAT_P010, {2, 2, 0, 6, 4, 1}, 4, 3, false},
      {"YUY2, odd top and y", DXGI_FORMAT_YUY2, {2, 1, 0, 6, 4, 1}, 4, 3, true},
      {"YUY2, odd left", DXGI_FORMAT_YUY2, {1, 2, 0, 5, 4, 1}, 4, 2, false},
      {"YUY2, odd x", DXGI_FORMAT_YUY2, {2, 2, 0, 6, 4, 1}, 5, 2, false},
      {"BGRA, odd everything", DXGI_FORMAT_B8G8R8A8_UNORM, {1, 1, 0, 4, 4, 1}, 3, 3, true},
  };
  for (const auto& copy : kCopies) {
    SCOPED_TRACE(copy.name);
    const auto source = MakeTexture(Describe(copy.format));
    const auto target = MakeTexture(Describe(copy.format));
    Paint(source.Get(), 10);
    const std::vector<uint8_t> before = Bytes(target.Get());
    m_pContext->CopySubresourceRegion(target.Get(), 0, copy.x, copy.y, 0, source.Get(), 0, &copy.box);
    EXPECT_EQ(copy.allowed, Bytes(target.Get()) != before);
    EXPECT_EQ(copy.allowed ? 0U : 1U, TakeMisuse().size());
  }

  const auto source = MakeTexture(Describe(DXGI_FORMAT_B8G8R8A8_UNORM));
  const auto dynamic = MakeTexture(Dynamic(DXGI_FORMAT_B8G8R8A8_UNORM));
  D3D11_MAPPED_SUBRESOURCE mapped = {};
  ASSERT_EQ(S_OK, m_pContext->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
  m_pContext->CopyResource(source.Get(), dynamic.Get());
  EXPECT_THAT(TakeMisuse(), Says("locked"));
  m_pContext->Unmap(dynamic.Get(), 0);
  m_pContext->CopyResource(source.Get(), dynamic.Get());
  EXPECT_THAT(TakeMisuse(), IsEmpty()) << "a dynamic texture is read like any other";
  m_pContext->CopyResource(dynamic.Get(), source.Get());
  EXPECT_THAT(TakeMisuse(), Says("a usage that it cannot write into"));
  m_pContext->CopyResource(source.Get(), source.Get());
  EXPECT_THAT(TakeMisuse(), Says("one resource"));
  const D3D11_BOX box = {0, 0, 0, 4, 4, 1};
  m_pContext->CopySubresourceRegion(source.Get(), 0, 8, 0, 0, source.Get(), 0, &box);
  EXPECT_THAT(TakeMisuse(), Says("within one subresource"));
}

TEST_F(Direct3D11Rules, UpdateSubresourceWritesEachPlaneOfItsBoxAfterTheCopiesBeforeIt) {
  const auto texture = MakeTexture(Describe(DXGI_FORMAT_NV12));
  const auto painted = MakeTexture(Describe(DXGI_FORMAT_NV12));
  Paint(painted.Get(), 50);
  DeferCompletion(1);
  m_pContext->CopyResource(texture.Get(), painted.Get());

  constexpr UINT kRowPitch = 8;
  std::vector<uint8_t> data(kRowPitch * 6, 1);                      // four rows of luma
  std::fill(data.begin() + kRowPitch * 4, data.end(), uint8_t{2});  // and two of chroma
  const D3D11_BOX box = {4, 2, 0, 8, 6, 1};
  m_pContext->UpdateSubresource(texture.Get(), 0, &box, data.data(), kRowPitch, 0);
  m_pContext->Flush();

  for (size_t y = 0; y < 8; ++y) {
    for (size_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 2 && y < 6;
      EXPECT_EQ(inside ? 1 : 50, ByteAt(texture.Get(), 0, x, y)) << "luma " << x << ", " << y;
    }
  }
  for (size_t y = 0; y < 4; ++y) {
    for (size_t x = 0; x < 16; ++x) {  // bytes: two for each pair of pixels
      const bool inside = x >= 4 && x < 8 && y >= 1 && y < 3;
      EXPECT_EQ(inside ? 2 : 51, ByteAt(texture.Get(), 1, x, y)) << "chroma " << x << ", " << y;
    }
  }
}

TEST_F(Direct3D11Rules, UpdateSubresourceWritesOnlyWholeBlocksAndOnlyIntoADefaultTexture) {
  const std::vector<uint8_t> data(16 * 8 * 4, 1);
  const auto update = [&](ID3D11Texture2D* texture, const D3D11_BOX* box = nullptr) {
    const std::vector<uint8_t> before = Bytes(texture);
    m_pContext->UpdateSubresource(texture, 0, box, data.data(), 16 * 4, 0);
    EXPECT_EQ(before, Bytes(texture));
    return TakeMisuse();
  };
  const auto staging = MakeTexture(Staging(DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_CPU_ACCESS_WRITE));
  EXPECT_THAT(update(staging.Get()), Says("a usage that it cannot write into"));
  EXPECT_THAT(update(MakeTexture(Dynamic(DXGI_FORMAT_B8G8R8A8_UNORM)).Get()),
              Says("a usage that it cannot write into"));

  const auto nv12 = MakeTexture(Describe(DXGI_FORMAT_NV12));
  const D3D11_BOX odd = {0, 1, 0, 4, 3, 1};
  EXPECT_THAT(update(nv12.Get(), &odd), Says("splits pixels which share their chroma"));
  const D3D11_BOX outside = {12, 0, 0, 18, 2, 1};
  EXPECT_THAT(update(nv12.Get(), &outside), Says("out of bounds"));
}

TEST_F(Direct3D11Rules, MapTakesOnlyWhatTheUsageAndTheCpuAccessAllow) {
  constexpr struct {
    D3D11_USAGE usage;
    UINT cpuAccess;
    D3D11_MAP type;
    bool allowed;
  } kMaps[] = {
      {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_DISCARD, true},
      {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_NO_OVERWRITE, false},  // buffers only
      {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE, false},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, D3D11_MAP_READ, true},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, D3D11_MAP_READ_WRITE, false},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, D3D11_MAP_WRITE, false},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE, true},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_READ, false},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, D3D11_MAP_READ_WRITE, true},
      {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_DISCARD, false},
      {D3D11_USAGE_DEFAULT, 0, D3D11_MAP_READ, false},
  };
  for (const auto& map : kMaps) {
    SCOPED_TRACE(testing::Message() << "usage " << map.usage << ", access " << map.cpuAccess << ", type " << map.type);
    D3D11_TEXTURE2D_DESC description = Describe(DXGI_FORMAT_NV12);
    description.Usage = map.usage;
    description.CPUAccessFlags = map.cpuAccess;
    description.BindFlags = map.usage == D3D11_USAGE_DYNAMIC ? D3D11_BIND_SHADER_RESOURCE : 0;
    const auto texture = MakeTexture(description);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(map.allowed ? S_OK : E_INVALIDARG, m_pContext->Map(texture.Get(), 0, map.type, 0, &mapped));
    EXPECT_EQ(map.allowed ? 0U : 1U, TakeMisuse().size());
    if (!map.allowed) continue;

    EXPECT_EQ(E_INVALIDARG, m_pContext->Map(texture.Get(), 0, map.type, 0, &mapped));
    EXPECT_THAT(TakeMisuse(), Says("already locked"));
    m_pContext->Unmap(texture.Get(), 0);
  }
}

// A shared handle means nothing on another adapter, and the run-times promise Direct3D 9Ex and 11 each other's
// surfaces in a few RGB formats only.
TEST_F(Direct3D11Rules, SharingStaysOnOneAdapterAndBetweenRunTimesInTheDocumentedFormats) {
  SetAdapters({Adapter{}, Adapter{.luid = {0x2000, 0}}});
  ComPtr<IDXGIFactory> factory;
  ComPtr<IDXGIAdapter> second;
  ASSERT_EQ(S_OK, CreateDXGIFactory(IID_PPV_ARGS(&factory)));
  ASSERT_EQ(S_OK, factory->EnumAdapters(1, &second));
  ComPtr<ID3D11Device> elsewhere;
  ASSERT_EQ(S_OK, D3D11CreateDevice(second.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &elsewhere, nullptr, nullptr));
  const auto device9 = test::MakeD3D9ExDevice();
  const auto open11 = [](ID3D11Device* device, HANDLE handle) {
    ComPtr<ID3D11Texture2D> texture;
    return device->OpenSharedResource(handle, IID_PPV_ARGS(&texture));
  };
  const auto share9 = [&](D3DFORMAT format) {
    ComPtr<IDirect3DSurface9> surface;
    HANDLE handle = nullptr;
    EXPECT_EQ(S_OK, device9->CreateOffscreenPlainSurfaceEx(16, 8, format, D3DPOOL_DEFAULT, &surface, &handle, 0));
    return std::pair(surface, handle);
  };
  const auto share11 = [&](DXGI_FORMAT format) {
    D3D11_TEXTURE2D_DESC description = Describe(format);
    description.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
    ComPtr<IDXGIResource> resource;
    EXPECT_EQ(S_OK, MakeTexture(description).As(&resource));
    HANDLE handle = nullptr;
    EXPECT_EQ(S_OK, resource->GetSharedHandle(&handle));
    return std::pair(resource, handle);
  };

  const auto [bgrx, bgrxHandle] = share9(D3DFMT_X8R8G8B8);
  EXPECT_EQ(S_OK, open11(m_pDevice.Get(), bgrxHandle));
  EXPECT_EQ(E_INVALIDARG, open11(elsewhere.Get(), bgrxHandle));
  EXPECT_THAT(TakeMisuse(), IsEmpty());

  const auto [nv12, nv12Handle] = share9(kD3D9Nv12);
  EXPECT_EQ(E_INVALIDARG, open11(m_pDevice.Get(), nv12Handle));
  EXPECT_THAT(TakeMisuse(), Says("need not share"));

  const auto [yuy2, yuy2Handle] = share11(DXGI_FORMAT_YUY2);
  EXPECT_EQ(S_OK, open11(test::MakeD3D11Device().Get(), yuy2Handle)) << "one run-time shares every format";
  ComPtr<IDirect3DSurface9> surface;
  HANDLE handle = yuy2Handle;
  EXPECT_EQ(D3DERR_INVALIDCALL,
            device9->CreateOffscreenPlainSurfaceEx(16, 8, static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'U', 'Y', '2')),
                                                   D3DPOOL_DEFAULT, &surface, &handle, 0));
  EXPECT_THAT(TakeMisuse(), Says("need not share"));

  SetAdapters({Adapter{.sharesEveryFormatBetween9And11 = true}});
  EXPECT_EQ(S_OK, open11(test::MakeD3D11Device().Get(), nv12Handle)) << "as some drivers do";
}

TEST_F(Direct3D11Rules, VideoTexturesBindAndShareOnlyAsTheAdapterOffers) {
  constexpr struct {
    bool Adapter::*offer;
    UINT bindFlags;
    UINT miscFlags;
    UINT support;
  } kOffers[] = {
      {&Adapter::videoShaderResources, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_FORMAT_SUPPORT_SHADER_LOAD},
      {&Adapter::videoUnorderedAccess, D3D11_BIND_UNORDERED_ACCESS, 0,
       D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW},
      {&Adapter::videoSharing, 0, D3D11_RESOURCE_MISC_SHARED, 0},
  };
  for (const auto& offer : kOffers) {
    Adapter withdrawn;
    withdrawn.*offer.offer = false;
    SetAdapters({withdrawn});
    const auto device = test::MakeD3D11Device();
    for (const DXGI_FORMAT format : {DXGI_FORMAT_NV12, DXGI_FORMAT_YUY2, DXGI_FORMAT_P010, DXGI_FORMAT_R8_UNORM}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", bind " << offer.bindFlags);
      const bool video = format != DXGI_FORMAT_R8_UNORM;
      D3D11_TEXTURE2D_DESC description = Describe(format);
      EXPECT_EQ(S_OK, Create(description, device.Get()));
      description.BindFlags = offer.bindFlags;
      description.MiscFlags = offer.miscFlags;
      EXPECT_EQ(video ? E_INVALIDARG : S_OK, Create(description, device.Get()));
      UINT support = 0;
      ASSERT_EQ(S_OK, device->CheckFormatSupport(format, &support));
      EXPECT_EQ(video ? 0U : offer.support, support & offer.support);
    }
  }
  EXPECT_THAT(TakeMisuse(), IsEmpty()) << "the run-time answers for itself";
}

}  // namespace
}  // namespace zev::emulator
