// Buffers and 2D images.
#include <algorithm>
#include <utility>

#include "emulator/opencl/formats.h"
#include "emulator/opencl/objects.h"
#include "emulator/opencl/settings.h"

namespace zev::emulator {
namespace {

constexpr size_t kMaxImageSide = 8192;
constexpr size_t kMaxBufferSize = size_t{1} << 30;
// The only flags that an application may pass. CL_MEM_USE_HOST_PTR is added by MakeBuffer and
// MakeImage themselves.
constexpr cl_mem_flags kAccessFlags = CL_MEM_READ_WRITE | CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY;

// Gives aligned memory whose owner travels with it. The extra block rounds up and keeps the
// pointer valid for size 0: 300 bytes take 300 / 128 + 1 = 3 blocks, or 384 bytes. Only the first
// `size` bytes get kUnwrittenByte.
CLBytes Allocate(size_t size) {
  struct alignas(128) Block {  // as the widest OpenCL C vector
    uint8_t bytes[128];
  };
  const auto blocks = std::make_shared<std::vector<Block>>(size / sizeof(Block) + 1);
  auto* pData = reinterpret_cast<uint8_t*>(blocks->data());
  std::fill_n(pData, size, kUnwrittenByte);
  return {pData, size, blocks};
}

// Sets what buffers and images have in common. The layout, parent and surface are added by the
// callers afterwards.
std::shared_ptr<CLMemory> PublishMemory(cl_mem handle, const std::shared_ptr<CLContext>& context, cl_mem_flags flags,
                                        const CLBytes& bytes) {
  auto memory = std::make_shared<CLMemory>(handle);
  memory->context = context;
  memory->flags = flags;
  memory->bytes = bytes;
  Publish(memory);
  return memory;
}

cl_int CreateImage(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const cl_image_format& format,
                   const cl_image_desc& desc, std::shared_ptr<CLMemory>& made) {
  const auto isValidSide = [](size_t side) { return side > 0 && side <= kMaxImageSide; };
  if (!isValidSide(desc.image_width) || !isValidSide(desc.image_height)) return CL_INVALID_IMAGE_SIZE;
  const size_t rowSize = desc.image_width * ElementSize(format);
  ImageLayout layout{format, desc.image_width, desc.image_height, rowSize};
  // Rows are packed tightly here. A format without an element size asks for 0 bytes, and MakeImage
  // then refuses it.
  if (!desc.buffer) return MakeImage(context, flags, Allocate(rowSize * layout.height), layout, made);

  const auto buffer = Find<CLMemory>("clCreateImage", desc.buffer);
  // An image cannot serve as the buffer beneath another image.
  if (!buffer || buffer->image) return CL_INVALID_IMAGE_DESCRIPTOR;
  // Must come before the alignment test, which would otherwise take a remainder by zero.
  if (rowSize == 0) return CL_IMAGE_FORMAT_NOT_SUPPORTED;
  // A pitch of 0 asks for tightly packed rows.
  if (desc.image_row_pitch != 0) layout.pitch = desc.image_row_pitch;
  // The device's pitch alignment counts pixels, not bytes.
  const bool isAligned = layout.pitch % (std::max(GetOpenCLSettings().pitchAlignment, 1u) * ElementSize(format)) == 0;
  // With an alignment of 64 pixels and 4-byte elements, the pitch must be a multiple of 256. A row
  // of 100 pixels takes 400 bytes, so a pitch of 400 fails and 512 passes. All rows must also fit
  // into the buffer.
  if (!isAligned || layout.pitch < rowSize || layout.pitch * layout.height > buffer->bytes.size) {
    return CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
  }
  // The image uses the buffer's own bytes, so what is written through one is there in the other.
  ZEV_RETURN_IF_FAILED(MakeImage(context, flags, buffer->bytes, layout, made));
  made->parent = buffer;
  return CL_SUCCESS;
}

}  // namespace

// Runs when the last holder lets go, which can be a view that kept its parent alive, not just the
// application.
CLMemory::~CLMemory() {
  if (acquired) Misuse("clReleaseMemObject", "the image was never given back to Direct3D");
  const std::lock_guard lock(context->lock);
  // The compute library's commands are in order with Direct3D's, which may use the surface next.
  if (surface.Get() != nullptr && IsComputeLibrary()) std::ranges::for_each(context->queues, Runtime().clFinish);
  // The run-time was given this memory to use in place, and commands may still be under way. The
  // context therefore takes over the bytes instead of letting them go with the object.
  context->retired.push_back(std::move(bytes.owner));
}

cl_int MakeBuffer(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const CLBytes& bytes,
                  std::shared_ptr<CLMemory>& made) {
  if (flags & ~kAccessFlags) StopAtUnimplemented("a buffer over the application's memory");
  cl_int status = CL_SUCCESS;
  // CL_MEM_USE_HOST_PTR puts the run-time's buffer over our bytes, which lets views and Direct3D
  // surfaces share them. On failure `made` stays as it was.
  cl_mem handle =
      Runtime().clCreateBuffer(context->Handle(), flags | CL_MEM_USE_HOST_PTR, bytes.size, bytes.data, &status);
  if (status == CL_SUCCESS) made = PublishMemory(handle, context, flags, bytes);
  return status;
}

cl_int MakeImage(const std::shared_ptr<CLContext>& context, cl_mem_flags flags, const CLBytes& bytes,
                 const ImageLayout& layout, std::shared_ptr<CLMemory>& made) {
  if (flags & ~kAccessFlags) StopAtUnimplemented("an image over the application's memory");
  // Only the run-time sees the translated format; the layout stored below keeps the one asked for,
  // which fills and clGetImageInfo rely on.
  const std::optional<cl_image_format> format = RuntimeFormat(layout.format);
  if (!format) return CL_IMAGE_FORMAT_NOT_SUPPORTED;
  cl_image_desc desc = {};
  desc.image_type = CL_MEM_OBJECT_IMAGE2D;
  desc.image_width = layout.width;
  desc.image_height = layout.height;
  desc.image_row_pitch = layout.pitch;
  cl_int status = CL_SUCCESS;
  cl_mem handle =
      Runtime().clCreateImage(context->Handle(), flags | CL_MEM_USE_HOST_PTR, &*format, &desc, bytes.data, &status);
  ZEV_RETURN_IF_FAILED(status);
  made = PublishMemory(handle, context, flags, bytes);
  made->image = layout;
  return CL_SUCCESS;
}

extern "C" {

cl_mem CL_API_CALL clCreateBuffer(cl_context contextHandle, cl_mem_flags flags, size_t size, void*, cl_int* pStatus) {
  return CreatedMemory(__func__, {{"size", size}}, contextHandle, pStatus, [&](auto& context, auto& made) {
    // Checked before anything is allocated. The host pointer is ignored, because MakeBuffer stops
    // at the flags that would need it.
    if (size == 0 || size > kMaxBufferSize) return CL_INVALID_BUFFER_SIZE;
    return MakeBuffer(context, flags, Allocate(size), made);
  });
}

cl_mem CL_API_CALL clCreateImage(cl_context contextHandle, cl_mem_flags flags, const cl_image_format* pFormat,
                                 const cl_image_desc* pDesc, void*, cl_int* pStatus) {
  if (pDesc->image_type != CL_MEM_OBJECT_IMAGE2D) StopAtUnimplemented("an image that is not 2D");
  return CreatedMemory(__func__, {}, contextHandle, pStatus,
                       [&](auto& context, auto& made) { return CreateImage(context, flags, *pFormat, *pDesc, made); });
}

cl_int CL_API_CALL clGetMemObjectInfo(cl_mem memory, cl_mem_info name, size_t capacity, void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  if (!Find<CLMemory>(__func__, memory)) return CL_INVALID_MEM_OBJECT;
  return Runtime().clGetMemObjectInfo(memory, name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clGetImageInfo(cl_mem handle, cl_image_info name, size_t capacity, void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  const auto memory = Find<CLMemory>(__func__, handle);
  if (!memory || !memory->image) return CL_INVALID_MEM_OBJECT;
  const InfoReply reply{capacity, pValue, pSize};
  // Format and buffer are answered here because the run-time would be wrong about both: it knows a
  // CL_RG image as CL_A, and was never told of the buffer beneath.
  switch (name) {
    case CL_IMAGE_FORMAT: return reply.Value(memory->image->format);
    case CL_IMAGE_BUFFER:
      // The parent of a view is an image, not a buffer, and is answered with null.
      return reply.Value(memory->parent && !memory->parent->image ? memory->parent->Handle() : nullptr);
    case kCLImageExtraQOR: return IsComputeLibrary() ? reply.Value<cl_uint>(0) : CL_INVALID_VALUE;
    default: return Runtime().clGetImageInfo(handle, name, capacity, pValue, pSize);
  }
}

cl_int CL_API_CALL clRetainMemObject(cl_mem memory) { return RetainObject(__func__, memory, CL_INVALID_MEM_OBJECT); }
cl_int CL_API_CALL clReleaseMemObject(cl_mem memory) { return ReleaseObject(__func__, memory, CL_INVALID_MEM_OBJECT); }

}  // extern "C"
}  // namespace zev::emulator
