// Platforms, devices and contexts. The ids are the emulator's own; behind all of them is the run-time's one device.
#include <algorithm>
#include <span>

#include "emulator/opencl/objects.h"
#include "emulator/opencl/settings.h"

namespace zev::emulator {
namespace {

char g_platformNames[2];  // only their addresses matter
const cl_platform_id kPlatforms[] = {reinterpret_cast<cl_platform_id>(&g_platformNames[0]),
                                     reinterpret_cast<cl_platform_id>(&g_platformNames[1])};
// The second in the list, so a caller that simply takes the first finds no device there, and
// learns nothing about it but its vendor.
const cl_platform_id kOwnPlatform = kPlatforms[1];

// The same in both libraries, and in every run.
cl_device_id DeviceOf(const Adapter& adapter) {
  // Doubling and adding one gives an odd number, so an id is never null: a LowPart of 0 becomes 1,
  // and 5 becomes 11. The id is only a tag to compare; calls to the run-time get RuntimeDevice()
  // in its place.
  return reinterpret_cast<cl_device_id>(uintptr_t{adapter.luid.LowPart} * 2 + 1);
}

// Walks the name and value pairs up to the terminating zero and copies them with a zero at the
// end, the form in which clGetContextInfo returns them: a platform pair is kept as three values.
// Without a list `kept` stays empty, and that query then answers zero bytes. On a failure `kept`
// may hold the pairs that passed so far, so the caller must drop it.
cl_int CheckProperties(const cl_context_properties* pProperties, cl_device_id device,
                       std::vector<cl_context_properties>& kept) {
  if (!pProperties) return CL_SUCCESS;
  for (; *pProperties != 0; pProperties += 2) {
    // Cast before the name is known, so the pointer may be used only in the Direct3D cases; for
    // other names the value is a platform or a flag.
    auto* pObject = reinterpret_cast<IUnknown*>(pProperties[1]);
    switch (pProperties[0]) {
      case CL_CONTEXT_PLATFORM:
        if (reinterpret_cast<cl_platform_id>(pProperties[1]) != kOwnPlatform) return CL_INVALID_PLATFORM;
        break;
      case CL_CONTEXT_D3D11_DEVICE_KHR:
        if (DeviceBehind(pObject) != device) return CL_INVALID_D3D11_DEVICE_KHR;
        break;
      case CL_CONTEXT_ADAPTER_D3D9_KHR:
      case CL_CONTEXT_ADAPTER_D3D9EX_KHR:
        if (DeviceBehind(pObject) != device) return CL_INVALID_DX9_MEDIA_ADAPTER_KHR;
        break;
      case CL_CONTEXT_INTEROP_USER_SYNC: break;
      default: return CL_INVALID_PROPERTY;
    }
    kept.insert(kept.end(), pProperties, pProperties + 2);
  }
  kept.push_back(0);
  return CL_SUCCESS;
}

}  // namespace

cl_device_id DeviceBehind(IUnknown* pDirect3DDevice) {
  const std::optional<Adapter> adapter = AdapterOf(pDirect3DDevice);
  return adapter ? DeviceOf(*adapter) : nullptr;
}

extern "C" {

cl_int CL_API_CALL clGetPlatformIDs(cl_uint capacity, cl_platform_id* pPlatforms, cl_uint* pCount) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  // Without a run-time device the list is empty, yet the call succeeds. Otherwise the count is 2
  // whatever the capacity: with a capacity of 1 one id is written and 2 is still reported, so that
  // the caller can ask again.
  const cl_uint count = RuntimeDevice() ? std::size(kPlatforms) : 0;
  if (pPlatforms) std::copy_n(kPlatforms, std::min(capacity, count), pPlatforms);
  if (pCount) *pCount = count;
  return CL_SUCCESS;
}

cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t capacity, void* pValue,
                                     size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  const InfoReply reply{capacity, pValue, pSize};
  // Has to come before the platform check below, which turns down every other question about the
  // first platform.
  if (platform == kPlatforms[0] && name == CL_PLATFORM_VENDOR) return reply.Text("Another Maker");
  if (platform != kOwnPlatform) return CL_INVALID_PLATFORM;
  if (name == CL_PLATFORM_VENDOR) return reply.Text(GetOpenCLSettings().vendor);
  if (name == CL_PLATFORM_VERSION) return reply.Text(GetOpenCLSettings().version);
  return CL_INVALID_VALUE;
}

void* CL_API_CALL clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char* name) {
  // Here a failure is a function that the platform lacks.
  return EnterCL(__func__) == CL_SUCCESS && platform == kOwnPlatform ? FindExtension(name) : nullptr;
}

cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint capacity,
                                  cl_device_id* pDevices, cl_uint* pCount) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  // The type is a bit mask: CL_DEVICE_TYPE_ALL contains the GPU bit and passes, CL_DEVICE_TYPE_CPU
  // alone does not.
  if (platform != kOwnPlatform || !(type & CL_DEVICE_TYPE_GPU)) return CL_DEVICE_NOT_FOUND;
  if (pDevices && capacity > 0) *pDevices = DeviceOf(Adapter{});
  if (pCount) *pCount = 1;
  return CL_SUCCESS;
}

cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info name, size_t capacity, void* pValue,
                                   size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  // Any id but null is accepted, and the answers below do not depend on which one it is.
  if (!device) return CL_INVALID_DEVICE;
  const InfoReply reply{capacity, pValue, pSize};
  const OpenCLSettings settings = GetOpenCLSettings();
  switch (name) {
    case CL_DEVICE_TYPE: return reply.Value<cl_device_type>(CL_DEVICE_TYPE_GPU);
    case CL_DEVICE_PLATFORM: return reply.Value(kOwnPlatform);
    case CL_DEVICE_NAME: return reply.Text(settings.deviceName);
    case CL_DEVICE_EXTENSIONS: return reply.Text(settings.extensions);
    case kCLDeviceImagePitchAlignment: return reply.Value(settings.pitchAlignment);
    case kCLDeviceSupportQOR:
      if (!IsComputeLibrary()) return CL_INVALID_VALUE;
      return reply.Value(settings.computeLibrarySupportsDevice ? 0 : kCLDeviceUnsupportedQOR);
    // Whatever is not overridden above describes the run-time's real device, so its id replaces
    // the caller's.
    default: return Runtime().clGetDeviceInfo(RuntimeDevice(), name, capacity, pValue, pSize);
  }
}

// Only sub-devices are counted.
cl_int CL_API_CALL clReleaseDevice(cl_device_id) {
  Note(__func__);
  return CL_SUCCESS;
}

cl_context CL_API_CALL clCreateContext(const cl_context_properties* pProperties, cl_uint deviceCount,
                                       const cl_device_id* pDevices,
                                       void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*,
                                       cl_int* pStatus) {
  return Created<cl_context>(pStatus, [&](cl_context& handle) -> cl_int {
    // The name is spelled out because __func__ inside a lambda names the lambda's call operator.
    ZEV_RETURN_IF_FAILED(EnterCL("clCreateContext"));
    if (deviceCount == 0 || !pDevices) return CL_INVALID_VALUE;
    std::vector<cl_context_properties> properties;
    // Checked before the run-time creates anything, so a refusal leaves nothing to release.
    // Direct3D devices are compared with the first named device only.
    ZEV_RETURN_IF_FAILED(CheckProperties(pProperties, pDevices[0], properties));

    cl_device_id device = RuntimeDevice();
    cl_int status = CL_SUCCESS;
    // The run-time gets one device and no properties: the application's platform and device ids
    // are the emulator's own and mean nothing to it.
    handle = Runtime().clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    ZEV_RETURN_IF_FAILED(status);
    // From here the object owns the handle and releases it in its destructor. Devices and
    // properties are filled in before Publish, after which other threads can find the context.
    const auto context = std::make_shared<CLContext>(handle);
    for (const cl_device_id named : std::span(pDevices, deviceCount)) {
      // Naming A, B, A keeps A, B. The length matters later: clGetKernelWorkGroupInfo takes a null
      // device only if the context has exactly one.
      if (std::ranges::count(context->devices, named) == 0) context->devices.push_back(named);  // as OpenCL does
    }
    context->properties = std::move(properties);
    Publish(context);
    return CL_SUCCESS;
  });
}

cl_int CL_API_CALL clGetContextInfo(cl_context handle, cl_context_info name, size_t capacity, void* pValue,
                                    size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  const auto context = Find<CLContext>(__func__, handle);
  if (!context) return CL_INVALID_CONTEXT;
  const auto replyWith = [&](const auto& list) {
    return InfoReply{capacity, pValue, pSize}.Bytes(list.data(), std::span(list).size_bytes());
  };
  if (name == CL_CONTEXT_DEVICES) return replyWith(context->devices);
  if (name == CL_CONTEXT_PROPERTIES) return replyWith(context->properties);
  return CL_INVALID_VALUE;
}

cl_int CL_API_CALL clRetainContext(cl_context context) { return RetainObject(__func__, context, CL_INVALID_CONTEXT); }
cl_int CL_API_CALL clReleaseContext(cl_context context) { return ReleaseObject(__func__, context, CL_INVALID_CONTEXT); }

}  // extern "C"
}  // namespace zev::emulator
