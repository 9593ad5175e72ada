// The two Khronos sharing extensions, over the emulated Direct3D's own memory, and the driver's image views.
#include <algorithm>
#include <map>

#include "emulator/opencl/formats.h"
#include "emulator/opencl/objects.h"
#include "emulator/opencl/shared_formats.h"

namespace zev::emulator {
namespace {

using Microsoft::WRL::ComPtr;

// Serves both extensions, since either kind of Direct3D device converts to IUnknown. At most one
// device is written, and `*pDevices` stays untouched on failure.
cl_int AnswerDevice(std::string_view call, Arguments arguments, IUnknown* pDirect3D, cl_device_id* pDevices) {
  ZEV_RETURN_IF_FAILED(EnterCL(call, arguments));
  cl_device_id device = DeviceBehind(pDirect3D);
  if (!device) return CL_DEVICE_NOT_FOUND;
  *pDevices = device;
  return CL_SUCCESS;
}

// Looks for the device's address anywhere in the context's property list, whichever property it
// belongs to, so Direct3D 9 and 11 need no separate tests. The comparison is by pointer: the
// context must have been made with the same interface pointer that a resource's GetDevice returns.
bool SharesWith(const CLContext& context, const void* pDirect3D) {
  return std::ranges::count(context.properties, reinterpret_cast<cl_context_properties>(pDirect3D)) != 0;
}

// `planes` and `formats` run in parallel: formats[i] describes planes[i], and both must have the
// same length. `owner` keeps alive the memory that the planes point into.
struct SharedPlanes {
  std::vector<Plane> planes;
  std::vector<cl_image_format> formats;
  std::shared_ptr<void> owner;
};

// Lays an image over one plane's memory without copying. A plane with a pitch of 256 and a height
// of 64 covers 16384 bytes, padding at the row ends included. An index past the last plane gives
// CL_INVALID_VALUE, as does any index when the list is empty.
cl_int MakePlaneImage(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const SharedPlanes& surface,
                      size_t index, std::shared_ptr<CLMemory>& made) {
  if (index >= surface.planes.size()) return CL_INVALID_VALUE;
  const Plane& plane = surface.planes[index];
  return MakeImage(context, flags, {plane.data, size_t{plane.pitch} * plane.height, surface.owner},
                   {surface.formats[index], plane.width, plane.height, plane.pitch}, made);
}

// A format that the extension does not list is an error, for the whole surface.
cl_int OpenSurface(SharingApi api, const std::shared_ptr<CLContext>& context, cl_mem_flags flags, IUnknown* pSurface,
                   uint32_t slice, size_t plane, std::shared_ptr<CLMemory>& made) {
  const std::optional<SurfaceMemory> surface = MemoryOf(pSurface, slice);
  if (!surface) return CL_INVALID_VALUE;
  SharedPlanes shared = {surface->planes, {}, surface->owner};
  // Gathers the formats of all planes, though only one is opened here, because
  // clGetPlaneFromImageQOR later picks another by its index.
  for (size_t i = 0; i < shared.planes.size(); ++i) {
    const std::optional<cl_image_format> format = SharedImageFormat(api, *surface, i);
    if (!format) return CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
    shared.formats.push_back(*format);
  }
  // Must come before the moves below, which empty the lists that it reads.
  ZEV_RETURN_IF_FAILED(MakePlaneImage(context, flags, shared, plane, made));
  // A set surface is what marks an image as shared: HandOver refuses objects without one, and
  // CheckAcquired and the destructor of CLMemory test for it.
  made->surface = pSurface;
  made->slice = slice;
  made->planes = std::move(shared.planes);
  made->planeFormats = std::move(shared.formats);
  return CL_SUCCESS;
}

// Acquires or releases shared images. No pixels move, since the image already lies over the
// surface's own memory; only the `acquired` state changes, and a marker stands in the queue for
// the command.
cl_int HandOver(std::string_view call, bool acquire, cl_command_queue queue, cl_uint count, const cl_mem* pObjects,
                cl_uint waitCount, const cl_event* pWaitList, cl_event* pEvent) {
  const cl_int ordered = EnterCL(call);
  if (acquire) ZEV_RETURN_IF_FAILED(ordered);  // a failed release still releases, as a failed unlock still unlocks
  if (!Find<CLQueue>(call, queue)) return CL_INVALID_COMMAND_QUEUE;
  for (cl_uint i = 0; i < count; ++i) {
    const auto memory = Find<CLMemory>(call, pObjects[i]);
    // Views made from a shared image have a parent but no surface of their own, so they are
    // refused here. The image they came from has to be handed over instead.
    if (!memory || memory->surface.Get() == nullptr) return CL_INVALID_MEM_OBJECT;
    // True when the object is already in the state asked for: acquired on an acquire, or not
    // acquired on a release. Objects change one by one, so listing the same one twice in a call is
    // misuse too.
    if (memory->acquired.has_value() == acquire) {
      Misuse(call, acquire ? "the image is acquired already" : "the image is not acquired");
      return CL_INVALID_OPERATION;
    }
    memory->acquired.reset();
    if (acquire) memory->acquired.emplace("acquired image");
  }
  // Matters only for a release, as a failed acquire has left above. The objects are released by
  // now, but no marker is enqueued and no event is made.
  ZEV_RETURN_IF_FAILED(ordered);
  // The marker gives the caller an event and honours the wait list. With an empty list it waits
  // for the commands enqueued earlier.
  return Enqueued(queue, Runtime().clEnqueueMarkerWithWaitList(queue, waitCount, pWaitList, pEvent), pEvent);
}

// `make` lays a new object over the image, which then stays alive for it.
template <typename Make>
cl_mem CreatedView(std::string_view call, cl_context contextHandle, cl_mem handle, cl_int* pStatus, const Make& make) {
  // The return type is spelled out because the macro returns an HRESULT and the other paths an
  // int, which could not be deduced together.
  return CreatedMemory(call, {}, contextHandle, pStatus, [&](auto& context, auto& made) -> cl_int {
    const auto image = Find<CLMemory>(call, handle);
    if (!image || !image->image || image->context != context) return CL_INVALID_MEM_OBJECT;
    ZEV_RETURN_IF_FAILED(make(*image, made));
    // Set only after `make` has succeeded, as `made` holds nothing before. CheckAcquired follows
    // this link from a view to the surface beneath it.
    made->parent = image;
    return CL_SUCCESS;
  });
}

cl_int CL_API_CALL clGetDeviceIDsFromD3D11KHR(cl_platform_id, cl_d3d11_device_source_khr source, void* pDirect3D,
                                              cl_d3d11_device_set_khr, cl_uint, cl_device_id* pDevices, cl_uint*) {
  if (source != CL_D3D11_DEVICE_KHR) return CL_INVALID_VALUE;
  return AnswerDevice(__func__, {}, static_cast<ID3D11Device*>(pDirect3D), pDevices);
}

cl_int CL_API_CALL clGetDeviceIDsFromDX9MediaAdapterKHR(cl_platform_id, cl_uint, cl_dx9_media_adapter_type_khr* pTypes,
                                                        void* pAdapters, cl_dx9_media_adapter_set_khr, cl_uint,
                                                        cl_device_id* pDevices, cl_uint*) {
  // Types and adapters are arrays here, of which the first entries are read. `pAdapters` points to
  // device pointers, hence the extra dereference that the Direct3D 11 call does not have.
  return AnswerDevice(__func__, {{"type", *pTypes}}, *static_cast<IDirect3DDevice9**>(pAdapters), pDevices);
}

// The image of a planar texture shows its first plane.
cl_mem CL_API_CALL clCreateFromD3D11Texture2DKHR(cl_context contextHandle, cl_mem_flags flags,
                                                 ID3D11Texture2D* pTexture, UINT subresource, cl_int* pStatus) {
  return CreatedMemory(__func__, {{"flags", flags}}, contextHandle, pStatus, [&](auto& context, auto& made) {
    ComPtr<ID3D11Device> device;
    pTexture->GetDevice(&device);
    // A texture from a device that the context was not made with is refused.
    if (!SharesWith(*context, device.Get())) return CL_INVALID_D3D11_RESOURCE_KHR;
    // A subresource may be opened once in a context, until that object is gone.
    if (IsShared(*context, pTexture, subresource)) return CL_INVALID_D3D11_RESOURCE_KHR;
    return OpenSurface(SharingApi::Direct3D11, context, flags, pTexture, subresource, 0, made);
  });
}

cl_mem CL_API_CALL clCreateFromDX9MediaSurfaceKHR(cl_context contextHandle, cl_mem_flags flags,
                                                  cl_dx9_media_adapter_type_khr, void* pInfo, cl_uint plane,
                                                  cl_int* pStatus) {
  return CreatedMemory(__func__, {{"flags", flags}}, contextHandle, pStatus, [&](auto& context, auto& made) {
    const auto& info = *static_cast<const cl_dx9_surface_info_khr*>(pInfo);
    ComPtr<IDirect3DDevice9> device;
    // The order matters: `device` is set only if GetDevice succeeded. A surface without a shared
    // handle is accepted by the compute library alone.
    if (FAILED(info.resource->GetDevice(&device)) || !SharesWith(*context, device.Get()) ||
        (!info.shared_handle && !IsComputeLibrary())) {
      return CL_INVALID_DX9_MEDIA_SURFACE_KHR;
    }
    // The caller picks the plane, unlike with a texture. There is no IsShared test either, so the
    // planes of one surface can be opened as separate images.
    return OpenSurface(SharingApi::Direct3D9, context, flags, info.resource, 0, plane, made);
  });
}

// The exported name is turned into a string, so that calls and misuse are booked under it although
// the functions share one body.
#define DEFINE_HANDOVER(name, acquire)                                                                      \
  cl_int CL_API_CALL name(cl_command_queue queue, cl_uint count, const cl_mem* pObjects, cl_uint waitCount, \
                          const cl_event* pWaitList, cl_event* pEvent) {                                    \
    return HandOver(#name, acquire, queue, count, pObjects, waitCount, pWaitList, pEvent);                  \
  }
DEFINE_HANDOVER(clEnqueueAcquireD3D11ObjectsKHR, true)
DEFINE_HANDOVER(clEnqueueReleaseD3D11ObjectsKHR, false)
DEFINE_HANDOVER(clEnqueueAcquireDX9MediaSurfacesKHR, true)
DEFINE_HANDOVER(clEnqueueReleaseDX9MediaSurfacesKHR, false)

cl_mem CL_API_CALL clGetPlaneFromImageQOR(cl_context context, cl_mem handle, cl_uint plane, cl_int* pStatus) {
  // Rebuilds the plane list that OpenSurface stored in the image, so an image that did not come
  // from a surface has no plane to give.
  return CreatedView(__func__, context, handle, pStatus, [&](const CLMemory& image, auto& made) {
    return MakePlaneImage(image.context, image.flags, {image.planes, image.planeFormats, image.bytes.owner}, plane,
                          made);
  });
}

// Rows keep their bytes, so wider elements make a narrower image.
cl_mem CL_API_CALL clConvertImageQOR(cl_context context, cl_mem handle, const cl_image_format* pFormat,
                                     cl_int* pStatus) {
  return CreatedView(__func__, context, handle, pStatus, [&](const CLMemory& image, auto& made) {
    // Also keeps the division below from dividing by zero.
    if (ElementSize(*pFormat) == 0) return CL_IMAGE_FORMAT_NOT_SUPPORTED;
    ImageLayout layout = *image.image;
    // Multiplies before dividing, or a ratio below one would round to 0. A row of 1920 one-byte
    // elements becomes 1920 * 1 / 4 = 480 four-byte ones. Pitch and height stay as they are.
    layout.width = layout.width * ElementSize(layout.format) / ElementSize(*pFormat);
    layout.format = *pFormat;
    return MakeImage(image.context, image.flags, image.bytes, layout, made);
  });
}

cl_mem CL_API_CALL clCreateBufferFromImageQOR(cl_context context, cl_mem handle, cl_int* pStatus) {
  // The buffer covers all the bytes behind the image, row padding included.
  return CreatedView(__func__, context, handle, pStatus, [&](const CLMemory& image, auto& made) {
    return MakeBuffer(image.context, image.flags, image.bytes, made);
  });
}

}  // namespace

// Climbs from a view to the object it was made from until there is no parent, and judges that one.
// A buffer made from a plane of a shared image is thus checked by the image's state. Memory that
// has no surface passes, and so does everything in the compute library.
void CheckAcquired(std::string_view call, const CLMemory& memory) {
  if (memory.parent) return CheckAcquired(call, *memory.parent);
  if (memory.surface.Get() != nullptr && !memory.acquired && !IsComputeLibrary()) {
    Misuse(call, "the Direct3D surface is not acquired");
  }
}

void* FindExtension(std::string_view name) {
  // The conversion checks each function against its declared type.
#define EXTENSION(function) \
  { #function, reinterpret_cast < void*>(function##_fn{function}) }
  static const std::map<std::string_view, void*> kExtensions = {
      EXTENSION(clGetDeviceIDsFromD3D11KHR),
      EXTENSION(clCreateFromD3D11Texture2DKHR),
      EXTENSION(clEnqueueAcquireD3D11ObjectsKHR),
      EXTENSION(clEnqueueReleaseD3D11ObjectsKHR),
      EXTENSION(clGetDeviceIDsFromDX9MediaAdapterKHR),
      EXTENSION(clCreateFromDX9MediaSurfaceKHR),
      EXTENSION(clEnqueueAcquireDX9MediaSurfacesKHR),
      EXTENSION(clEnqueueReleaseDX9MediaSurfacesKHR),
      EXTENSION(clGetPlaneFromImageQOR),
      EXTENSION(clConvertImageQOR),
      EXTENSION(clCreateBufferFromImageQOR),
  };
  // A name that is not in the table gives null.
  const auto found = kExtensions.find(name);
  return found != kExtensions.end() ? found->second : nullptr;
}

}  // namespace zev::emulator
