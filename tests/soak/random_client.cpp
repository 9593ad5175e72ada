/*
 * Steers one transform with randomly picked messages while the pump streams and a meddler thread
 * asks questions. Steps that may cost frames tell the model so before they send the message, so
 * that a frame lost at once is already excused. Messages go through Insist, which repeats a call
 * that failed for a known reason and reports a breach otherwise. m_deviceLost belongs to the
 * controlling thread alone, while m_doomed and m_shutDown are shared with the meddler and
 * therefore atomic.
 */
#include "soak/random_client.h"

#include <stop_token>

#include "emulator/control.h"

namespace zev::test {
namespace {

using Api = Pipeline::Api;

// Repeated entries are weights: of five, two are D3D11, two D3D9Ex and one D3D9.
constexpr Api kManagedApis[] = {Api::D3D11, Api::D3D11, Api::D3D9Ex, Api::D3D9Ex, Api::D3D9};
constexpr ZEVSize kSizes[] = {{64, 48}, {96, 64}, {45, 30}, {16, 16}, {120, 34}};
constexpr int kPollingPeriodMs = 7;

}  // namespace

RandomClient::RandomClient(Dice dice, Journal& journal, bool failDriverCalls)
    : m_dice(dice),
      m_journal(journal),
      m_failDriverCalls(failDriverCalls),
      m_model(journal),
      m_keeper(m_dice.Fork(), journal),
      m_pump(MakeComObject<EventPump>(m_dice.Fork(), journal, m_model, m_keeper)) {}

void RandomClient::Live() {
  Open();
  {
    // The meddler gets dice of its own, as m_dice stays with this thread. Leaving the block stops
    // and joins it, so it cannot use m_client once Close releases that.
    const std::jthread meddler([this, dice = m_dice.Fork()](const std::stop_token& stop) { Meddle(stop, dice); });
    // Some lives skip streaming altogether, so that a transform is also closed right after its
    // negotiation.
    if (!m_dice.OneIn(16)) {
      Restart();
      for (int steps = m_dice.Between(0, 30); steps > 0 && !m_shutDown; --steps) TakeStep();
    }
  }
  Close();
}

void RandomClient::Open() {
  m_journal.BeginStep("create a transform");
  if (m_failDriverCalls && m_dice.OneIn(2)) FailDriverCalls();
  Insist("creation", [&] { return m_client.Create(); });
  if (!m_dice.OneIn(4)) UsePipeline(m_dice.Pick(kManagedApis));
  Insist("negotiation", [&] { return ProposeType(); });
  // Comes last, so that the pump starts with a type already agreed on.
  m_pump->Start(m_client.Transform());
}

void RandomClient::TakeStep() {
  struct Step {
    const char* name;
    void (RandomClient::*take)();
  };
  static constexpr Step kSteps[] = {
      {"flush", &RandomClient::Flush},
      {"drain", &RandomClient::Drain},
      {"interrupt a drain", &RandomClient::InterruptDrain},
      {"end streaming", &RandomClient::EndStreaming},
      {"start while streaming", &RandomClient::StartAgain},
      {"send a marker", &RandomClient::Mark},
      {"change the type", &RandomClient::ChangeType},
      {"replace the device", &RandomClient::ReplaceDevice},
      {"change the manager", &RandomClient::ChangeManager},
      {"take the manager away", &RandomClient::TakeManagerAway},
      {"remove the device", &RandomClient::RemoveDevice},
      {"begin or end hoarding", &RandomClient::ToggleHoarding},
  };

  // Each later pick overrides the one before: about half of all steps are plain play, and with a
  // lost device about a quarter replace it.
  Step step = m_dice.Pick(kSteps);
  if (m_deviceLost && m_dice.OneIn(2)) step = {"replace the device", &RandomClient::ReplaceDevice};
  if (m_dice.OneIn(2)) step = {"play", &RandomClient::Play};
  if (m_failDriverCalls && m_dice.OneIn(10)) FailDriverCalls();
  if (m_dice.OneIn(2)) Sleep(m_dice.Between(0, kPollingPeriodMs));
  // Set before the step begins, so that the meddler's shutdown can fall into the middle of it.
  if (m_dice.OneIn(60)) m_doomed = true;
  m_journal.BeginStep(step.name);
  (this->*step.take)();
}

// Whichever thread lets go last destroys the transform. Its frames may outlive it, and so may its pipeline or not.
void RandomClient::Close() {
  // The meddler has been joined by now, so only this thread can still change m_shutDown between
  // these checks.
  if (!m_shutDown && m_dice.OneIn(3)) {
    m_journal.BeginStep("drain");
    DrainToTheEnd();
  }
  if (!m_shutDown && m_dice.OneIn(2)) {
    m_journal.BeginStep("shut down");
    ShutDown();
  }
  m_journal.BeginStep(m_shutDown ? "release after a shutdown" : "release without a shutdown");
  if (m_dice.OneIn(2)) m_pipeline = Pipeline(Api::Own);
  m_client.Release();
  m_pump->Stop();
}

// A third thread, which asks questions all the time and may shut the transform down under the others' feet.
void RandomClient::Meddle(const std::stop_token& stop, Dice dice) {
  // The questions must succeed at any moment of streaming. They never meet a transform that was
  // shut down, because the loop returns after its own shutdown and Close makes the other one only
  // after this thread has ended.
  for (; !stop.stop_requested(); Sleep(dice.Between(0, kPollingPeriodMs))) {
    DWORD status = 0;
    ComPtr<IMFMediaType> type;
    if (FAILED(m_client->GetInputStatus(0, &status)) || FAILED(m_client->GetOutputStatus(&status)) ||
        FAILED(m_client->GetOutputAvailableType(0, 0, &type)) || FAILED(m_client->GetOutputCurrentType(0, &type))) {
      m_journal.Breach("a plain question is refused");
    }
    if (!m_doomed) continue;

    m_journal.Note("another thread shuts the transform down");
    Count("shutdowns from another thread");
    return ShutDown();
  }
}

void RandomClient::ShutDown() {
  // Set before the call, because the other threads may see MF_E_SHUTDOWN before Shutdown returns.
  // The hazard is begun and not ended here, as no frame is owed from now on.
  m_shutDown = true;
  m_model.Begin(FrameModel::kDiscard);
  if (const HRESULT hr = m_client.Shutdown(); hr != S_OK) m_journal.Breach("Shutdown answers %08lX", hr);
}

void RandomClient::Play() {
  // Counts from what was accepted so far: with 40 inputs and a throw of 7 it waits for 47.
  const int goal = m_model.AcceptedInputs() + m_dice.Between(1, m_deviceLost ? 3 : 10);
  Await([&] { return m_model.AcceptedInputs() >= goal; });
}

void RandomClient::Flush() {
  SendFlush();
  Restart();
}

void RandomClient::Drain() {
  DrainToTheEnd();
  if (m_dice.OneIn(4)) Send(MFT_MESSAGE_NOTIFY_END_STREAMING);
  Restart();
}

// Only the flush may cost frames.
void RandomClient::InterruptDrain() {
  // Unlike Drain, this does not wait for the drain's events, so the next messages can meet it half
  // done. END_STREAMING declares no hazard here, whereas EndStreaming, which has no drain before
  // it, does.
  SendDrain();
  if (m_dice.OneIn(4)) SendDrain();
  if (m_dice.OneIn(4)) SendFlush();
  if (m_dice.OneIn(4)) Send(MFT_MESSAGE_NOTIFY_END_STREAMING);
  Restart();
}

void RandomClient::EndStreaming() {
  m_model.During(FrameModel::kDiscard, [&] { Send(MFT_MESSAGE_NOTIFY_END_STREAMING); });
  if (m_dice.OneIn(2)) SendFlush();
  Restart();
}

void RandomClient::StartAgain() {
  // No hazard is declared, so a second start in mid-stream excuses no missing frame.
  Send(m_dice.OneIn(2) ? MFT_MESSAGE_NOTIFY_BEGIN_STREAMING : MFT_MESSAGE_NOTIFY_START_OF_STREAM);
  Play();
}

// The argument is evaluated first, so the model expects the marker before its event can arrive.
void RandomClient::Mark() { Send(MFT_MESSAGE_COMMAND_MARKER, m_model.ExpectMarker()); }

void RandomClient::ChangeType() {
  Insist("negotiation", [&] {
    const HRESULT hr = ProposeType();
    // This refusal is a legitimate answer in mid-stream; passed on, it would make Insist repeat
    // the call or report a breach.
    return hr == MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING ? S_OK : hr;
  });
}

// Only a new manager takes the transform off a device of its own.
void RandomClient::ReplaceDevice() {
  // Own and D3D9 both fail this test, and get a new pipeline instead of a reset.
  if (!IsOnPipelineDevice()) return ChangeManager();
  m_model.During(FrameModel::kDeviceChange, [&] {
    const emulator::ScopedImmunity immunity;
    if (const HRESULT hr = m_pipeline.ReplaceDevice(); FAILED(hr)) m_journal.Breach("ResetDevice answers %08lX", hr);
    OnNewDevice();
  });
}

void RandomClient::ChangeManager() { UsePipeline(m_dice.Pick(kManagedApis)); }

void RandomClient::TakeManagerAway() {
  m_model.During(FrameModel::kDiscard, [&] {
    // Told before the message, since frames from the transform's own device may come out before
    // Send returns. The old pipeline is replaced only after the message has gone through.
    m_model.ExpectDevice(nullptr);
    Send(MFT_MESSAGE_SET_D3D_MANAGER);
  });
  m_api = Api::Own;
  m_pipeline = Pipeline(Api::Own);
  if (m_dice.OneIn(2)) ChangeManager();
  Restart();
}

void RandomClient::RemoveDevice() {
  // Off the pipeline's device, only a frame can tell which device the transform uses; without one
  // there is nothing to remove.
  const ComPtr<IUnknown> device = IsOnPipelineDevice() ? m_pipeline.Device() : m_pump->DeviceOfLastFrame();
  if (device == nullptr || m_deviceLost) return;
  m_deviceLost = true;
  // Flag and hazard come before the removal, so that what fails because of it is excused from the
  // start.
  m_model.Begin(FrameModel::kDeviceLoss);
  emulator::RemoveDevice(device.Get());
}

// Most calls are those of every frame, so the rare ones are also aimed at by name.
void RandomClient::FailDriverCalls() {
  static constexpr std::string_view kRareCalls[] = {"D3D11CreateDevice", "CreateDeviceEx", "CreateVideoDecoder",
                                                    "CreateTexture2D",   "CreateSurface",  "Map",
                                                    "LockRect"};
  static constexpr HRESULT kResults[] = {E_FAIL, E_OUTOFMEMORY, E_PENDING, DXGI_ERROR_DEVICE_REMOVED};
  const bool aimed = m_dice.OneIn(3);
  const std::string_view name = aimed ? m_dice.Pick(kRareCalls) : emulator::kAnyCall;
  const HRESULT result = m_dice.Pick(kResults);
  // A named call may come just a few times, so its turn is picked from the first 3, and that of
  // any call from the first 60.
  const int nth = m_dice.Between(1, aimed ? 3 : 60);
  emulator::FailCall(name, result, nth, m_dice.OneIn(4) ? m_dice.Between(2, 20) : 1);
}

void RandomClient::Send(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
  m_journal.Note("message %X", message);
  Insist("a message", [&] { return m_client.Send(message, param); });
}

void RandomClient::SendFlush() {
  m_model.DuringFlush([&] { Send(MFT_MESSAGE_COMMAND_FLUSH); });
}

void RandomClient::SendDrain() {
  if (m_dice.OneIn(2)) Send(MFT_MESSAGE_NOTIFY_END_OF_STREAM);
  // Expected before the message is sent, because the drain may complete before Send returns.
  m_model.ExpectDrain();
  Send(MFT_MESSAGE_COMMAND_DRAIN);
}

void RandomClient::DrainToTheEnd() {
  SendDrain();
  Await([&] { return !m_model.AwaitsEvents(); });
  // After a shutdown Await returns early, with the drain perhaps unfinished, so emptiness is not
  // demanded then.
  if (!m_shutDown) m_model.CheckNothingIsInside();
}

// BEGIN_STREAMING drops what the previous stream has left uncollected.
void RandomClient::Restart() {
  if (m_dice.OneIn(3)) ChangeType();
  if (m_dice.OneIn(3)) m_model.During(FrameModel::kDiscard, [&] { Send(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING); });
  Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM);
}

// In mid-stream the transform may take the input type, and refuse the output type a moment later.
HRESULT RandomClient::ProposeType() {
  const ZEVSize size = m_dice.Pick(kSizes);
  const GUID subtype = m_dice.OneIn(2) ? MFVideoFormat_NV12 : MFVideoFormat_YUY2;
  HRESULT hr = S_OK;
  // The lambda writes to hr and agreed in stages. If 64 x 48 in NV12 is agreed and 96 x 64 in YUY2
  // is proposed, a refused output type leaves 96 x 64 in NV12, because the input type has already
  // changed.
  m_pump->ChangeType([&](StreamType& agreed) {
    if (hr = m_client->SetInputType(0, MjpegType(size).Get(), 0); FAILED(hr)) return;
    agreed.size = size;
    if (hr = m_client.SetTypes(size, subtype); FAILED(hr)) return;
    agreed.subtype = subtype;
    Count("types agreed on");
  });
  // Data1 of these subtypes is the FourCC, whose bytes lie in reading order in memory; %.4s stops
  // after them, as no terminator need follow.
  m_journal.Note("%d x %d in %.4s is answered %08lX", size.width, size.height, &subtype.Data1, hr);
  return hr;
}

void RandomClient::UsePipeline(Api api) {
  m_journal.Note("the pipeline is of kind %d", static_cast<int>(api));
  m_model.During(FrameModel::kDeviceChange, [&] {
    // A manager that fails a question counts as none, and the message succeeds all the same.
    const emulator::ScopedImmunity immunity;
    m_api = api;
    m_pipeline = Pipeline(api);
    Send(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(m_pipeline.Manager()));
    OnNewDevice();
  });
}

void RandomClient::OnNewDevice() {
  m_model.ExpectDevice(IsOnPipelineDevice() ? m_pipeline.Device() : nullptr);
  // Ends the hazard only if a removal began it, which keeps its begun and ended counts in step.
  if (std::exchange(m_deviceLost, false)) m_model.End(FrameModel::kDeviceLoss);
}

// A call may fail for a reason that the client knows of, and must then work once that reason is gone.
void RandomClient::Insist(const char* what, const std::function<HRESULT()>& call) {
  for (;;) {
    // Read anew before each attempt. If it was 4 and is 5 after a failure, a driver call has
    // failed meanwhile and the call is repeated; if it is still 4 and no device is lost, that is a
    // breach.
    const int failedCalls = emulator::FailedCallCount();
    const HRESULT hr = call();
    if (SUCCEEDED(hr) || (hr == MF_E_SHUTDOWN && m_shutDown)) return;

    m_journal.Note("%s fails with %08lX", what, hr);
    Count("calls that failed with the driver, and were repeated");
    if (m_deviceLost) {
      ReplaceDevice();
    } else if (emulator::FailedCallCount() == failedCalls) {
      m_journal.Breach("%s fails with %08lX for no reason", what, hr);
    }
  }
}

// Has no deadline of its own: the main thread's CheckForHang ends a wait that outlasts the step's
// patience. Callers must check m_shutDown before they rely on done.
void RandomClient::Await(const std::function<bool()>& done) {
  while (!m_shutDown && !done()) Sleep(1);
}

}  // namespace zev::test
