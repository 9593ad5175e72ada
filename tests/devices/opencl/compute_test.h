// The fixture of the compute device's tests, and a kernel whose result is easy to foretell.
#pragma once

#include <functional>
#include <string>

#include "devices/opencl/cl_support.h"
#include "emulator/opencl/settings.h"
#include "support/driver_test.h"
#include "support/surfaces.h"
#include "zev/device_compute.h"

namespace zev::test {

// Two kernels that add to every byte of an image: `Add` its argument and STEP, `AddStep` only STEP.
std::string AddSource(int step);

// These fail the case when the registry does.
uint64_t RegisterSource(const std::string& source, const char* function = "Add", const char* options = nullptr);
uint64_t RegisterFile(const std::wstring& path, const char* function = "Add");

// What `Add` or `AddStep` must make of a picture.
Picture Added(Picture picture, int amount);

// Enqueues the kernel for every plane; `amount` is Add's argument.
ZEV_RESULT EnqueueAdd(ZEVKernelCompute* pKernel, const ZEVSurfaceData& dst, const ZEVSurfaceData& src, int amount = 0);

ZEV_RESULT InitCompute(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type);

int BuildsFromSource();

// A context with a compute device.
struct Compute {
  explicit Compute(ZEV_MEMORY_TYPE type = ZEV_MEMORY_OPENCL, ZEVContextExPtr pContext = MakeContext());

  const CLFunctionTable& CL() const { return *device->GetCLFunctionTable(); }
  ZEVSurfaceExPtr Surface(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) const;
  ZEVBufferPtr Buffer(const Bytes& content) const;
  Bytes Read(void* pBuffer, size_t size) const;

  // Runs a kernel of AddSource over an NV12 surface and answers how much it added to each byte, or -1.
  int StepOf(uint64_t kernelID) const;

  ZEVContextExPtr context;
  ZEVDeviceComputePtr device;
};

// Nothing that is enqueued on the device runs until this is opened.
class QueueGate {
 public:
  explicit QueueGate(ZEVDeviceCompute* pDevice);
  ~QueueGate() { Open(); }

  // A negative status aborts what waits behind the gate, which must all be commands with events.
  void Open(cl_int status = CL_COMPLETE);

 private:
  const CLFunctionTable& m_cl;
  CLOwned<cl_event> m_event;
  CLOwned<cl_event> m_barrier;
};

// Calls `attempt` with the first driver call failing, then the second, and so on until it gets through untouched.
void ForEachFailingCall(const std::function<void()>& attempt);

// The folder of the binary cache is chosen once for each process. So only child processes have one, in the case's
// scratch folder.
class ComputeTest : public DriverTest {
 protected:
  ComputeTest();
};

}  // namespace zev::test
