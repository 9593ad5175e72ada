// The streaming half of a client: answers every event of a transform, feeding it random frames and showing the model
// what comes back. It runs on a thread of its own or in Media Foundation's callbacks; any thread may call it.
#pragma once

#include <functional>
#include <thread>

#include "mft/com_object.h"
#include "soak/dice.h"
#include "soak/frame_model.h"
#include "soak/sample_keeper.h"

namespace zev::test {

class EventPump : public ZEVCOMInterfaceImpl<IMFAsyncCallback> {
 public:
  EventPump(Dice dice, Journal& journal, FrameModel& model, SampleKeeper& keeper);

  void Start(IMFTransform* transform);

  // Lets go of the transform. Afterwards the pump touches nothing outside itself, whatever callbacks still come.
  void Stop();

  // No frame goes in while `change` runs. It is to leave in its argument what the transform has agreed to.
  void ChangeType(const std::function<void(StreamType&)>& change);

  // Null before the first frame.
  ComPtr<IUnknown> DeviceOfLastFrame();

  STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override;
  STDMETHODIMP Invoke(IMFAsyncResult* result) override;

 private:
  ComPtr<IMFMediaEventGenerator> Events();
  void Listen();
  void RunBlocking();
  void Handle(IMFMediaEvent* event);
  void Feed();
  void Collect();
  Frame::Kind PickKind();
  ComPtr<IMFSample> Encode(const Frame& frame);

  Journal& m_journal;
  FrameModel& m_model;
  SampleKeeper& m_keeper;

  ZEVCriticalSection m_lock;         // held while an event is handled
  ComPtr<IMFTransform> m_transform;  // null once stopped
  Dice m_dice;
  DWORD m_queue = MFASYNC_CALLBACK_QUEUE_STANDARD;
  StreamType m_type;
  int m_nextNumber;
  ComPtr<IUnknown> m_lastDevice;
  std::thread m_thread;
};

}  // namespace zev::test
