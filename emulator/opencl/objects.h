// The emulated driver's record of each OpenCL object, found by the run-time's handle. An object lives while the
// application counts a reference to it or another object stands on it. Any thread.
#pragma once

#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/control.h"
#include "emulator/opencl/runtime.h"

namespace zev::emulator {

class CLObject {
 public:
  CLObject(void* pHandle, std::string_view kind) : m_pHandle(pHandle), m_live(kind) {}
  virtual ~CLObject() = default;

  void* Key() const { return m_pHandle; }

 private:
  void* const m_pHandle;
  LiveObject m_live;
};

// Holds the one reference that the run-time sees.
template <typename HandleType, auto release>
class CLObjectOf : public CLObject {
 public:
  CLObjectOf(HandleType handle, std::string_view kind) : CLObject(handle, kind) {}
  ~CLObjectOf() override { (Runtime().*release)(Handle()); }

  HandleType Handle() const { return static_cast<HandleType>(Key()); }
};

struct CLContext : CLObjectOf<cl_context, &CLFunctionTable::clReleaseContext> {
  explicit CLContext(cl_context handle) : CLObjectOf(handle, "cl_context") {}

  // CL_SUCCESS, or the run-time's answer to a device that is not one of the context's.
  cl_int CheckDevices(std::span<const cl_device_id> named) const;

  std::vector<cl_device_id> devices;
  std::vector<cl_context_properties> properties;

  std::mutex lock;
  std::vector<cl_command_queue> queues;
  // The storage of released memory objects, which queued commands may still use. The run-time cannot say when they
  // are done with it: Wine passes no callbacks on.
  std::vector<std::shared_ptr<void>> retired;
};

struct CLQueue : CLObjectOf<cl_command_queue, &CLFunctionTable::clReleaseCommandQueue> {
  CLQueue(cl_command_queue handle, std::shared_ptr<CLContext> owner, cl_device_id queueDevice);
  ~CLQueue() override;

  cl_int Finish();

  const std::shared_ptr<CLContext> context;
  const cl_device_id device;
  // A driver need not start a command before the queue is flushed: explicitly, or by a blocking call or a wait.
  std::atomic<uint64_t> flushes = 0;
};

struct CLEvent : CLObjectOf<cl_event, &CLFunctionTable::clReleaseEvent> {
  explicit CLEvent(cl_event handle) : CLObjectOf(handle, "cl_event") {}

  // Of a command: where it was enqueued, and how many flushes came before. Null for a user event.
  std::weak_ptr<CLQueue> queue;
  uint64_t flushesBefore = 0;

  bool AwaitsFlush() const;
};

struct ImageLayout {
  cl_image_format format;
  size_t width;
  size_t height;
  size_t pitch;
};

// Host memory that the run-time uses in place, so that any number of objects can lie over the same bytes.
struct CLBytes {
  uint8_t* data;
  size_t size;
  std::shared_ptr<void> owner;
};

struct CLMemory : CLObjectOf<cl_mem, &CLFunctionTable::clReleaseMemObject> {
  explicit CLMemory(cl_mem handle) : CLObjectOf(handle, "cl_mem") {}
  ~CLMemory() override;

  std::shared_ptr<CLContext> context;
  cl_mem_flags flags = 0;
  CLBytes bytes = {};
  std::optional<ImageLayout> image;  // nothing for a buffer
  std::shared_ptr<CLMemory> parent;  // of a view, or of an image over a buffer

  // Only for an object made from a Direct3D surface, or one slice of a texture array.
  Microsoft::WRL::ComPtr<IUnknown> surface;
  uint32_t slice = 0;
  std::vector<Plane> planes;
  std::vector<cl_image_format> planeFormats;  // as the sharing extension opens each plane
  std::optional<LiveObject> acquired;
};

// Hands the object to the application with one reference.
void Publish(std::shared_ptr<CLObject> object);

// Whether a live object of the context was made from that slice of the surface.
bool IsShared(const CLContext& context, IUnknown* pSurface, uint32_t slice);

// Null when the handle names no live object. FindObject reports that as misuse, unless the handle is null.
std::shared_ptr<CLObject> FindObject(std::string_view call, const void* pHandle);
std::shared_ptr<CLObject> PeekObject(const void* pHandle);

template <typename T>
std::shared_ptr<T> Find(std::string_view call, const void* pHandle) {
  return std::dynamic_pointer_cast<T>(FindObject(call, pHandle));
}

// The bodies of clRetain... and clRelease...; a release cannot be made to fail.
cl_int RetainObject(std::string_view call, const void* pHandle, cl_int invalidStatus);
cl_int ReleaseObject(std::string_view call, const void* pHandle, cl_int invalidStatus);

// Publishes the event of a command that was enqueued on the queue, if one was asked for, and flushes the queue for a
// blocking command. Passes the status on.
cl_int Enqueued(cl_command_queue queue, cl_int status, const cl_event* pEvent, bool blocking = false);

// Lets every command enqueued so far start.
void Flush(cl_command_queue queue);

// The OpenCL device of a Direct3D device's adapter; null for any other object.
cl_device_id DeviceBehind(IUnknown* pDirect3DDevice);

// Each publishes a new object over the bytes.
cl_int MakeBuffer(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const CLBytes& bytes,
                  std::shared_ptr<CLMemory>& made);
cl_int MakeImage(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const CLBytes& bytes,
                 const ImageLayout& layout, std::shared_ptr<CLMemory>& made);

// The body of a function that creates a memory object: `make` takes the context and the place for the new object.
template <typename Make>
cl_mem CreatedMemory(std::string_view call, Arguments arguments, cl_context contextHandle, cl_int* pStatus,
                     const Make& make) {
  return Created<cl_mem>(pStatus, [&](cl_mem& handle) -> cl_int {
    ZEV_RETURN_IF_FAILED(EnterCL(call, arguments));
    const auto context = Find<CLContext>(call, contextHandle);
    if (!context) return CL_INVALID_CONTEXT;
    std::shared_ptr<CLMemory> made;
    ZEV_RETURN_IF_FAILED(make(context, made));
    handle = made->Handle();
    return CL_SUCCESS;
  });
}

// Reports misuse when a command's operand lies over a Direct3D surface that OpenCL has not acquired.
void CheckAcquired(std::string_view call, const CLMemory& memory);

// The extension function of that name, or null.
void* FindExtension(std::string_view name);

}  // namespace zev::emulator
