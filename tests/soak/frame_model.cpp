#include "soak/frame_model.h"

#include <algorithm>

#include "base/math.h"
#include "emulator/control.h"

namespace zev::test {
namespace {

bool HasType(IMFSample* sample, const StreamType& type) {
  const std::vector<emulator::Plane> planes = emulator::MemoryOf(SurfaceOf(sample).Get()).value().planes;
  return planes.size() == (type.subtype == MFVideoFormat_NV12 ? 2u : 1u) &&
         std::cmp_equal(planes[0].width, AlignUp(type.size.width, 2));
}

}  // namespace

void FrameModel::Begin(Hazard hazard) {
  ZEVLock lock(&m_lock);
  ++m_begun[hazard];
}

void FrameModel::End(Hazard hazard) {
  ZEVLock lock(&m_lock);
  ++m_ended[hazard];
}

void FrameModel::During(Hazard hazard, const std::function<void()>& action) {
  Begin(hazard);
  action();
  End(hazard);
}

void FrameModel::DuringFlush(const std::function<void()>& flush) {
  int lastAccepted = 0;
  {
    ZEVLock lock(&m_lock);
    lastAccepted = m_lastAccepted;
  }
  During(kDiscard, flush);
  ZEVLock lock(&m_lock);
  m_lastFlushed = lastAccepted;
}

void FrameModel::ExpectDevice(const IUnknown* device) {
  ZEVLock lock(&m_lock);
  m_device = device;
}

void FrameModel::ExpectDrain() {
  ZEVLock lock(&m_lock);
  m_drains.push_back(m_lastAccepted);
}

uint64_t FrameModel::ExpectMarker() {
  ZEVLock lock(&m_lock);
  return ++m_markersSent;
}

void FrameModel::BeginInput(const Frame& frame) {
  ZEVLock lock(&m_lock);
  m_offered = {frame, PastNow()};
  m_journal.Note("frame %d of kind %d goes in", frame.number, static_cast<int>(frame.kind));
}

// E_UNEXPECTED tells of a frame that was lost after a wait for a surface, and that needs an excuse like any other.
void FrameModel::EndInput(HRESULT result) {
  ZEVLock lock(&m_lock);
  const Frame& frame = m_offered.frame;
  if (result == MF_E_NOTACCEPTING) {
    m_journal.Note("frame %d is refused", frame.number);
    Count("frames refused, their request being stale");
    return;
  }
  if (result != S_OK && result != E_UNEXPECTED) m_journal.Breach("ProcessInput answers %08lX", result);

  Count(frame.IsGood() ? "frames in: good" : "frames in: damaged");
  ++m_acceptedInputs;
  m_lastAccepted = frame.number;
  if (frame.kind != Frame::Kind::Undecodable) m_inside.push_back(m_offered);
}

void FrameModel::BeginOutput() {
  ZEVLock lock(&m_lock);
  m_beforeOutput = PastNow();
}

Frame FrameModel::EndOutput(IMFSample* sample) {
  const auto number = static_cast<int>(MFGetAttributeUINT32(sample, kFrameNumber, UINT32_MAX));
  ZEVLock lock(&m_lock);
  m_journal.Note("frame %d comes out", number);
  if (std::ranges::none_of(m_inside, [&](const Traveller& inside) { return inside.frame.number == number; })) {
    m_journal.Breach("frame %d comes out twice, out of turn, or without having been decodable", number);
  }
  if (number <= m_beforeOutput.lastFlushed) m_journal.Breach("frame %d comes out after its flush", number);

  GiveUpThrough(number - 1);
  const Frame frame = m_inside.front().frame;
  m_inside.pop_front();
  CheckSample(frame, sample);
  return frame;
}

void FrameModel::EndEmptyOutput() {
  ZEVLock lock(&m_lock);
  m_journal.Note("an output has no sample");
  ++m_emptyOutputs;
}

void FrameModel::OnDrainComplete() {
  ZEVLock lock(&m_lock);
  m_journal.Note("a drain is complete");
  if (m_drains.empty()) m_journal.Breach("a drain completes that nobody has asked for");
  GiveUpThrough(m_drains.front());
  m_drains.pop_front();
}

void FrameModel::OnMarker(uint64_t context) {
  ZEVLock lock(&m_lock);
  if (context != ++m_markersReceived || context > m_markersSent) m_journal.Breach("a marker is lost or doubled");
}

int FrameModel::AcceptedInputs() {
  ZEVLock lock(&m_lock);
  return m_acceptedInputs;
}

bool FrameModel::AwaitsEvents() {
  ZEVLock lock(&m_lock);
  return !m_drains.empty() || m_markersReceived != m_markersSent;
}

void FrameModel::CheckNothingIsInside() {
  ZEVLock lock(&m_lock);
  GiveUpThrough(m_lastAccepted);
  m_emptyOutputs = 0;
}

FrameModel::Past FrameModel::PastNow() const { return {m_ended, emulator::FailedCallCount(), m_lastFlushed}; }

bool FrameModel::HappenedSince(const Past& past, Hazard hazard) const { return m_begun[hazard] > past.hazards[hazard]; }

// The driver cannot tell for which transform it fails a call, so that excuses the frames inside all of them.
bool FrameModel::CallFailedSince(const Past& past) { return emulator::FailedCallCount() > past.failedCalls; }

void FrameModel::GiveUpThrough(int number) {
  for (; !m_inside.empty() && m_inside.front().frame.number <= number; m_inside.pop_front()) {
    const Traveller& lost = m_inside.front();
    if (!lost.frame.IsGood()) continue;
    const char* const excuse = ExcuseSince(lost.beforeInput);
    if (excuse == nullptr) m_journal.Breach("frame %d is lost", lost.frame.number);
    m_journal.Note("frame %d is lost to %s", lost.frame.number, excuse);
    Count(std::string("frames lost to ") + excuse);
  }
}

const char* FrameModel::ExcuseSince(const Past& past) {
  if (HappenedSince(past, kDiscard)) return "a flush or stop";
  if (HappenedSince(past, kDeviceLoss)) return "a removed device";
  if (CallFailedSince(past)) return "a failing driver call";
  if (!HappenedSince(past, kDeviceChange) || m_emptyOutputs == 0) return nullptr;
  --m_emptyOutputs;
  return "a replaced device";
}

void FrameModel::CheckSample(const Frame& frame, IMFSample* sample) {
  const auto require = [&](bool holds, const char* what) {
    if (!holds) m_journal.Breach("frame %d comes out with the wrong %s", frame.number, what);
  };
  require(SurfaceOf(sample) != nullptr && HasType(sample, frame.type), "size or format");
  if (m_device != nullptr && !HappenedSince(m_beforeOutput, kDeviceChange) && !CallFailedSince(m_beforeOutput)) {
    require(DeviceOf(sample) == m_device, "device");
  }
  if (!frame.IsGood()) return;

  const bool twoFields = frame.kind == Frame::Kind::TwoFields;
  require(frame.IsShownBy(sample), "pixels");
  require(MFGetAttributeUINT32(sample, MFSampleExtension_Interlaced, 2) == UINT32{twoFields}, "interlacing");
  // A second field is stamped one duration after the first, and gives the frame its time.
  LONGLONG ticks = 0;
  require(SUCCEEDED(sample->GetSampleTime(&ticks)) && ticks == (frame.number + twoFields) * kFrameDuration, "time");
  require(SUCCEEDED(sample->GetSampleDuration(&ticks)) && ticks == kFrameDuration, "duration");
  Count(twoFields ? "frames out: two fields" : "frames out: progressive");
}

}  // namespace zev::test
