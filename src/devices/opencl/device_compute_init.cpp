// How a compute device finds its platform and GPU, and comes by its OpenCL context and queue.
#include <cstring>
#include <utility>

#include "devices/opencl/device_compute_impl.h"
#include "zev/device_dx11.h"
#include "zev/device_dx9.h"

namespace zev {
namespace {

cl_context_properties AsProperty(const void* pObject) { return reinterpret_cast<cl_context_properties>(pObject); }

bool HasContextProperty(const std::map<cl_context_properties, cl_context_properties>& properties,
                        cl_context_properties key, const void* pValue) {
  const auto found = properties.find(key);
  return pValue && found != properties.end() && found->second == AsProperty(pValue);
}

template <typename Direct3DDevice>
std::wstring DescriptionOf(ZEVDevice* pDevice) {
  const ZEVInterfacePtr_T<Direct3DDevice> pDirect3D(pDevice);
  return pDirect3D ? pDirect3D->GetDescription() : L"";
}

// Only the compute library's devices are bound to one Direct3D device.
std::wstring GetAdapterDescription(ZEVContextEx* pContext, ZEV_MEMORY_TYPE type) {
  switch (type) {
    case ZEV_MEMORY_PYN_DX9: return DescriptionOf<ZEVDeviceDX9>(pContext->GetDevice(ZEV_MEMORY_DX9));
    case ZEV_MEMORY_PYN_DX11: return DescriptionOf<ZEVDeviceDX11>(pContext->GetDevice(ZEV_MEMORY_DX11));
    default: return {};
  }
}

// An OpenGL context must be idle while an OpenCL context is made; a framework context without one refuses the lock.
class OpenGLLock {
 public:
  explicit OpenGLLock(ZEVContext* pContext) : m_pLocked(pContext->LockOpenGL() == ZEV_OK ? pContext : nullptr) {}
  ~OpenGLLock() {
    if (m_pLocked) m_pLocked->UnlockOpenGL();
  }
  OpenGLLock(const OpenGLLock&) = delete;
  OpenGLLock& operator=(const OpenGLLock&) = delete;

 private:
  ZEVContext* const m_pLocked;
};

}  // namespace

ZEV_RESULT ZEVDeviceComputeImpl::Init(cl_command_queue queue) try {
  const TimedOperation timed(this, "Init");
  m_image2DFromBuffer = false;
  m_programs.clear();  // those of an earlier Init belong to its context
  m_adapterDescription = GetAdapterDescription(GetContext(), GetType());

  if (const ZEV_RESULT result = ChoosePlatform(); result != ZEV_OK) return result;
  ZEV_CHECK_RESULT(LoadExtensions());
  if (const ZEV_RESULT result = queue ? AdoptQueue(queue) : CreateOwnQueue(); result != ZEV_OK) return result;

  void* pFakeBuffer = nullptr;
  ZEV_CHECK_OPENCL(AllocBuffer(kFakeBufferSize, &pFakeBuffer), L"AllocBuffer(256, (void**)&m_clFakeBuffer)");
  m_clFakeBuffer = Own(CL(), AsMemory(pFakeBuffer));
  m_profiler.CalibrateClock(CL(), m_clCommandQueue.get(), m_clFakeBuffer.get(), kFakeBufferSize);
  return LoadZeroKernel();
} catch (...) {
  return ZEVResultFromException();
}

// A machine without the supported platform is no error worth a trace line.
ZEV_RESULT ZEVDeviceComputeImpl::ChoosePlatform() {
  cl_uint count = 0;
  CL().clGetPlatformIDs(0, nullptr, &count);
  std::vector<cl_platform_id> platforms(count);
  if (count > 0) {
    ZEV_CHECK_OPENCL(CL().clGetPlatformIDs(count, platforms.data(), nullptr), L"clGetPlatformIDs() failed");
  }
  for (cl_platform_id platform : platforms) {
    char vendor[1000] = {};
    ZEV_CHECK_OPENCL(GetInfo(CL().clGetPlatformInfo, platform, CL_PLATFORM_VENDOR, &vendor),
                     L"clGetPlatformInfo() failed");
    if (std::strcmp(vendor, kCLPlatformVendor) == 0) {
      m_clPlatform = platform;
      return ZEV_OK;
    }
  }
  return ZEV_OPENCL_FAILED;
}

ZEV_RESULT ZEVDeviceComputeImpl::LoadExtensions() {
  ZEV_CHECK(m_clPlatform != nullptr, ZEV_OPENCL_FAILED, L"Platform not found");
  m_pCLWrapper->LoadQorPynExt(m_clPlatform);
  m_pCLWrapper->LoadQorThreadTraceExt(m_clPlatform);
  m_pCLWrapper->LoadKhrGLSharingExt(m_clPlatform);
  m_pCLWrapper->LoadKhrDX9MediaSharingExt(m_clPlatform);
  m_pCLWrapper->LoadKhrD3D11SharingExt(m_clPlatform);
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::CreateOwnQueue() {
  std::vector<cl_context_properties> properties;
  cl_device_id device = SetUpSharing(properties);
  properties.insert(properties.end(),
                    {CL_CONTEXT_INTEROP_USER_SYNC, CL_TRUE, CL_CONTEXT_PLATFORM, AsProperty(m_clPlatform), 0});
  if (!device) {
    ZEV_CHECK_OPENCL(CL().clGetDeviceIDs(m_clPlatform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr),
                     L"Init::clGetDeviceIDs failed");
    ZEV_CHECK(device != nullptr, ZEV_OPENCL_FAILED, L"No GPU device found");
    KeepDeviceID(device);
  }

  if (IsSystemOpenCL()) {
    m_image2DFromBuffer = ListsImage2DFromBuffer(device);
  } else {
    cl_uint support = 0;
    const cl_int status = GetInfo(CL().clGetDeviceInfo, device, kCLDeviceSupportQOR, &support);
    if (status != CL_SUCCESS || support == kCLDeviceUnsupportedQOR) return ZEV_NOT_SUPPORTED;
    m_image2DFromBuffer = true;
  }
  return CreateContextAndQueue(properties.data(), device);
}

// Answers the GPU behind the context's Direct3D devices, or null. If the two are on different GPUs, Direct3D 11 wins.
cl_device_id ZEVDeviceComputeImpl::SetUpSharing(std::vector<cl_context_properties>& properties) {
  cl_device_id interopDevice = nullptr;
  const auto share = [&](cl_device_id device, ZEV_MEMORY_TYPE type, cl_context_properties key, void* pDirect3D) {
    if (!device || (interopDevice && device != interopDevice)) return;
    interopDevice = device;
    properties.insert(properties.end(), {key, AsProperty(pDirect3D)});
    m_interopTypes.insert(type);
  };

  if (GetType() != ZEV_MEMORY_PYN_DX9) {
    share(GetDeviceIDFromDX11(), ZEV_MEMORY_DX11, CL_CONTEXT_D3D11_DEVICE_KHR, GetD3D11Device());
  }
  if (GetType() != ZEV_MEMORY_PYN_DX11) {
    if (IDirect3DDevice9* pDeviceEx = GetContext()->GetDX9(ZEV_DX9_EX)) {
      share(GetDeviceIDFromDX9(), ZEV_MEMORY_DX9, CL_CONTEXT_ADAPTER_D3D9EX_KHR, pDeviceEx);
    } else if (GetType() == ZEV_MEMORY_PYN_DX9) {
      share(GetDeviceIDFromDX9(), ZEV_MEMORY_DX9, CL_CONTEXT_ADAPTER_D3D9_KHR, GetContext()->GetDX9(ZEV_DX9));
    }
  }
  return interopDevice;
}

ZEV_RESULT ZEVDeviceComputeImpl::CreateContextAndQueue(const cl_context_properties* pProperties, cl_device_id device) {
  const OpenGLLock lock(GetContext());
  cl_int status = CL_SUCCESS;
  auto context = Own(CL(), CL().clCreateContext(pProperties, 1, &device, nullptr, nullptr, &status));
  ZEV_CHECK_OPENCL(status, L"Init::clCreateContext failed");

  const cl_command_queue_properties queueProperties = m_profiler.IsEnabled() ? CL_QUEUE_PROFILING_ENABLE : 0;
  auto queue = Own(CL(), CL().clCreateCommandQueue(context.get(), device, queueProperties, &status));
  ZEV_CHECK_OPENCL(status, L"Init::clCreateCommandQueue failed");

  m_clCommandQueue = std::move(queue);
  m_clDevice = device;
  m_clContext = std::move(context);

  // A device that cannot make images over buffers answers 0.
  cl_uint alignment = 0;
  if (IsSystemOpenCL()) GetInfo(CL().clGetDeviceInfo, device, kCLDeviceImagePitchAlignment, &alignment);
  if (alignment != 0) m_pitchAlignment = alignment;
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::AdoptQueue(cl_command_queue queue) {
  ZEV_CHECK(IsSystemOpenCL(), ZEV_WRONG_STATE, L"Only OpenCL compute device can be initialized externally");

  cl_command_queue_properties queueProperties = 0;
  ZEV_CHECK_OPENCL(GetInfo(CL().clGetCommandQueueInfo, queue, CL_QUEUE_PROPERTIES, &queueProperties),
                   L"clGetCommandQueueInfo(commandQueue, CL_QUEUE_PROPERTIES, sizeof(cl_command_queue_properties), "
                   L"&queueProperties, &propsSize)");
  ZEV_CHECK(!(queueProperties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE), ZEV_OPENCL_FAILED,
            L"Passed CL command queue should not have CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE");

  cl_context context = nullptr;
  ZEV_CHECK_OPENCL(GetInfo(CL().clGetCommandQueueInfo, queue, CL_QUEUE_CONTEXT, &context),
                   L"clGetCommandQueueInfo(commandQueue, CL_QUEUE_CONTEXT, sizeof(cl_context), &context, NULL)");
  size_t devicesSize = 0;
  ZEV_CHECK_OPENCL(CL().clGetContextInfo(context, CL_CONTEXT_DEVICES, 0, nullptr, &devicesSize),
                   L"clGetContextInfo(context, CL_CONTEXT_DEVICES, 0, NULL, &devicesSize)");
  ZEV_CHECK(devicesSize == sizeof(cl_device_id), ZEV_INVALID_ARG,
            L"Command queue passed externally should be created on single-GPU context");

  cl_device_id device = nullptr;
  ZEV_CHECK_OPENCL(GetInfo(CL().clGetCommandQueueInfo, queue, CL_QUEUE_DEVICE, &device),
                   L"clGetCommandQueueInfo(commandQueue, CL_QUEUE_DEVICE, sizeof(cl_device_id), &deviceID, NULL)");
  ZEV_CHECK(device != nullptr, ZEV_OPENCL_FAILED, L"deviceID != NULL");
  m_image2DFromBuffer = ListsImage2DFromBuffer(device);
  m_clDevice = device;

  ZEV_CHECK_OPENCL(CL().clRetainCommandQueue(queue), L"clRetainCommandQueue(commandQueue)");
  m_clCommandQueue = Own(CL(), queue);
  ZEV_CHECK_OPENCL(CL().clRetainContext(context), L"clRetainContext(context)");
  m_clContext = Own(CL(), context);
  return DetectSharing();
}

ZEV_RESULT ZEVDeviceComputeImpl::ReadContextProperties(ContextProperties& properties) {
  size_t size = 0;
  ZEV_CHECK_OPENCL(CL().clGetContextInfo(m_clContext.get(), CL_CONTEXT_PROPERTIES, 0, nullptr, &size),
                   L"clGetContextInfo(context, CL_CONTEXT_PROPERTIES, 0, NULL, &sizeRequired)");
  std::vector<cl_context_properties> list(size / sizeof(cl_context_properties));
  if (list.empty()) return ZEV_OK;  // a context made without properties has not even the terminator

  ZEV_CHECK_OPENCL(CL().clGetContextInfo(m_clContext.get(), CL_CONTEXT_PROPERTIES,
                                         list.size() * sizeof(cl_context_properties), list.data(), nullptr),
                   L"clGetContextInfo(context, CL_CONTEXT_PROPERTIES, contextProperties.size() * "
                   L"sizeof(cl_context_properties), &contextProperties[0], NULL)");
  for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2) properties[list[i]] = list[i + 1];
  return ZEV_OK;
}

ZEV_RESULT ZEVDeviceComputeImpl::DetectSharing() {
  ContextProperties properties;
  if (const ZEV_RESULT result = ReadContextProperties(properties); result != ZEV_OK) return result;
  if (IsDX9InteropContext(properties) && GetDeviceIDFromDX9() == m_clDevice) m_interopTypes.insert(ZEV_MEMORY_DX9);
  if (IsDX11InteropContext(properties) && GetDeviceIDFromDX11() == m_clDevice) m_interopTypes.insert(ZEV_MEMORY_DX11);
  return ZEV_OK;
}

// A caller's OpenCL context shares surfaces only with the very Direct3D devices that it was created for.
bool ZEVDeviceComputeImpl::IsDX9InteropContext(const ContextProperties& properties) {
  return HasContextProperty(properties, CL_CONTEXT_ADAPTER_D3D9EX_KHR, GetContext()->GetDX9(ZEV_DX9));
}

bool ZEVDeviceComputeImpl::IsDX11InteropContext(const ContextProperties& properties) {
  return HasContextProperty(properties, CL_CONTEXT_D3D11_DEVICE_KHR, GetD3D11Device());
}

// Planes are written to, so the read-only variant is of no use.
bool ZEVDeviceComputeImpl::ListsImage2DFromBuffer(cl_device_id device) {
  const std::string extensions = GetInfoText(CL().clGetDeviceInfo, device, CL_DEVICE_EXTENSIONS);
  return extensions.find("cl_khr_image2d_from_buffer") != std::string::npos &&
         extensions.find("cl_khr_image2d_from_buffer_read_only") == std::string::npos;
}

cl_device_id ZEVDeviceComputeImpl::GetDeviceIDFromDX9() {
  cl_dx9_media_adapter_type_khr type = CL_ADAPTER_D3D9EX_KHR;
  IDirect3DDevice9* pAdapter = GetContext()->GetDX9(ZEV_DX9_EX);
  if (!pAdapter) {
    type = CL_ADAPTER_D3D9_KHR;
    pAdapter = GetContext()->GetDX9(ZEV_DX9);
  }
  if (!pAdapter) return nullptr;

  cl_device_id device = nullptr;
  CL().clGetDeviceIDsFromDX9MediaAdapterKHR(m_clPlatform, 1, &type, &pAdapter,
                                            CL_PREFERRED_DEVICES_FOR_DX9_MEDIA_ADAPTER_KHR, 1, &device, nullptr);
  return KeepDeviceID(device);
}

cl_device_id ZEVDeviceComputeImpl::GetDeviceIDFromDX11() {
  ID3D11Device* pDirect3D = GetD3D11Device();
  if (!pDirect3D) return nullptr;
  cl_device_id device = nullptr;
  const cl_int status = CL().clGetDeviceIDsFromD3D11KHR(m_clPlatform, CL_D3D11_DEVICE_KHR, pDirect3D,
                                                        CL_PREFERRED_DEVICES_FOR_D3D11_KHR, 1, &device, nullptr);
  return status == CL_SUCCESS ? KeepDeviceID(device) : nullptr;
}

cl_device_id ZEVDeviceComputeImpl::KeepDeviceID(cl_device_id device) {
  if (device) m_obtainedDevices.push_back(Own(CL(), device));
  return device;
}

ID3D11Device* ZEVDeviceComputeImpl::GetD3D11Device() {
  return GetContext()->GetDX11(GetType() == ZEV_MEMORY_PYN_DX11 ? ZEV_DX11_1 : ZEV_DX11_0);
}

}  // namespace zev
