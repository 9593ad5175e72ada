/*
 * Surfaces pass between Direct3D 9 or 11 and the compute devices, and pixel comparisons show
 * whether the contents survive in both directions. The parameterised tests take one compute and
 * one Direct3D memory type from a pairing, fill a surface on the Direct3D side, hand it over with
 * Interop(), Convert() or a copy, and read the result back. The remaining tests mostly build their
 * own device over a context with both Direct3D versions and look at single rules: slices, waiting,
 * refusals, formats and running out of memory. An emulator stands in for the driver; its settings,
 * injected failures and counts of live objects are state that the steps of a test share, so their
 * order matters.
 */
#include "base/com_ptr.h"
#include "devices/d3d/private_data.h"
#include "devices/opencl/compute_test.h"
#include "support/allocation_spy.h"
#include "zev/device_dx11.h"
#include "zev/device_dx9.h"

namespace zev::test {
namespace {

// Both sizes are even because NV12 halves each of them for its chroma plane, which has 16 x 8
// pairs here.
constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 16;

// One context gets both Direct3D devices, so that a test can make surfaces of either type from it
// and hand them to the same compute device.
ZEVContextExPtr MakeDirect3DContext() {
  ZEVContextExPtr context = MakeContext();
  EXPECT_EQ(ZEV_OK, context->InitDX9(MakeD3D9ExDevice().Get()));
  EXPECT_EQ(ZEV_OK, context->InitDX11(MakeD3D11Device().Get(), ZEV_DX11_0));
  return context;
}

// Makes four NV12 slices with one mip level each. With a single level, the subresource index
// equals the slice index, and the tests below pass slice numbers as subresources. The flags decide
// whether another API may open the texture.
ComPtr<ID3D11Texture2D> MakeTextureArray(ZEVContext* pContext, UINT miscFlags) {
  const D3D11_TEXTURE2D_DESC desc = {
      kWidth, kHeight, 1, 4, DXGI_FORMAT_NV12, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, miscFlags};
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(S_OK, pContext->GetDX11(ZEV_DX11_0)->CreateTexture2D(&desc, nullptr, &texture));
  return texture;
}

// The slice number reaches the library as private data on the texture, so it has to be set before
// the surface is created. The texture holds one value under this GUID: attaching slice 3 after
// slice 0 replaces the 0, and going back to slice 0 takes another call.
ZEVSurfaceExPtr AttachSlice(ZEVContext* pContext, ID3D11Texture2D* pTexture, UINT slice) {
  pTexture->SetPrivateData(ZEVGetArraySliceGUID(), sizeof(slice), &slice);
  ZEVSurfacePtr surface;
  EXPECT_EQ(ZEV_OK, pContext->CreateSurfaceFromDX11Native(pTexture, surface.Receive(), nullptr));
  return ZEVSurfaceExPtr(surface);
}

struct Pairing {
  ZEV_MEMORY_TYPE compute;
  ZEV_MEMORY_TYPE direct3D;
};

// Runs each test once per pairing. A surface starts in the pairing's Direct3D memory, in the
// context of the compute device that will open it, since a surface of another context's device is
// refused.
class ComputeSharing : public ComputeTest, public ::testing::WithParamInterface<Pairing> {
 protected:
  ZEVSurfaceExPtr MakeDirect3DSurface(ZEV_SURFACE_FORMAT format) {
    return MakeSurface(m_compute.context, GetParam().direct3D, format, kWidth, kHeight);
  }

  // googletest sets the parameter before it constructs the fixture, so an initializer can already
  // read it. Each test gets a new device and context.
  const Compute m_compute{GetParam().compute, MakeDirect3DContext()};
};

// The name generator joins the two enum values as numbers. googletest wants unique names of
// letters, digits and underscores, which holds as long as no pairing is listed twice.
INSTANTIATE_TEST_SUITE_P(
    Pairings, ComputeSharing,
    ::testing::Values(Pairing{ZEV_MEMORY_OPENCL, ZEV_MEMORY_DX9}, Pairing{ZEV_MEMORY_OPENCL, ZEV_MEMORY_DX11},
                      Pairing{ZEV_MEMORY_PYN_DX9, ZEV_MEMORY_DX9}, Pairing{ZEV_MEMORY_PYN_DX11, ZEV_MEMORY_DX11}),
    [](const auto& named) { return std::to_string(named.param.compute) + "_" + std::to_string(named.param.direct3D); });

// What the sharing extensions' tables list of the formats that the devices make: Direct3D 9 has A8R8G8B8 and A8
// (CL_A), but no YUY2; Direct3D 11 has R8, but neither BGRA nor YUY2, and NV12 only through the maker's planes. The
// compute library opens them all.
bool OpensInPlace(const Pairing& pairing, ZEV_SURFACE_FORMAT format) {
  if (pairing.compute != ZEV_MEMORY_OPENCL) return true;
  if (format == ZEV_SURFACE_YUY2) return false;
  // BGRA passes with Direct3D 9 alone, while NV12 and GRAY8 pass with both versions.
  return format != ZEV_SURFACE_BGRA || pairing.direct3D == ZEV_MEMORY_DX9;
}

// Adds as AddSource(3) does, but reads only the first channel, as a kernel for luma would.
constexpr char kAddToLumaSource[] = R"(
kernel void AddToLuma(write_only image2d_t dst, read_only image2d_t src, int amount) {
  int2 at = (int2)(get_global_id(0), get_global_id(1));
  write_imageui(dst, at, (uint4)((read_imageui(src, at).x + (uint)(amount + 3)) & 0xFFu));
}
)";

// A format that the run-time does not share comes over by a copy, and works as well.
TEST_P(ComputeSharing, AKernelReadsWhatDirect3DWroteAndDirect3DReadsItsResult) {
  // Both kernels are fetched once and serve all four formats.
  ZEVKernelComputePtr adding;
  ASSERT_EQ(ZEV_OK, m_compute.device->GetKernel(RegisterSource(AddSource(3)), adding.Receive()));
  ZEVKernelComputePtr addingToLuma;
  ASSERT_EQ(ZEV_OK, m_compute.device->GetKernel(RegisterSource(kAddToLumaSource, "AddToLuma"), addingToLuma.Receive()));
  for (ZEV_SURFACE_FORMAT format : {ZEV_SURFACE_NV12, ZEV_SURFACE_BGRA, ZEV_SURFACE_YUY2, ZEV_SURFACE_GRAY8}) {
    SCOPED_TRACE(format);
    const bool inPlace = OpensInPlace(GetParam(), format);
    const ZEVSurfaceExPtr src = MakeDirect3DSurface(format);
    const ZEVSurfaceExPtr dst = MakeDirect3DSurface(format);
    const Picture input = FillSurface(src, 1);

    // Interop() opens the surface in place or refuses, without falling back to a copy. Convert()
    // has to succeed in both cases, so a refusal must leave the surface usable.
    EXPECT_EQ(inPlace ? ZEV_OK : ZEV_NOT_SUPPORTED, src->Interop(GetParam().compute));
    ASSERT_EQ(ZEV_OK, src->Convert(GetParam().compute));
    ASSERT_EQ(ZEV_OK, dst->Convert(GetParam().compute));
    // Images are acquired from Direct3D just for plain OpenCL and a format opened in place. After
    // a copy, or with the compute library's own memory types, the count has to be 0.
    EXPECT_EQ(GetParam().compute == ZEV_MEMORY_OPENCL && inPlace, emulator::LiveObjectCount("acquired image") != 0);
    // This is an implication: the pitch has to be a multiple of 64 when the surface was opened in
    // place, and a copied one is not checked.
    EXPECT_TRUE(!inPlace || dst->GetSurfaceData()->pitch[0] % 64 == 0);
    ZEVKernelCompute* pKernel = format == ZEV_SURFACE_GRAY8 ? addingToLuma.Get() : adding.Get();
    // The amount of 4 joins the 3 that is built into either kernel, hence the 7 expected below.
    ASSERT_EQ(ZEV_OK, EnqueueAdd(pKernel, *dst->GetSurfaceData(), *src->GetSurfaceData(), 4));
    // Hands the surface back to Direct3D before reading, so that the comparison shows what
    // Direct3D sees of the kernel's writes.
    ASSERT_EQ(ZEV_OK, dst->Convert(GetParam().direct3D));
    EXPECT_EQ(Added(input, 7), ReadSurface(dst));

    // src is still on the compute side and dst is back in Direct3D, so this copy crosses over by
    // itself. It replaces the sum with the input, which also shows that the kernel left its source
    // alone. Zeros for all the region arguments mean the whole surface.
    ASSERT_EQ(ZEV_OK, src->CopySurfaceRegion(dst, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(input, ReadSurface(dst));
  }
}

// The lambda is repeated with failures injected into the driver's calls. Each round copies
// Direct3D to compute memory and on to the host, and it may fail, but it may not report success
// with wrong pixels or leave objects behind.
TEST_P(ComputeSharing, WithAnyCallFailingACopyIsRightOrSaysThatItFailed) {
  const ZEVSurfaceExPtr src = MakeDirect3DSurface(ZEV_SURFACE_NV12);
  const ZEVSurfaceExPtr host = MakeSurface(m_compute.context, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, kWidth, kHeight);
  uint32_t seed = 0;
  Picture picture = FillSurface(src, seed);
  // Counted once the fixture and both surfaces exist, so that each round can be held to the same
  // number.
  const int memoryObjects = emulator::LiveObjectCount("cl_mem");
  int successes = 0;

  ForEachFailingCall([&] {
    ZEVSurfacePtr surface;
    ZEV_RESULT result =
        m_compute.context->AllocSurface(GetParam().compute, ZEV_SURFACE_NV12, kWidth, kHeight, surface.Receive());
    if (result == ZEV_OK) result = src->CopySurfaceRegion(surface, 0, 0, 0, 0, 0, 0);
    if (result == ZEV_OK) result = ZEVSurfaceExPtr(surface)->CopySurfaceRegion(host, 0, 0, 0, 0, 0, 0);
    // Failures have to end before the clean-up and the checks, which use the driver too. The
    // surface is then released and the queue finished before the counting, as queued work could
    // still hold events or images.
    emulator::StopFailing();
    surface = nullptr;
    m_compute.device->FinishQueue();

    successes += result == ZEV_OK;
    // The host surface is compared after a success alone; after a failure its contents may be
    // anything.
    EXPECT_TRUE(result != ZEV_OK || ReadSurface(host) == picture);
    EXPECT_EQ(memoryObjects, emulator::LiveObjectCount("cl_mem"));
    EXPECT_EQ(0, emulator::LiveObjectCount("cl_event") + emulator::LiveObjectCount("acquired image"));
    // A new seed for each round changes the source, so pixels left in the host surface by an
    // earlier success cannot pass for a copy that did not happen.
    picture = FillSurface(src, ++seed);
  });
  // If no round succeeded, the comparison of pixels above would have checked nothing. The call
  // count below likewise proves that the rounds went through the conversion.
  EXPECT_GT(successes, 0);
  EXPECT_GT(emulator::CallCount("clConvertImageQOR"), 0);
}

using ComputeInterop = ComputeTest;

TEST_F(ComputeInterop, OnlyTheNamedSliceOfATextureArrayIsOpened) {
  for (ZEV_MEMORY_TYPE type : {ZEV_MEMORY_OPENCL, ZEV_MEMORY_PYN_DX11}) {
    const Compute compute(type, MakeDirect3DContext());
    // Plain OpenCL opens shared textures alone, whereas the compute library's type has to manage
    // without the flag.
    const auto texture = MakeTextureArray(compute.context, type == ZEV_MEMORY_OPENCL ? D3D11_RESOURCE_MISC_SHARED : 0);
    const Picture first = FillSurface(AttachSlice(compute.context, texture.Get(), 0), 1);

    // Slice 3 is the last of the four. Code that ignored the index would open slice 0, whose
    // picture has another seed and is compared at the end.
    const ZEVSurfaceExPtr slice = AttachSlice(compute.context, texture.Get(), 3);
    const Picture fromDirect3D = FillSurface(slice, 2);
    ASSERT_EQ(ZEV_OK, slice->Interop(type));
    EXPECT_EQ(fromDirect3D, ReadSurface(slice));
    // The surface is on the compute side now, so this fill writes through it, and Direct3D has to
    // see the new picture after the surface goes back.
    const Picture fromOpenCL = FillSurface(slice, 3);
    ASSERT_EQ(ZEV_OK, slice->Interop(ZEV_MEMORY_DX11));
    EXPECT_EQ(fromOpenCL, ReadSurface(slice));
    // Slice 0 has to be attached again, because the texture's private data still names slice 3.
    EXPECT_EQ(first, ReadSurface(AttachSlice(compute.context, texture.Get(), 0)));
  }
}

TEST_F(ComputeInterop, TheDriverOpensASliceOnceAtATime) {
  const Compute compute(ZEV_MEMORY_OPENCL, MakeDirect3DContext());
  const auto texture = MakeTextureArray(compute.context, D3D11_RESOURCE_MISC_SHARED);
  const CLFunctionTable& cl = compute.CL();
  // Returns the status together with the owned image, so a caller that drops the pair releases the
  // image at the end of its statement.
  const auto open = [&](UINT slice) {
    cl_int status = CL_SUCCESS;
    auto image = Own(cl, cl.clCreateFromD3D11Texture2DKHR(compute.device->GetNativeContext(), CL_MEM_READ_WRITE,
                                                          texture.Get(), slice, &status));
    EXPECT_EQ(status == CL_SUCCESS, image != nullptr);
    return std::pair{status, std::move(image)};
  };
  auto first = open(1);
  ASSERT_EQ(CL_SUCCESS, first.first);
  // The first image of slice 1 is still alive, so a second one is refused, while slice 2 is free.
  // Once the first is released, slice 1 opens again. Code that keeps an image therefore has to
  // reuse it or let it go before opening the slice anew.
  EXPECT_EQ(CL_INVALID_D3D11_RESOURCE_KHR, open(1).first);
  EXPECT_EQ(CL_SUCCESS, open(2).first);
  first.second.reset();
  EXPECT_EQ(CL_SUCCESS, open(1).first);
}

TEST_F(ComputeInterop, WorkStillQueuedInDirect3DIsDoneBeforeOpenCLReads) {
  const Compute compute(ZEV_MEMORY_OPENCL, MakeDirect3DContext());
  const auto texture = MakeTextureArray(compute.context, D3D11_RESOURCE_MISC_SHARED);
  const Picture picture = FillSurface(AttachSlice(compute.context, texture.Get(), 0), 1);
  const ZEVSurfaceExPtr target = AttachSlice(compute.context, texture.Get(), 1);

  // Set after the fill, so that it is the copy below whose completion is late.
  emulator::DeferCompletion(2);
  ComPtr<ID3D11DeviceContext> immediate;
  compute.context->GetDX11(ZEV_DX11_0)->GetImmediateContext(&immediate);
  // Copies slice 0 to slice 1 and returns without a flush or a wait. Interop() has to see to the
  // waiting itself, or the target would be read before the picture arrives.
  immediate->CopySubresourceRegion(texture.Get(), 1, 0, 0, 0, texture.Get(), 0, nullptr);
  ASSERT_EQ(ZEV_OK, target->Interop(ZEV_MEMORY_OPENCL));
  EXPECT_EQ(picture, ReadSurface(target));
}

TEST_F(ComputeInterop, RunningOutOfMemoryAnywhereIsAResultAndLeavesNothing) {
  // Registered once outside the loop, so that the limit on allocations does not apply to the
  // registration.
  const uint64_t id = RegisterSource(AddSource(3));
  bool refused = true;
  // Grants one more allocation per round until a round needs no more than it was granted. If the
  // work takes 5, rounds 0 to 4 are refused somewhere and round 5 is the last. A failed check also
  // ends the loop, which might otherwise go on for good.
  for (size_t granted = 0; refused && !HasFailure(); ++granted) {
    SCOPED_TRACE(granted);
    // Context and surfaces are new in each round and made before the limit applies, so OpenCL is
    // set up from the start under it every time.
    const ZEVContextExPtr context = MakeDirect3DContext();
    context->SetReservedFlag(true);  // so that commands are profiled
    const ZEVSurfaceExPtr src = MakeSurface(context, ZEV_MEMORY_DX11, ZEV_SURFACE_NV12, kWidth, kHeight);
    const ZEVSurfaceExPtr host = MakeSurface(context, ZEV_MEMORY_HOST, ZEV_SURFACE_NV12, kWidth, kHeight);
    const Picture input = FillSurface(src, 1);

    // Each step runs only if those before it succeeded, because the device, kernel or surface it
    // uses may otherwise be null. The locals are released when the lambda returns, which is still
    // under the limit.
    const auto addThroughOpenCL = [&] {
      ZEV_RESULT result = context->InitOpenCL(nullptr);
      const ZEVDeviceComputePtr device(context->GetDevice(ZEV_MEMORY_OPENCL));
      ZEVKernelComputePtr kernel;
      ZEVSurfacePtr sum;
      ZEVDeviceComputeSyncPointPtr syncPoint;
      if (result == ZEV_OK) result = device->GetKernel(id, kernel.Receive());
      if (result == ZEV_OK) {
        result = context->AllocSurface(ZEV_MEMORY_OPENCL, ZEV_SURFACE_NV12, kWidth, kHeight, sum.Receive());
      }
      if (result == ZEV_OK) result = src->Interop(ZEV_MEMORY_OPENCL);
      const ZEVSurfaceExPtr dst(sum);
      if (result == ZEV_OK) result = EnqueueAdd(kernel, *dst->GetSurfaceData(), *src->GetSurfaceData());
      if (result == ZEV_OK) result = device->PutSyncPoint(syncPoint.Receive());
      return result == ZEV_OK ? dst->CopySurfaceRegion(host, 0, 0, 0, 0, 0, 0) : result;
    };
    ZEV_RESULT result = ZEV_FAIL;
    {
      // The inner scope ends the limit before ReadSurface() and the check's message need memory.
      // The count has to be read inside it.
      const AllocationSpy allocations(granted);
      result = addThroughOpenCL();
      refused = allocations.Count() > granted;
    }
    // A refused allocation may still end in success, but then the sum has to be right. A failure
    // is accepted only in a round where an allocation was refused.
    EXPECT_TRUE(result == ZEV_OK ? ReadSurface(host) == Added(input, 3) : refused) << ZEVGetResultText(result);
  }
}

TEST_F(ComputeInterop, WhatCannotBeOpenedSaysWhy) {
  emulator::SetOpenCLSettings({.extensions = ""});
  const Compute compute(ZEV_MEMORY_OPENCL, MakeDirect3DContext());
  // The holder and the first native handle have to be set exactly when the call succeeds.
  // ReleaseSurface() runs after a refusal as well, so it has to cope with a view that holds
  // nothing, and it runs while the holder still exists.
  const auto open = [&](const ZEVSurfaceExPtr& surface, bool readOnly = true) {
    ZEVSurfaceData view;
    ZEVResourceHolderPtr holder;
    const ZEV_RESULT result =
        compute.device->InteropSurface(surface->GetSurfaceData(), &view, readOnly, holder.Receive());
    EXPECT_EQ(result == ZEV_OK, holder != nullptr);
    EXPECT_EQ(result == ZEV_OK, view.native[0] != nullptr);
    compute.device->ReleaseSurface(&view, ZEV_SURFACE_ORIGIN_INTEROPED);
    return result;
  };
  const auto make = [](ZEVContext* pContext, ZEV_MEMORY_TYPE type) {
    return MakeSurface(pContext, type, ZEV_SURFACE_NV12, kWidth, kHeight);
  };

  const ZEVSurfaceExPtr surface9 = make(compute.context, ZEV_MEMORY_DX9);
  EXPECT_EQ(ZEV_OK, open(surface9));
  EXPECT_EQ(ZEV_NOT_SUPPORTED, open(surface9, false));  // writable NV12 needs images over buffers
  EXPECT_EQ(ZEV_NOT_SUPPORTED, open(make(compute.context, ZEV_MEMORY_HOST)));
  // The surface belongs to the Direct3D device of another context, which this compute device does
  // not share with.
  EXPECT_EQ(ZEV_NOT_SUPPORTED, open(make(MakeDirect3DContext(), ZEV_MEMORY_DX9)));
  EXPECT_EQ(ZEV_SURFACE_MUST_BE_SHARED,
            open(AttachSlice(compute.context, MakeTextureArray(compute.context, 0).Get(), 0)));
  // surface9 opened above, so it is the injected error that makes the difference. Both codes count
  // as a refusal of the format and not as a failure of OpenCL.
  for (cl_int refusal : {-31, -1022}) {
    emulator::FailCall("clCreateFromDX9MediaSurfaceKHR", refusal, 2);
    EXPECT_EQ(ZEV_NOT_SUPPORTED, open(surface9));
  }

  // From here on the image exists and a later step fails, which is an OpenCL failure and no longer
  // a refusal. Acquiring and waiting are tried in turn, and neither may leave an image acquired.
  emulator::FailCall("clEnqueueAcquireDX9MediaSurfacesKHR", CL_OUT_OF_RESOURCES, 2);
  EXPECT_EQ(ZEV_OPENCL_FAILED, open(surface9));
  emulator::FailCall("clWaitForEvents");
  EXPECT_EQ(ZEV_OPENCL_FAILED, open(make(compute.context, ZEV_MEMORY_DX11)));
  EXPECT_EQ(0, emulator::LiveObjectCount("acquired image"));

  // The shared handle lives in the surface's private data; without it the surface counts as not
  // shared. This comes last because surface9 cannot be opened afterwards.
  static_cast<IDirect3DSurface9*>(surface9->GetSurfaceData()->native[0])->FreePrivateData(ZEVSharedHandleGUID);
  EXPECT_EQ(ZEV_SURFACE_MUST_BE_SHARED, open(surface9));
}

// The extensions' tables, as a user's run-time answers them: each plane gets the listed format, and a format outside
// the tables is an error.
TEST_F(ComputeInterop, TheRunTimeOpensTheFormatsOfTheExtensionsTablesAsTheyListThem) {
  // The plane applies to Direct3D 9 alone, whose call takes one; the Direct3D 11 rows open
  // subresource 0. Empty braces give a channel order of 0, which is no OpenCL constant and so can
  // mark a refusal.
  constexpr struct {
    ZEV_MEMORY_TYPE type;
    ZEV_SURFACE_FORMAT format;
    cl_uint plane;
    cl_image_format expected;  // a channel order of 0: refused
  } kFormats[] = {
      {ZEV_MEMORY_DX9, ZEV_SURFACE_NV12, 0, {CL_R, CL_UNORM_INT8}},
      {ZEV_MEMORY_DX9, ZEV_SURFACE_NV12, 1, {CL_RG, CL_UNORM_INT8}},
      {ZEV_MEMORY_DX9, ZEV_SURFACE_BGRA, 0, {CL_BGRA, CL_UNORM_INT8}},  // A8R8G8B8
      {ZEV_MEMORY_DX9, ZEV_SURFACE_GRAY8, 0, {CL_A, CL_UNORM_INT8}},    // A8
      {ZEV_MEMORY_DX9, ZEV_SURFACE_U8V8, 0, {CL_RG, CL_UNORM_INT8}},    // A8L8
      {ZEV_MEMORY_DX9, ZEV_SURFACE_YUY2, 0, {}},
      {ZEV_MEMORY_DX11, ZEV_SURFACE_NV12, 0, {CL_R, CL_UNORM_INT8}},  // whose planes the maker's extension splits
      {ZEV_MEMORY_DX11, ZEV_SURFACE_RGBA, 0, {CL_RGBA, CL_UNORM_INT8}},
      {ZEV_MEMORY_DX11, ZEV_SURFACE_GRAY8, 0, {CL_R, CL_UNORM_INT8}},  // R8
      {ZEV_MEMORY_DX11, ZEV_SURFACE_U8V8, 0, {CL_RG, CL_UNORM_INT8}},  // R8G8
      {ZEV_MEMORY_DX11, ZEV_SURFACE_BGRA, 0, {}},
      {ZEV_MEMORY_DX11, ZEV_SURFACE_YUY2, 0, {}},
  };
  const Compute compute(ZEV_MEMORY_OPENCL, MakeDirect3DContext());
  const CLFunctionTable& cl = compute.CL();
  for (const auto& row : kFormats) {
    SCOPED_TRACE(testing::Message() << row.type << " " << row.format << " plane " << row.plane);
    const ZEVSurfaceExPtr surface = MakeSurface(compute.context, row.type, row.format, kWidth, kHeight);
    void* pNative = surface->GetSurfaceData()->native[0];
    cl_int status = CL_SUCCESS;
    // Owned per row, so the image is released before the next surface is opened.
    CLOwned<cl_mem> image;
    if (row.type == ZEV_MEMORY_DX9) {
      auto* pSurface = static_cast<IDirect3DSurface9*>(pNative);
      // The Direct3D 9 call wants the shared handle beside the surface pointer.
      cl_dx9_surface_info_khr info = {pSurface, GetSharedHandle(pSurface)};
      image = Own(cl, cl.clCreateFromDX9MediaSurfaceKHR(compute.device->GetNativeContext(), CL_MEM_READ_ONLY,
                                                        CL_ADAPTER_D3D9EX_KHR, &info, row.plane, &status));
    } else {
      image = Own(cl, cl.clCreateFromD3D11Texture2DKHR(compute.device->GetNativeContext(), CL_MEM_READ_ONLY,
                                                       static_cast<ID3D11Texture2D*>(pNative), 0, &status));
    }
    if (row.expected.image_channel_order == 0) {
      EXPECT_EQ(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR, status);
      // A refused row has no image whose format could be queried.
      continue;
    }
    ASSERT_EQ(CL_SUCCESS, status);
    cl_image_format format = {};
    EXPECT_EQ(CL_SUCCESS, GetInfo(cl.clGetImageInfo, image.get(), CL_IMAGE_FORMAT, &format));
    EXPECT_EQ(row.expected.image_channel_order, format.image_channel_order);
    EXPECT_EQ(row.expected.image_channel_data_type, format.image_channel_data_type);
  }
}

// Neither extension lists YUY2, and a run-time that shares it anyway is a maker's choice.
TEST_F(ComputeInterop, AFormatThatTheRunTimeDoesNotShareIsARefusal) {
  for (const bool everyFormat : {false, true}) {
    SCOPED_TRACE(everyFormat);
    // Set before the device is made, so that each round has a new device under its own setting.
    emulator::SetOpenCLSettings({.sharesEveryFormat = everyFormat});
    const Compute compute(ZEV_MEMORY_OPENCL, MakeDirect3DContext());
    for (ZEV_MEMORY_TYPE type : {ZEV_MEMORY_DX9, ZEV_MEMORY_DX11}) {
      const ZEVSurfaceExPtr surface = MakeSurface(compute.context, type, ZEV_SURFACE_YUY2, kWidth, kHeight);
      ZEVSurfaceData view;
      ZEVResourceHolderPtr holder;
      EXPECT_EQ(everyFormat ? ZEV_OK : ZEV_NOT_SUPPORTED,
                compute.device->InteropSurface(surface->GetSurfaceData(), &view, true, holder.Receive()))
          << type;
      // Released in both rounds, whether or not the surface was opened.
      compute.device->ReleaseSurface(&view, ZEV_SURFACE_ORIGIN_INTEROPED);
    }
  }
}

}  // namespace
}  // namespace zev::test
