// Command queues and events.
#include <utility>

#include "emulator/opencl/objects.h"

namespace zev::emulator {
namespace {

// The run-time goes on using an event after it has aborted the command, so no event may die during an abort. For the
// same reason a test must hold the event of every command that it aborts.
std::mutex g_abortLock;

}  // namespace

// Enters the handle in the context's list, whose length tells Finish whether other queues exist.
// The body uses the member `context`, as `owner` has been moved from.
CLQueue::CLQueue(cl_command_queue handle, std::shared_ptr<CLContext> owner, cl_device_id queueDevice)
    : CLObjectOf(handle, "cl_command_queue"), context(std::move(owner)), device(queueDevice) {
  const std::lock_guard lock(context->lock);
  context->queues.push_back(handle);
}

// Finish comes first, while the handle is still listed: it looks for a list of exactly one. It
// takes the context's lock itself, so the lock may be taken here only afterwards. The base
// destructor releases the handle last.
CLQueue::~CLQueue() {
  Finish();
  const std::lock_guard lock(context->lock);
  std::erase(context->queues, Handle());
}

cl_int CLQueue::Finish() {
  // Declared outside the block so that the storage is freed on return, after clFinish, when no
  // command uses it any more.
  std::vector<std::shared_ptr<void>> freedAfterwards;
  {
    const std::lock_guard lock(context->lock);
    // Only the context's sole queue may free the storage, since commands on another could still
    // use it. With two queues neither call frees anything; once one queue is gone, the next Finish
    // of the other does.
    if (context->queues.size() == 1) freedAfterwards.swap(context->retired);
  }
  return Runtime().clFinish(Handle());
}

extern "C" {

cl_command_queue CL_API_CALL clCreateCommandQueue(cl_context contextHandle, cl_device_id device,
                                                  cl_command_queue_properties properties, cl_int* pStatus) {
  return Created<cl_command_queue>(pStatus, [&](cl_command_queue& handle) -> cl_int {
    constexpr char kCall[] = "clCreateCommandQueue";
    ZEV_RETURN_IF_FAILED(EnterCL(kCall, {{"properties", properties}}));
    const auto context = Find<CLContext>(kCall, contextHandle);
    if (!context) return CL_INVALID_CONTEXT;
    ZEV_RETURN_IF_FAILED(context->CheckDevices({&device, 1}));
    cl_int status = CL_SUCCESS;
    handle = Runtime().clCreateCommandQueue(contextHandle, RuntimeDevice(), properties, &status);
    // The queue remembers the application's device id, not the run-time's, and
    // clGetCommandQueueInfo answers with it.
    if (status == CL_SUCCESS) Publish(std::make_shared<CLQueue>(handle, context, device));
    return status;
  });
}

cl_int CL_API_CALL clGetCommandQueueInfo(cl_command_queue handle, cl_command_queue_info name, size_t capacity,
                                         void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__, {{"name", name}}));
  const auto queue = Find<CLQueue>(__func__, handle);
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  if (name == CL_QUEUE_DEVICE) return InfoReply{capacity, pValue, pSize}.Value(queue->device);
  return Runtime().clGetCommandQueueInfo(handle, name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clRetainCommandQueue(cl_command_queue queue) {
  return RetainObject(__func__, queue, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue queue) {
  // Comes before the release, after which the handle may name nothing. It matters when the queue
  // lives on: events enqueued so far stop awaiting a flush.
  Flush(queue);
  return ReleaseObject(__func__, queue, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clFlush(cl_command_queue queue) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  if (!Find<CLQueue>(__func__, queue)) return CL_INVALID_COMMAND_QUEUE;
  Flush(queue);
  return Runtime().clFlush(queue);
}

cl_int CL_API_CALL clFinish(cl_command_queue handle) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto queue = Find<CLQueue>(__func__, handle);
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  Flush(handle);
  // Goes through the object rather than straight to the run-time, so that retired storage is freed
  // too.
  return queue->Finish();
}

cl_int CL_API_CALL clEnqueueBarrierWithWaitList(cl_command_queue queue, cl_uint waitCount, const cl_event* pWaitList,
                                                cl_event* pEvent) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  if (!Find<CLQueue>(__func__, queue)) return CL_INVALID_COMMAND_QUEUE;
  return Enqueued(queue, Runtime().clEnqueueBarrierWithWaitList(queue, waitCount, pWaitList, pEvent), pEvent);
}

cl_event CL_API_CALL clCreateUserEvent(cl_context context, cl_int* pStatus) {
  return Created<cl_event>(pStatus, [&](cl_event& event) -> cl_int {
    ZEV_RETURN_IF_FAILED(EnterCL("clCreateUserEvent"));
    cl_int status = CL_SUCCESS;
    event = Runtime().clCreateUserEvent(context, &status);
    // A null queue finds no object, so the event belongs to none and never awaits a flush.
    return Enqueued(nullptr, status, &event);
  });
}

cl_int CL_API_CALL clSetUserEventStatus(cl_event event, cl_int executionStatus) {
  Note(__func__);
  // Held across both the lookup and the run-time's call, so that clReleaseEvent on another thread
  // has to wait until the abort is done.
  const std::lock_guard lock(g_abortLock);
  return Find<CLEvent>(__func__, event) ? Runtime().clSetUserEventStatus(event, executionStatus) : CL_INVALID_EVENT;
}

// Flushes the queues of the commands that it waits for.
cl_int CL_API_CALL clWaitForEvents(cl_uint count, const cl_event* pEvents) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  for (cl_uint i = 0; i < count; ++i) {
    const auto event = Find<CLEvent>(__func__, pEvents[i]);
    if (!event) return CL_INVALID_EVENT;
    // User events have no queue, and a queue that died has already finished its commands. Two
    // events of one queue raise its count twice, which is harmless: AwaitsFlush asks only whether
    // it has moved.
    if (const auto queue = event->queue.lock()) Flush(queue->Handle());
  }
  return Runtime().clWaitForEvents(count, pEvents);
}

cl_int CL_API_CALL clGetEventInfo(cl_event handle, cl_event_info name, size_t capacity, void* pValue, size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto event = Find<CLEvent>(__func__, handle);
  if (!event) return CL_INVALID_EVENT;
  // Overrides the run-time, which may have run the command already. An event recorded at 2 flushes
  // reads CL_QUEUED while the count is 2, and gets the real status from 3 on; polling alone never
  // gets there.
  if (name == CL_EVENT_COMMAND_EXECUTION_STATUS && event->AwaitsFlush()) {
    return InfoReply{capacity, pValue, pSize}.Value<cl_int>(CL_QUEUED);
  }
  return Runtime().clGetEventInfo(handle, name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clGetEventProfilingInfo(cl_event handle, cl_profiling_info name, size_t capacity, void* pValue,
                                           size_t* pSize) {
  ZEV_RETURN_IF_FAILED(EnterCL(__func__));
  const auto event = Find<CLEvent>(__func__, handle);
  if (!event) return CL_INVALID_EVENT;
  if (event->AwaitsFlush()) return CL_PROFILING_INFO_NOT_AVAILABLE;
  return Runtime().clGetEventProfilingInfo(handle, name, capacity, pValue, pSize);
}

cl_int CL_API_CALL clReleaseEvent(cl_event event) {
  // Outlives the pointers inside ReleaseObject, so an event that dies there is released in the
  // run-time under this lock.
  const std::lock_guard lock(g_abortLock);
  return ReleaseObject(__func__, event, CL_INVALID_EVENT);
}

}  // extern "C"
}  // namespace zev::emulator
