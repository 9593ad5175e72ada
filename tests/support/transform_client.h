// Drives the registered DLL as an application does, knowing nothing but Media Foundation. It reports through its
// results and fails no test by itself, so programs can use it too. A client belongs to one thread at a time; the
// transform inside it may be called from any.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/com_ptr.h"
#include "mft/platform.h"
#include "support/numbered_frames.h"

namespace zev::test {

// Starts COM and Media Foundation, and has the DLL beside the program register itself. All three stay so, and so does
// one video sample of the renderer's library: Wine's keeps a thread for as long as any of them lives, and ends it once
// the last one has gone without waiting for it. A thread still ending as the process exits dies there of Wine's exit
// signal (docs/architecture.md), and the process with it, after all its work is done.
HRESULT PrepareMediaFoundation();

// The graphics side of a pipeline: a device of the emulated driver and the manager that lends it out.
class Pipeline {
 public:
  enum class Api { Own, D3D11, D3D9Ex, D3D9 };  // with Own there is neither

  explicit Pipeline(Api api);

  // As after a lost device: the manager stays, and lends a new one.
  HRESULT ReplaceDevice();

  IUnknown* Manager() const { return m_manager.Get(); }
  IUnknown* Device() const { return m_device.Get(); }

 private:
  Api m_api;
  UINT m_resetToken = 0;
  ComPtr<IUnknown> m_manager;
  ComPtr<IUnknown> m_device;
};

ComPtr<IMFMediaType> MjpegType(ZEVSize size);

class TransformClient {
 public:
  // Creates the transform and unlocks it.
  HRESULT Create();

  // Drives a transform that the caller made instead, and unlocks it.
  HRESULT Adopt(IMFTransform* transform);

  // Lets go of the transform, without shutting it down. The frames stay.
  void Release();
  HRESULT Shutdown();

  IMFTransform* operator->() const { return m_transform.Get(); }
  IMFTransform* Transform() const { return m_transform.Get(); }
  IMFMediaEventGenerator* Events() const { return m_events.Get(); }

  HRESULT Send(MFT_MESSAGE_TYPE message, ULONG_PTR param = 0);
  HRESULT SetManager(IUnknown* manager);

  // Sets the input type, then the offered output type of that subtype.
  HRESULT SetTypes(ZEVSize size = kSmallFrame, const GUID& subtype = MFVideoFormat_NV12);

  // BEGIN_STREAMING and START_OF_STREAM.
  HRESULT Start();

  // Takes the next event and does what it asks: counts a request, collects a frame, notes a marker or a drain's end.
  // Nothing when there is none without waiting, or after the shutdown.
  std::optional<MediaEventType> HandleEvent(bool wait = true);
  void HandlePendingEvents();

  // These handle events until the transform has asked for input, or until there are that many frames.
  HRESULT AwaitRequest();
  HRESULT AwaitFrames(size_t count);

  // Answers the next request.
  HRESULT Feed(const ComPtr<IMFSample>& sample);

  // Sends the message and handles events up to METransformDrainComplete.
  HRESULT Drain();

  // Sends the message and throws away the events from before it.
  HRESULT Flush();

  // What has come so far, for the caller to look at and take from.
  std::vector<ComPtr<IMFSample>> frames;
  std::vector<MediaEventType> events;
  std::vector<uint64_t> markers;
  int requests = 0;      // not answered yet
  int emptyOutputs = 0;  // announced, but without a sample

 private:
  ComPtr<IMFTransform> m_transform;
  ComPtr<IMFMediaEventGenerator> m_events;
};

// One ProcessOutput. The sample stays null when the transform had none to give.
HRESULT CollectOutput(IMFTransform* transform, ComPtr<IMFSample>& sample);

}  // namespace zev::test
