/*
 * Checks how the compute device comes to life: which library it loads, which GPU it picks, which
 * foreign queues it adopts and what remains when a driver call fails. Most cases first shape the
 * emulated adapters or driver settings, then initialise a context, so the order of those steps
 * decides what the device sees. Running the adding kernel serves as proof that a device really
 * works.
 */
#include <filesystem>

#include "base/library.h"
#include "devices/opencl/cl_wrapper.h"
#include "devices/opencl/compute_test.h"
#include "devices/opencl/create_device.h"
#include "support/child_process.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using ComputeInit = ComputeTest;

// An application's own OpenCL context and queue, made with the library and the GPU of `lender`, and maybe another.
CLOwned<cl_command_queue> MakeQueue(const Compute& lender, const cl_context_properties* pProperties,
                                    cl_command_queue_properties queueProperties = 0, cl_device_id secondGpu = nullptr) {
  const CLFunctionTable& cl = lender.CL();
  // The second entry is null when no second GPU is given, so the count must leave it out.
  const cl_device_id devices[] = {lender.device->GetNativeDevice(), secondGpu};
  const cl_uint deviceCount = secondGpu ? 2 : 1;
  // Released when the function returns. The queue holds its own reference, which keeps the context
  // alive for the caller.
  const auto context = Own(cl, cl.clCreateContext(pProperties, deviceCount, devices, nullptr, nullptr, nullptr));
  auto queue = Own(cl, cl.clCreateCommandQueue(context.get(), devices[0], queueProperties, nullptr));
  EXPECT_NE(nullptr, queue);
  return queue;
}

// A compute device on a GPU of its own.
Compute OnSecondGpu() {
  // This adapter is in place only while the Direct3D 11 device is made. The default one is then
  // restored, and the compute device has to find its GPU through the context's Direct3D device.
  emulator::SetAdapters({{.luid = {0x2000, 0}}});
  const ZEVContextExPtr context = MakeContext();
  EXPECT_EQ(ZEV_OK, context->InitDX11(MakeD3D11Device().Get(), ZEV_DX11_0));
  emulator::SetAdapters({emulator::Adapter{}});
  return Compute(ZEV_MEMORY_OPENCL, context);
}

TEST_F(ComputeInit, MissingEntryPointsAreTracedAndFailWhenCalled) {
  const TraceCapture trace;
  // A library that loads but has no OpenCL functions, so Init succeeds while the entry points are
  // missing.
  CLWrapper wrapper(L"kernel32.dll");
  ASSERT_EQ(ZEV_OK, wrapper.Init());
  EXPECT_TRUE(trace.Contains("Load function clGetPlatformIDs failed"));
  wrapper.LoadQorPynExt(nullptr);

  const CLFunctionTable& cl = wrapper.Functions();
  cl_int status = CL_SUCCESS;
  // A function that returns an object reports through the status argument. One that returns a
  // status, such as clFinish below, hands back the same code directly.
  EXPECT_EQ(nullptr, cl.clCreateBufferFromImageQOR(nullptr, nullptr, &status));
  EXPECT_EQ(CL_INVALID_OPERATION, status);
  EXPECT_EQ(CL_INVALID_OPERATION, cl.clFinish(nullptr));

  EXPECT_EQ(ZEV_FAIL, CLWrapper(L"no-such-library.dll").Init());
  EXPECT_TRUE(trace.Contains("Assertion failed:Init::Load Library no-such-library.dll failed"));
}

// The maker's modules are named for the width of the program that loads them.
std::wstring MakersModule(const std::wstring& name) {
  // Eight bits to each byte of a pointer: the name ends in windesktop64.dll in a 64-bit program
  // and windesktop32.dll in a 32-bit one.
  return name + L"-windesktop" + std::to_wstring(8 * sizeof(void*)) + L".dll";
}

void ExpectRunsOn(const Compute& compute, const std::filesystem::path& library) {
  // Finds only modules that are already loaded, so the compute device must exist before this is
  // called.
  const HMODULE module = GetModuleHandleW(library.c_str());
  ASSERT_NE(nullptr, module);
  // Equal addresses prove that the function table was filled from this very module and not from
  // another copy with the same exports.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "clFlush")),
            reinterpret_cast<void*>(compute.CL().clFlush.address));
}

TEST_F(ComputeInit, EachMemoryTypeRunsOnItsOwnLibrary) {
  const std::pair<ZEV_MEMORY_TYPE, std::wstring> cases[] = {{ZEV_MEMORY_PYN_DX9, MakersModule(L"pyn")},
                                                            {ZEV_MEMORY_OPENCL, L"opencl.dll"},
                                                            {ZEV_MEMORY_PYN_DX11, MakersModule(L"pyn")}};
  for (const auto& [type, library] : cases) {
    const Compute compute(type);
    ExpectRunsOn(compute, ProgramPath().replace_filename(library));
    EXPECT_EQ(3, compute.StepOf(RegisterSource(AddSource(3))));
    // The context already holds a device of this type and must not replace it.
    EXPECT_EQ(ZEV_ALREADY_INITIALIZED, InitCompute(compute.context, type));
  }
}

TEST_F(ComputeInit, TheComputeLibraryBesideTheCoreModuleComesFirst) {
  // The child has its own loaded modules, so a compute library that other cases loaded from the
  // program's folder cannot be found instead.
  RunInChildProcess([] {
    const std::filesystem::path library = ScratchFolder() / MakersModule(L"pyn");
    const std::filesystem::path core = ScratchFolder() / MakersModule(L"zev-core");
    std::filesystem::copy_file(ProgramPath().replace_filename(MakersModule(L"pyn")), library);
    // Only the name of the core module matters here, so another library is copied under it.
    std::filesystem::copy_file(ProgramPath().replace_filename("test_converter.dll"), core);
    // Has to be loaded before the device is made and stay loaded meanwhile, because its folder is
    // where the search begins.
    const Library coreModule(core.c_str());
    ExpectRunsOn(Compute(ZEV_MEMORY_PYN_DX9), library);
  });
}

TEST_F(ComputeInit, AnUnsupportedDriverIsRefused) {
  const ZEVContextExPtr context = MakeContext();
  emulator::SetOpenCLSettings({.vendor = "Qorvane, Inc"});
  EXPECT_EQ(ZEV_OPENCL_FAILED, context->InitOpenCL(nullptr));
  // A refused initialisation must leave nothing behind in the context, which is used again below.
  EXPECT_EQ(nullptr, context->GetOpenCLContext());

  // Replaces all settings, so the vendor is back at its default. Otherwise the last call could not
  // succeed.
  emulator::SetOpenCLSettings({.computeLibrarySupportsDevice = false});
  EXPECT_EQ(ZEV_NOT_SUPPORTED, context->InitPYN_DX11());
  EXPECT_EQ(ZEV_OK, context->InitOpenCL(nullptr));
}

TEST_F(ComputeInit, ADeviceWithoutInitFailsInOrder) {
  const ZEVContextExPtr context = MakeContext();
  ZEVDeviceComputePtr device;
  ASSERT_EQ(ZEV_OK, ZEVCreateDeviceOpenCL(context, device.Receive()));
  void* pMemory = nullptr;
  // Created but not initialised. There is nothing to allocate from, yet waiting for an empty queue
  // succeeds.
  EXPECT_EQ(ZEV_OPENCL_FAILED, device->AllocBuffer(16, &pMemory));
  // The address of a local variable merely serves as a pointer that is not null.
  EXPECT_EQ(ZEV_NOT_INITIALIZED, device->ZeroBuffer(&pMemory, 0, 1));
  EXPECT_EQ(ZEV_OK, device->FinishQueue());
}

TEST_F(ComputeInit, PlanePitchFollowsWhatTheDriverOffers) {
  // A row of 100 two-byte pixels takes 200 bytes. An alignment of 32 pixels is 64 bytes, which
  // gives 256. An alignment of 0 does not mean a tight row but 512. Without the extension, or with
  // the read-only one beside it, the pitch stays at 200, and so it does for ZEV_MEMORY_PYN_DX11.
  const struct {
    ZEV_MEMORY_TYPE type;
    const char* extensions;
    uint32_t alignment;  // in pixels
    int32_t pitch;       // of 100 two-byte pixels
    int32_t extra;
  } cases[] = {
      {ZEV_MEMORY_OPENCL, "cl_khr_image2d_from_buffer", 32, 256, 0},
      {ZEV_MEMORY_OPENCL, "cl_khr_image2d_from_buffer", 0, 512, 0},
      {ZEV_MEMORY_OPENCL, "cl_khr_image2d_from_buffer cl_khr_image2d_from_buffer_read_only", 32, 200, 0},
      {ZEV_MEMORY_OPENCL, "", 32, 200, 0},
      {ZEV_MEMORY_PYN_DX11, "cl_khr_image2d_from_buffer", 32, 200, 1},
  };
  for (const auto& expected : cases) {
    // Set before the device is made, as that is when it must learn what the driver offers.
    emulator::SetOpenCLSettings({.extensions = expected.extensions, .pitchAlignment = expected.alignment});
    const Compute compute(expected.type);
    const ZEVSurfaceExPtr surface = compute.Surface(ZEV_SURFACE_U8V8, 100, 50);
    EXPECT_EQ(expected.pitch, surface->GetSurfaceData()->pitch[0]) << expected.extensions << expected.alignment;
    EXPECT_EQ(expected.extra, surface->GetSurfaceData()->extra[0]);
  }
}

TEST_F(ComputeInit, TheGpuOfTheDirect3DDeviceIsUsedAndDirect3D11Wins) {
  // Made while the default adapter is in place, as the GPU to compare with.
  const Compute onFirstGpu;
  // The Direct3D 9 device is made on another adapter, and then the default one returns for
  // everything that follows.
  emulator::SetAdapters({{.luid = {0x2000, 0}}});
  const auto direct3D9 = MakeD3D9ExDevice();
  emulator::SetAdapters({emulator::Adapter{}});

  const ZEVContextExPtr only9 = MakeContext();
  ASSERT_EQ(ZEV_OK, only9->InitDX9(direct3D9.Get()));
  const Compute followsIt(ZEV_MEMORY_OPENCL, only9);
  EXPECT_NE(onFirstGpu.device->GetNativeDevice(), only9->GetOpenCLDeviceID());
  EXPECT_TRUE(followsIt.device->IsInteropMemoryType(ZEV_MEMORY_DX9));

  const ZEVContextExPtr both = MakeContext();
  ASSERT_EQ(ZEV_OK, both->InitDX9(direct3D9.Get()));
  ASSERT_EQ(ZEV_OK, both->InitDX11(MakeD3D11Device().Get(), ZEV_DX11_0));
  const Compute split(ZEV_MEMORY_OPENCL, both);
  // Direct3D 11 sits on the default adapter and Direct3D 9 on the other. The GPU of Direct3D 11 is
  // taken, so sharing with Direct3D 9 is ruled out.
  EXPECT_EQ(onFirstGpu.device->GetNativeDevice(), both->GetOpenCLDeviceID());
  EXPECT_TRUE(split.device->IsInteropMemoryType(ZEV_MEMORY_DX11));
  EXPECT_FALSE(split.device->IsInteropMemoryType(ZEV_MEMORY_DX9));
}

TEST_F(ComputeInit, OnlyTheComputeLibrarySharesWithPlainDirect3D9) {
  const ZEVContextExPtr context = MakeContext();
  ASSERT_EQ(ZEV_OK, context->InitDX9(MakeD3D9Device().Get()));
  // The three compute devices live in one context with the same Direct3D 9 device, so the
  // difference lies in the memory type alone.
  EXPECT_FALSE(Compute(ZEV_MEMORY_OPENCL, context).device->IsInteropMemoryType(ZEV_MEMORY_DX9));
  EXPECT_FALSE(Compute(ZEV_MEMORY_PYN_DX11, context).device->IsInteropMemoryType(ZEV_MEMORY_DX9));
  EXPECT_TRUE(Compute(ZEV_MEMORY_PYN_DX9, context).device->IsInteropMemoryType(ZEV_MEMORY_DX9));
}

TEST_F(ComputeInit, AnAdoptedQueueIsRetainedAndSharesOnlyWhatItsContextWasMadeFor) {
  const Compute lender;
  const auto direct3D9 = MakeD3D9ExDevice();
  const auto direct3D11 = MakeD3D11Device();
  const auto stranger = MakeD3D11Device();
  const auto value = [](const auto& pointer) { return reinterpret_cast<cl_context_properties>(pointer.Get()); };
  // A property list is made of name and value pairs and ends with 0. This one names the context's
  // own Direct3D 11 device.
  const cl_context_properties own11[] = {CL_CONTEXT_D3D11_DEVICE_KHR, value(direct3D11), 0};
  // Names a Direct3D 11 device that the context does not use, so only sharing with Direct3D 9 may
  // be offered.
  const cl_context_properties own9[] = {CL_CONTEXT_D3D11_DEVICE_KHR, value(stranger), CL_CONTEXT_ADAPTER_D3D9EX_KHR,
                                        value(direct3D9), 0};

  for (const cl_context_properties* pProperties : std::vector<const cl_context_properties*>{own11, own9, nullptr}) {
    const ZEVContextExPtr context = MakeContext();
    ASSERT_EQ(ZEV_OK, context->InitDX9(direct3D9.Get()));
    ASSERT_EQ(ZEV_OK, context->InitDX11(direct3D11.Get(), ZEV_DX11_0));
    auto queue = MakeQueue(lender, pProperties);
    ASSERT_EQ(ZEV_OK, context->InitOpenCL(queue.get()));
    EXPECT_EQ(queue.get(), context->GetOpenCLCommandQueue());
    // Gives up the caller's reference, so from here on the queue lives only if InitOpenCL retained
    // it.
    queue.reset();

    const Compute compute(ZEV_MEMORY_OPENCL, context);
    // Compares pointers, not contents: pProperties is the very array that was put in the list.
    EXPECT_EQ(pProperties == own11, compute.device->IsInteropMemoryType(ZEV_MEMORY_DX11));
    EXPECT_EQ(pProperties == own9, compute.device->IsInteropMemoryType(ZEV_MEMORY_DX9));
    EXPECT_EQ(3, compute.StepOf(RegisterSource(AddSource(3))));
  }
}

TEST_F(ComputeInit, UnfitQueuesAreRefused) {
  const Compute lender;
  const ZEVContextExPtr context = MakeContext();
  // The queue is a temporary that lives until the call returns, so the refusal is not caused by a
  // dead handle.
  EXPECT_EQ(ZEV_OPENCL_FAILED,
            context->InitOpenCL(MakeQueue(lender, nullptr, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE).get()));
  // The queue's context spans two GPUs, which is reported differently from an unfit queue mode.
  EXPECT_EQ(ZEV_INVALID_ARG,
            context->InitOpenCL(MakeQueue(lender, nullptr, 0, OnSecondGpu().device->GetNativeDevice()).get()));

  ZEVDeviceComputePtr device;
  ASSERT_EQ(ZEV_OK, ZEVCreateDevicePYN_DX11(context, device.Receive()));
  // A device of this type makes its own queue and takes none from outside.
  EXPECT_EQ(ZEV_WRONG_STATE, device->Init(lender.device->GetNativeCommandQueue()));
}

TEST_F(ComputeInit, TheDriverRefusesAGpuThatIsNotTheContexts) {
  const Compute compute;
  const cl_device_id own = compute.device->GetNativeDevice();
  const cl_device_id foreign = OnSecondGpu().device->GetNativeDevice();
  ASSERT_NE(own, foreign);
  const CLFunctionTable& cl = compute.CL();
  cl_int status = CL_SUCCESS;
  // Here the driver is called directly, past the compute device, to pin down the errors it gives
  // for a GPU outside the context.
  EXPECT_EQ(nullptr, cl.clCreateCommandQueue(compute.device->GetNativeContext(), foreign, 0, &status));
  EXPECT_EQ(CL_INVALID_DEVICE, status);

  const char* pSource = "kernel void Nothing() {}";
  const auto program =
      Own(cl, cl.clCreateProgramWithSource(compute.device->GetNativeContext(), 1, &pSource, nullptr, nullptr));
  EXPECT_EQ(CL_INVALID_DEVICE, cl.clBuildProgram(program.get(), 1, &foreign, "", nullptr, nullptr));
  // Built for the context's own GPU first, so the queries below can fail only because of the
  // foreign one.
  ASSERT_EQ(CL_SUCCESS, cl.clBuildProgram(program.get(), 1, &own, "", nullptr, nullptr));
  size_t size = 0;
  EXPECT_EQ(CL_INVALID_DEVICE,
            cl.clGetProgramBuildInfo(program.get(), foreign, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size));
  const auto kernel = Own(cl, cl.clCreateKernel(program.get(), "Nothing", nullptr));
  EXPECT_EQ(CL_INVALID_DEVICE,
            cl.clGetKernelWorkGroupInfo(kernel.get(), foreign, CL_KERNEL_WORK_GROUP_SIZE, 0, nullptr, &size));
}

TEST_F(ComputeInit, NoFailingCallLeavesAnObjectOrAHalfMadeDevice) {
  const Compute lender;
  const auto queue = MakeQueue(lender, nullptr);
  // The lender and its queue stay alive throughout, so their objects belong to the baseline.
  const auto liveBefore = emulator::LiveObjects();
  // A null queue makes the context create its own. The other run adopts one, which takes a
  // different path through the driver.
  for (cl_command_queue adopted : {cl_command_queue{}, queue.get()}) {
    ForEachFailingCall([&] {
      const ZEVContextExPtr context = MakeContext();
      const ZEV_RESULT result = context->InitOpenCL(adopted);
      // Ends the failing before the checks. Initialisation may get through despite a failed call,
      // and the device must then work in full.
      emulator::StopFailing();
      // A device is in the context exactly when initialisation succeeded, so no half-made one is
      // left there.
      EXPECT_EQ(result == ZEV_OK, context->GetDevice(ZEV_MEMORY_OPENCL) != nullptr);
      if (result == ZEV_OK) {
        const Compute compute(ZEV_MEMORY_OPENCL, context);
        const ZEVBufferPtr buffer = compute.Buffer({1, 2, 3});
        // Clears one byte at offset 1, which turns 1, 2, 3 into 1, 0, 3.
        EXPECT_EQ(ZEV_OK, compute.device->ZeroBuffer(buffer->GetNative(), 1, 1));
        EXPECT_EQ((Bytes{1, 0, 3}), compute.Read(buffer->GetNative(), 3));
      }
      // The compute device and buffer above are already out of scope, so after this nothing beyond
      // the baseline may be alive.
      context->Terminate();
      EXPECT_EQ(liveBefore, emulator::LiveObjects());
    });
  }
}

}  // namespace
}  // namespace zev::test
