#include "soak/event_pump.h"

#include "emulator/control.h"
#include "soak/leftovers.h"
#include "support/transform_client.h"

namespace zev::test {

// Each stream starts at another number, so that a frame of the wrong transform shows.
EventPump::EventPump(Dice dice, Journal& journal, FrameModel& model, SampleKeeper& keeper)
    : m_journal(journal), m_model(model), m_keeper(keeper), m_dice(dice), m_nextNumber(m_dice.Between(0, 999)) {}

void EventPump::Start(IMFTransform* transform) {
  ZEVLock lock(&m_lock);
  m_transform = transform;
  if (m_dice.OneIn(2)) {
    m_journal.Note("the client blocks in GetEvent");
    m_thread = std::thread(&EventPump::RunBlocking, this);
    return;
  }
  if (m_dice.OneIn(2)) m_queue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
  m_journal.Note("the client lives in callbacks on queue %lu", m_queue);
  Listen();
}

void EventPump::Stop() {
  ComPtr<IMFMediaEventGenerator> events;
  {
    ZEVLock lock(&m_lock);
    events = Events();
    m_transform = nullptr;
    m_lastDevice = nullptr;
  }
  if (!m_thread.joinable()) return;
  events->QueueEvent(MEUnknown, GUID_NULL, S_OK, nullptr);  // wakes the thread, unless a shutdown has
  events = nullptr;
  m_thread.join();
}

void EventPump::ChangeType(const std::function<void(StreamType&)>& change) {
  ZEVLock lock(&m_lock);
  change(m_type);
}

ComPtr<IUnknown> EventPump::DeviceOfLastFrame() {
  ZEVLock lock(&m_lock);
  return m_lastDevice;
}

HRESULT EventPump::GetParameters(DWORD* flags, DWORD* queue) {
  *flags = 0;
  *queue = m_queue;
  return S_OK;
}

HRESULT EventPump::Invoke(IMFAsyncResult* result) {
  const ComPtr<IMFMediaEventGenerator> events = Events();  // may turn out to be the transform's last reference
  ZEVLock lock(&m_lock);
  if (ComPtr<IMFMediaEvent> event; m_transform != nullptr && SUCCEEDED(events->EndGetEvent(result, &event))) {
    Handle(event.Get());
    Listen();
  }
  return S_OK;
}

ComPtr<IMFMediaEventGenerator> EventPump::Events() {
  ZEVLock lock(&m_lock);
  return ZEVCOMInterfacePtr_T<IMFMediaEventGenerator>(m_transform);
}

void EventPump::Listen() {
  const HRESULT hr = Events()->BeginGetEvent(this, nullptr);
  if (FAILED(hr) && hr != MF_E_SHUTDOWN) m_journal.Breach("BeginGetEvent answers %08lX", hr);
}

void EventPump::RunBlocking() {
  const ComPtr<IMFMediaEventGenerator> events = Events();
  for (ComPtr<IMFMediaEvent> event; events != nullptr && SUCCEEDED(events->GetEvent(0, &event));) {
    ZEVLock lock(&m_lock);
    if (m_transform == nullptr) return;
    Handle(event.Get());
  }
}

void EventPump::Handle(IMFMediaEvent* event) {
  if (m_dice.OneIn(8)) Sleep(m_dice.Between(1, 10));  // so that messages also meet open requests and waiting frames
  MediaEventType type = MEUnknown;
  event->GetType(&type);
  switch (type) {
    case METransformNeedInput: return Feed();
    case METransformHaveOutput: return Collect();
    case METransformDrainComplete: return m_model.OnDrainComplete();
    case METransformMarker: return m_model.OnMarker(MFGetAttributeUINT64(event, MF_EVENT_MFT_CONTEXT, 0));
    default: m_journal.Breach("there is an event of type %lu", type);
  }
}

void EventPump::Feed() {
  const Frame frame = {m_nextNumber++, PickKind(), m_type};
  const ComPtr<IMFSample> sample = Encode(frame);
  sample->SetUINT32(kFrameNumber, frame.number);
  sample->SetUnknown(MFSampleExtension_Token, MakeComObject<CountedToken>().Get());
  m_model.BeginInput(frame);
  m_model.EndInput(m_transform->ProcessInput(0, sample.Get(), 0));
}

void EventPump::Collect() {
  ComPtr<IMFSample> sample;
  m_model.BeginOutput();
  const HRESULT hr = CollectOutput(m_transform.Get(), sample);
  if (hr == E_UNEXPECTED) return;  // the event is from before a flush; otherwise the model will miss its frame
  if (hr != S_OK) m_journal.Breach("ProcessOutput answers %08lX", hr);
  if (sample == nullptr) return m_model.EndEmptyOutput();

  const emulator::ScopedImmunity immunity;
  const Frame frame = m_model.EndOutput(sample.Get());
  m_lastDevice = DeviceOf(sample.Get());
  m_keeper.Keep(std::move(sample), frame);
}

Frame::Kind EventPump::PickKind() {
  if (m_dice.OneIn(8)) return m_dice.OneIn(3) ? Frame::Kind::Scrambled : Frame::Kind::Undecodable;
  return m_dice.OneIn(4) ? Frame::Kind::TwoFields : Frame::Kind::Progressive;
}

ComPtr<IMFSample> EventPump::Encode(const Frame& frame) {
  const ZEVSize size = frame.type.size;
  if (frame.kind == Frame::Kind::Progressive) return NumberedFrame(frame.number, size);
  if (frame.kind == Frame::Kind::TwoFields) return TwoFieldFrame(frame.number, size);
  if (frame.kind == Frame::Kind::Undecodable && m_dice.OneIn(4)) {
    return NumberedFrame(frame.number, {size.width * 2, size.height});
  }

  std::vector<uint8_t> bytes = NumberedJpeg(frame.number, size);
  const auto anywhere = [&] { return m_dice.Between(0, static_cast<int>(bytes.size()) - 1); };
  if (frame.kind == Frame::Kind::Undecodable) {
    bytes.resize(anywhere());
  } else {
    for (int hits = m_dice.Between(1, 6); hits > 0; --hits) bytes[anywhere()] = m_dice.Between(0, 0xFF);
  }
  return MakeSample(bytes, frame.number);
}

}  // namespace zev::test
