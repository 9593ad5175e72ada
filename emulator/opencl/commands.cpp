// Copies and fills. The run-time carries them out and checks their ranges.
#include "emulator/opencl/formats.h"
#include "emulator/opencl/objects.h"

namespace zev::emulator {
namespace {

// Runs the checks that these commands share before the run-time sees anything: the call is entered
// first, then the queue is looked up, then the operands in the order given. The first failure is
// returned, so a bad queue hides a bad buffer.
cl_int EnterCommand(std::string_view call, cl_command_queue queue, std::initializer_list<cl_mem> operands) {
  // The macro tests for a negative value. It serves OpenCL as well as HRESULT, since CL_SUCCESS is
  // 0 and the OpenCL errors are negative.
  ZEV_RETURN_IF_FAILED(EnterCL(call));
  if (!Find<CLQueue>(call, queue)) return CL_INVALID_COMMAND_QUEUE;
  for (cl_mem handle : operands) {
    const auto memory = Find<CLMemory>(call, handle);
    if (!memory) return CL_INVALID_MEM_OBJECT;
    // Gives no status back: a surface that is not acquired is reported as misuse, and the command
    // still goes on to the run-time.
    CheckAcquired(call, *memory);
  }
  return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                                       size_t size, void* pHost, cl_uint waitCount, const cl_event* pWaitList,
                                       cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {buffer}));
  // The run-time's call is an argument, so it has finished, and has written any event, before
  // Enqueued starts. Reads and writes also pass `blocking` on to Enqueued; copies and fills have
  // no such flag.
  return Enqueued(
      queue, Runtime().clEnqueueReadBuffer(queue, buffer, blocking, offset, size, pHost, waitCount, pWaitList, pEvent),
      pEvent, blocking);
}

cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                                        size_t size, const void* pHost, cl_uint waitCount, const cl_event* pWaitList,
                                        cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {buffer}));
  return Enqueued(
      queue, Runtime().clEnqueueWriteBuffer(queue, buffer, blocking, offset, size, pHost, waitCount, pWaitList, pEvent),
      pEvent, blocking);
}

cl_int CL_API_CALL clEnqueueCopyBuffer(cl_command_queue queue, cl_mem src, cl_mem dst, size_t srcOffset,
                                       size_t dstOffset, size_t size, cl_uint waitCount, const cl_event* pWaitList,
                                       cl_event* pEvent) {
  // Source and destination are looked up separately, so the same buffer may be given as both.
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {src, dst}));
  return Enqueued(
      queue, Runtime().clEnqueueCopyBuffer(queue, src, dst, srcOffset, dstOffset, size, waitCount, pWaitList, pEvent),
      pEvent);
}

cl_int CL_API_CALL clEnqueueFillBuffer(cl_command_queue queue, cl_mem buffer, const void* pPattern, size_t patternSize,
                                       size_t offset, size_t size, cl_uint waitCount, const cl_event* pWaitList,
                                       cl_event* pEvent) {
  // The pattern goes through unchanged, because a buffer has no channel format that would call for
  // repacking.
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {buffer}));
  return Enqueued(
      queue,
      Runtime().clEnqueueFillBuffer(queue, buffer, pPattern, patternSize, offset, size, waitCount, pWaitList, pEvent),
      pEvent);
}

cl_int CL_API_CALL clEnqueueReadImage(cl_command_queue queue, cl_mem image, cl_bool blocking, const size_t* origin,
                                      const size_t* region, size_t rowPitch, size_t slicePitch, void* pHost,
                                      cl_uint waitCount, const cl_event* pWaitList, cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {image}));
  return Enqueued(queue,
                  Runtime().clEnqueueReadImage(queue, image, blocking, origin, region, rowPitch, slicePitch, pHost,
                                               waitCount, pWaitList, pEvent),
                  pEvent, blocking);
}

cl_int CL_API_CALL clEnqueueWriteImage(cl_command_queue queue, cl_mem image, cl_bool blocking, const size_t* origin,
                                       const size_t* region, size_t rowPitch, size_t slicePitch, const void* pHost,
                                       cl_uint waitCount, const cl_event* pWaitList, cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {image}));
  return Enqueued(queue,
                  Runtime().clEnqueueWriteImage(queue, image, blocking, origin, region, rowPitch, slicePitch, pHost,
                                                waitCount, pWaitList, pEvent),
                  pEvent, blocking);
}

cl_int CL_API_CALL clEnqueueCopyImage(cl_command_queue queue, cl_mem src, cl_mem dst, const size_t* srcOrigin,
                                      const size_t* dstOrigin, const size_t* region, cl_uint waitCount,
                                      const cl_event* pWaitList, cl_event* pEvent) {
  // The run-time compares the formats it was given, not those the application asked for.
  // RuntimeFormat keeps them distinct, so an integer CL_RG image still does not match a normalised
  // one.
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {src, dst}));
  return Enqueued(
      queue, Runtime().clEnqueueCopyImage(queue, src, dst, srcOrigin, dstOrigin, region, waitCount, pWaitList, pEvent),
      pEvent);
}

cl_int CL_API_CALL clEnqueueFillImage(cl_command_queue queue, cl_mem image, const void* pColor, const size_t* origin,
                                      const size_t* region, cl_uint waitCount, const cl_event* pWaitList,
                                      cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCommand(__func__, queue, {image}));
  // EnterCommand has just found this handle, so the result is used without a test; the handle must
  // stay valid during the call. The layout holds the application's format, which the run-time
  // cannot tell for CL_RG.
  const std::optional<ImageLayout> layout = Find<CLMemory>(__func__, image)->image;
  // A buffer has no layout and ends here.
  if (!layout) return CL_INVALID_MEM_OBJECT;
  // Must come before RuntimeColor, which reads 16 bytes from the pointer unconditionally.
  if (!pColor) return CL_INVALID_VALUE;
  // For CL_RG of CL_UNSIGNED_INT8, the colour {3, 5, 0, 0} becomes {0, 0, 0, 1283}, that is 3 | 5
  // << 8.
  const auto color = RuntimeColor(layout->format, pColor);
  return Enqueued(
      queue, Runtime().clEnqueueFillImage(queue, image, color.data(), origin, region, waitCount, pWaitList, pEvent),
      pEvent);
}

}  // extern "C"
}  // namespace zev::emulator
