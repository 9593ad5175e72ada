#include "devices/opencl/device_compute_impl.h"

#include <atomic>
#include <utility>

#include "base/file_path_parser.h"
#include "base/library.h"
#include "base/text.h"
#include "devices/opencl/create_device.h"
#include "devices/opencl/kernel_compute_impl.h"
#include "devices/opencl/programs_compute.h"
#include "devices/opencl/sync_point.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = ZEVDeviceComputeImpl::kTraceScope;

constexpr size_t kMaxNameSize = 256;  // with its terminator

// The compute library is installed beside the framework's core module, or else beside the executable (which a null
// module handle stands for). It is never searched for.
std::wstring GetComputeLibraryPath() {
  const std::wstring coreModule = L"zev-core" + std::wstring(kModuleSuffix);
  const std::wstring modulePath = zev_get_module_path(GetModuleHandleW(coreModule.c_str()));
  if (modulePath.empty()) return {};
  return ZEVFilePathParser(modulePath).GetDirectory() + L"pyn" + kModuleSuffix;
}

ZEV_RESULT CreateDevice(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type, ZEVDeviceCompute** ppDevice) noexcept try {
  ZEV_CHECK_POINTER(pContext);
  ZEV_CHECK_POINTER(ppDevice);
  auto pDevice = ZEVMakeObject<ZEVDeviceComputeImpl>(pContext, type);
  ZEV_CHECK_RESULT(pDevice->PreInit());
  *ppDevice = pDevice.Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace

ZEV_RESULT ZEVCreateDeviceOpenCL(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept {
  return CreateDevice(pContext, ZEV_MEMORY_OPENCL, ppDevice);
}

ZEV_RESULT ZEVCreateDevicePYN_DX9(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept {
  return CreateDevice(pContext, ZEV_MEMORY_PYN_DX9, ppDevice);
}

ZEV_RESULT ZEVCreateDevicePYN_DX11(ZEVContextEx* pContext, ZEVDeviceCompute** ppDevice) noexcept {
  return CreateDevice(pContext, ZEV_MEMORY_PYN_DX11, ppDevice);
}

ZEVDeviceComputeImpl::ZEVDeviceComputeImpl(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type)
    : ZEVDeviceImpl_T(type, 0, pContext), m_profiler(GetName(), GetCounterGPU()) {}

ZEVDeviceComputeImpl::~ZEVDeviceComputeImpl() {
  if (m_clCommandQueue) CL().clFinish(m_clCommandQueue.get());
}

ZEV_RESULT ZEVDeviceComputeImpl::PreInit() try {
  if (m_pCLWrapper) return ZEV_OK;
  auto pWrapper = std::make_unique<CLWrapper>(IsSystemOpenCL() ? L"opencl.dll" : GetComputeLibraryPath());
  const ZEV_RESULT result = pWrapper->Init();
  if (result == ZEV_OK) m_pCLWrapper = std::move(pWrapper);
  return result;
} catch (...) {
  return ZEVResultFromException();
}

const CLFunctionTable& ZEVDeviceComputeImpl::CL() const {
  static constexpr CLFunctionTable kUnbound;
  return m_pCLWrapper ? m_pCLWrapper->Functions() : kUnbound;
}

ZEV_RESULT ZEVDeviceComputeImpl::FlushQueue() {
  const TimedOperation timed(this, "FlushQueue");
  CL().clFlush(m_clCommandQueue.get());
  const TimedOperation timedDump(this, "DumpEvents");
  m_profiler.DumpEvents();
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::FinishQueue() {
  FlushQueue();
  CL().clFinish(m_clCommandQueue.get());
  return ZEV_OK;
}

CLOwned<cl_event> ZEVDeviceComputeImpl::EnqueueMarker() {
  // A changing pattern keeps a driver from taking the fill for a repeat that it can skip.
  static std::atomic<uint8_t> markerCount = 0;
  const uint8_t pattern = ++markerCount;
  cl_event event = nullptr;
  const cl_int status = CL().clEnqueueFillBuffer(m_clCommandQueue.get(), m_clFakeBuffer.get(), &pattern,
                                                 sizeof(pattern), 0, kFakeBufferSize, 0, nullptr, &event);
  return Own(CL(), status == CL_SUCCESS ? event : nullptr);
}

ZEV_RESULT ZEVDeviceComputeImpl::PutSyncPoint(ZEVDeviceComputeSyncPoint** ppSyncPoint) try {
  ZEV_CHECK_POINTER(ppSyncPoint);
  *ppSyncPoint = ZEVMakeObject<ZEVDeviceComputeSyncPointImpl>(this).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceComputeImpl::GetKernel(uint64_t kernelID, ZEVKernelCompute** ppKernel) try {
  return CreateKernel(kernelID, ZEVDeviceComputePtr(this), ppKernel);
} catch (...) {
  return ZEVResultFromException();
}

ZEV_RESULT ZEVDeviceComputeImpl::CreateKernel(uint64_t kernelID, ZEVDeviceComputePtr pKeepAlive,
                                              ZEVKernelCompute** ppKernel) {
  const TimedOperation timed(this, "GetKernel");
  ZEV_CHECK(ppKernel != nullptr, ZEV_INVALID_ARG, L"GetKernel() invalid param: kernel==NULL");
  ZEVProgramsCompute& registry = ZEVProgramsCompute::Get();

  ZEVLock lock(&m_programsLock);
  BuiltProgram& built = m_programs[kernelID];
  void* pProgram = built.program.get();
  const ZEV_RESULT result = registry.GetProgram(kernelID, &pProgram, &built.buildID, this);
  if (!pProgram) m_programs.erase(kernelID);
  ZEV_CHECK_RESULT(result, L"ZEVProgramsCompute::Get().GetProgram(kernelID, (void**)&clProgramTmp, &buildID, this)");
  if (pProgram != built.program.get()) built.program = Own(CL(), static_cast<cl_program>(pProgram));

  cl_int status = CL_SUCCESS;
  auto kernel = Own(CL(), CL().clCreateKernel(built.program.get(), registry.GetKernelFunctionName(kernelID), &status));
  ZEV_CHECK_OPENCL(status, L"GetKernel(%d) clCreateKernel() failed", static_cast<int32_t>(kernelID));
  *ppKernel = ZEVMakeObject<ZEVKernelComputeImpl>(std::move(kernel), this, std::move(pKeepAlive),
                                                  registry.GetKernelName(kernelID))
                  .Detach();
  return ZEV_OK;
}

ZEVCacheStream* ZEVDeviceComputeImpl::GetProgramCache() try {
  ZEVLock lock(&m_cacheLock);
  if (!m_pProgramCache) {
    const std::wstring version = ReadPlatformVersion();
    ZEVCacheImpl::Get()->OpenStream(MakeCacheFileName(version, ReadDeviceName()).c_str(), m_pProgramCache.Receive());
  }
  return m_pProgramCache.Get();
} catch (...) {
  return nullptr;
}

std::wstring ZEVDeviceComputeImpl::ReadPlatformVersion() {
  cl_platform_id platform = nullptr;
  GetInfo(CL().clGetDeviceInfo, m_clDevice, CL_DEVICE_PLATFORM, &platform);
  std::string version = GetInfoText(CL().clGetPlatformInfo, platform, CL_PLATFORM_VERSION);
  if (version.size() + 1 >= kMaxNameSize) {
    ZEV_REPORT(Condition, 0, L"platformNameLenght < 256");
    version.clear();  // it would not fit in a file name
  }
  return zev_mbs_to_wstring(version);
}

std::wstring ZEVDeviceComputeImpl::ReadDeviceName() {
  const std::string name = GetInfoText(CL().clGetDeviceInfo, m_clDevice, CL_DEVICE_NAME);
  return !name.empty() && name.size() < kMaxNameSize ? zev_mbs_to_wstring(name) : m_adapterDescription;
}

}  // namespace zev
