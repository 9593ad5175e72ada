/*
 * Implements the helpers of the compute device's tests. A kernel adds a known step to each byte of
 * an image, so running it over a surface and comparing pictures tells which source and options
 * were built. Compute provides the context and device for that, QueueGate holds the queue back,
 * and ForEachFailingCall repeats an attempt with a different driver call failing each time.
 */
#include "devices/opencl/compute_test.h"

#include <cstdlib>
#include <utility>

#include "devices/opencl/programs_compute.h"
#include "support/child_process.h"

namespace zev::test {

std::string AddSource(int step) {
  // The guard lets a build option such as -DSTEP=5 override the step in the text, which shows
  // whether options reached the compiler.
  return "#ifndef STEP\n#define STEP " + std::to_string(step) + R"(
#endif
kernel void Add(write_only image2d_t dst, read_only image2d_t src, int amount) {
  int2 at = (int2)(get_global_id(0), get_global_id(1));
  write_imageui(dst, at, (read_imageui(src, at) + (uint)(amount + STEP)) & 0xFFu);
}
kernel void AddStep(write_only image2d_t dst, read_only image2d_t src, int unused) { Add(dst, src, 0); }
)";
}

uint64_t RegisterSource(const std::string& source, const char* function, const char* options) {
  uint64_t id = 0;
  EXPECT_EQ(ZEV_OK, ZEVProgramsCompute::Get().RegisterKernelSource(&id, L"Adding", function, source.size(),
                                                                   source.data(), options));
  return id;
}

uint64_t RegisterFile(const std::wstring& path, const char* function) {
  uint64_t id = 0;
  EXPECT_EQ(ZEV_OK,
            ZEVProgramsCompute::Get().RegisterKernelSourceFile(&id, L"Adding", function, path.c_str(), nullptr));
  return id;
}

Picture Added(Picture picture, int amount) {
  for (Bytes& plane : picture.planes) {
    // Wraps like the kernel's mask with 0xFF: 250 plus 10 gives 4 in both.
    for (uint8_t& byte : plane) byte += amount;
  }
  return picture;
}

ZEV_RESULT EnqueueAdd(ZEVKernelCompute* pKernel, const ZEVSurfaceData& dst, const ZEVSurfaceData& src, int amount) {
  // Set once, because a kernel keeps its arguments between enqueues. Only the two images change
  // with the plane. After the first failure the remaining calls are skipped and that result is
  // returned.
  ZEV_RESULT result = pKernel->SetArgInt32(2, amount);
  for (int32_t plane = 0; plane < ZEVSurfaceGetPlanesCount(src.format); ++plane) {
    // The range comes from the source, so dst needs planes of at least that size.
    const size_t global[] = {static_cast<size_t>(src.pPlanesWidth[plane]),
                             static_cast<size_t>(src.pPlanesHeight[plane])};
    const size_t anyLocal[] = {0};
    if (result == ZEV_OK) result = pKernel->SetArgImage(0, dst.native[plane]);
    if (result == ZEV_OK) result = pKernel->SetArgImage(1, src.native[plane]);
    if (result == ZEV_OK) result = pKernel->Enqueue(2, nullptr, global, anyLocal);
  }
  return result;
}

ZEV_RESULT InitCompute(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type) {
  if (type == ZEV_MEMORY_OPENCL) return pContext->InitOpenCL(nullptr);
  // Any type other than the two named here is taken for ZEV_MEMORY_PYN_DX11.
  return type == ZEV_MEMORY_PYN_DX9 ? pContext->InitPYN_DX9() : pContext->InitPYN_DX11();
}

// Counts only builds from text, so a program loaded from a binary does not raise it.
int BuildsFromSource() { return emulator::CallCount("clCreateProgramWithSource"); }

Compute::Compute(ZEV_MEMORY_TYPE type, ZEVContextExPtr pContext) : context(std::move(pContext)) {
  // A device that the context already has is used as it is, which lets a case prepare the context
  // itself. A constructor cannot return a failure, so it throws.
  if (!context->GetDevice(type) && InitCompute(context, type) != ZEV_OK) throw std::runtime_error("no compute device");
  device = ZEVDeviceComputePtr(context->GetDevice(type));
}

ZEVSurfaceExPtr Compute::Surface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) const {
  return MakeSurface(context, device->GetType(), format, width, height);
}

ZEVBufferPtr Compute::Buffer(const Bytes& content) const {
  ZEVBufferPtr buffer;
  EXPECT_EQ(ZEV_OK, context->AllocBuffer(device->GetType(), content.size(), buffer.Receive()));
  EXPECT_EQ(ZEV_OK, device->CopyBufferFromHost(buffer->GetNative(), 0, content.data(), content.size(), true));
  return buffer;
}

Bytes Compute::Read(void* pBuffer, size_t size) const {
  Bytes content(size);
  EXPECT_EQ(ZEV_OK, device->CopyBufferToHost(content.data(), pBuffer, 0, size, true));
  return content;
}

int Compute::StepOf(uint64_t kernelID) const {
  ZEVKernelComputePtr kernel;
  if (device->GetKernel(kernelID, kernel.Receive()) != ZEV_OK) return -1;
  const ZEVSurfaceExPtr src = Surface(ZEV_SURFACE_NV12, 16, 8);
  const ZEVSurfaceExPtr dst = Surface(ZEV_SURFACE_NV12, 16, 8);
  const Picture input = FillSurface(src, 1);
  EXPECT_EQ(ZEV_OK, EnqueueAdd(kernel, *dst->GetSurfaceData(), *src->GetSurfaceData()));
  const Picture output = ReadSurface(dst);
  // Taken from the first byte and cut to 8 bits, so a wrapped sum still gives the step: 250 to 2
  // is 8. The whole picture, chroma included, must then agree, or the answer is -1.
  const uint8_t step = output.planes[0][0] - input.planes[0][0];
  return output == Added(input, step) ? step : -1;
}

QueueGate::QueueGate(ZEVDeviceCompute* pDevice)
    : m_cl(*pDevice->GetCLFunctionTable()),
      m_event(Own(m_cl, m_cl.clCreateUserEvent(pDevice->GetNativeContext(), nullptr))) {
  cl_event event = m_event.get();
  cl_event barrier = nullptr;
  // The barrier waits for an event that only Open completes, and later commands in the queue wait
  // for the barrier.
  EXPECT_EQ(CL_SUCCESS, m_cl.clEnqueueBarrierWithWaitList(pDevice->GetNativeCommandQueue(), 1, &event, &barrier));
  m_barrier = Own(m_cl, barrier);
}

void QueueGate::Open(cl_int status) {
  // OpenCL lets the status of a user event be set just once. Resetting the event makes the
  // destructor's call harmless after an explicit Open.
  if (m_event) m_cl.clSetUserEventStatus(m_event.get(), status);
  m_event.reset();
}

void ForEachFailingCall(const std::function<void()>& attempt) {
  // Gives up once the case has failed, so the first bad call is the one reported.
  for (int nth = 1; !::testing::Test::HasFailure(); ++nth) {
    const size_t failedBefore = emulator::FailedCalls().size();
    emulator::FailCall(emulator::kAnyCall, E_FAIL, nth);
    attempt();
    emulator::StopFailing();
    const std::vector<std::string> failed = emulator::FailedCalls();
    // No new failure means that the attempt made fewer than nth calls, so every one of them has
    // had its turn.
    if (failed.size() == failedBefore) return;
    EXPECT_FALSE(::testing::Test::HasFailure()) << "when call " << nth << ", " << failed.back() << ", failed";
  }
}

// The environment belongs to the whole process, so it is set before the body of each case.
ComputeTest::ComputeTest() { _wputenv_s(L"APPDATA", IsChildProcess() ? ScratchFolder().c_str() : L""); }

}  // namespace zev::test
