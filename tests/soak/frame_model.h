// The judge of one transform: which frames must come out, which may, and which must not. Any thread.
//
// The client's threads race with each other and with the transform, so nobody knows the order in which it saw their
// calls. The model goes by what is certain. A good frame that was accepted must come out, once and in its turn, unless
// a hazard overlapped its way; and one that was accepted before a flush began must not come out after it returned.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "soak/journal.h"
#include "support/numbered_frames.h"

namespace zev::test {

// A UINT32 on each input sample, which the transform passes on to the frame.
inline constexpr GUID kFrameNumber = {0x5B0A6C1E, 0x93D2, 0x4F47, {0x8A, 0x61, 0x0C, 0xE4, 0x7D, 0x25, 0xB9, 0x38}};

struct StreamType {
  ZEVSize size = {};
  GUID subtype = {};
};

struct Frame {
  enum class Kind {
    Progressive,
    TwoFields,
    Undecodable,  // must not come out
    Scrambled,    // may come out, showing anything
  };

  int number = 0;
  Kind kind = Kind::Progressive;
  StreamType type;

  bool IsGood() const { return kind == Kind::Progressive || kind == Kind::TwoFields; }
  bool IsShownBy(IMFSample* sample) const { return NumberInPixels(sample, type.size) == number % kShadeCount; }
};

class FrameModel {
 public:
  // What may cost a frame, besides a failing driver call.
  enum Hazard {
    kDiscard,       // a flush, or a message that gives the stream up
    kDeviceLoss,    // from the removal of a device until another has taken its place
    kDeviceChange,  // excuses only frames for which the transform has said "no sample"
    kHazardCount,
  };

  explicit FrameModel(Journal& journal) : m_journal(journal) {}

  // What the client does.
  void Begin(Hazard hazard);
  void End(Hazard hazard);
  void During(Hazard hazard, const std::function<void()>& action);
  void DuringFlush(const std::function<void()>& flush);
  void ExpectDevice(const IUnknown* device);  // null for any of the transform's own
  void ExpectDrain();
  uint64_t ExpectMarker();

  // Around ProcessInput and ProcessOutput, which never overlap.
  void BeginInput(const Frame& frame);
  void EndInput(HRESULT result);
  void BeginOutput();
  Frame EndOutput(IMFSample* sample);
  void EndEmptyOutput();

  void OnDrainComplete();
  void OnMarker(uint64_t context);

  int AcceptedInputs();
  bool AwaitsEvents();  // of a drain or a marker

  // For a drained transform that was not started again.
  void CheckNothingIsInside();

 private:
  using HazardCounts = std::array<int, kHazardCount>;

  // What was over at some time, and so cannot touch anything that begins later.
  struct Past {
    HazardCounts hazards;
    int failedCalls;
    int lastFlushed;
  };

  struct Traveller {
    Frame frame;
    Past beforeInput;
  };

  Past PastNow() const;
  bool HappenedSince(const Past& past, Hazard hazard) const;
  static bool CallFailedSince(const Past& past);
  void GiveUpThrough(int number);
  const char* ExcuseSince(const Past& past);
  void CheckSample(const Frame& frame, IMFSample* sample);

  Journal& m_journal;
  ZEVCriticalSection m_lock;

  HazardCounts m_begun = {};
  HazardCounts m_ended = {};
  const IUnknown* m_device = nullptr;

  Traveller m_offered = {};
  std::deque<Traveller> m_inside;
  Past m_beforeOutput = {};
  int m_acceptedInputs = 0;
  int m_emptyOutputs = 0;  // not yet matched with a frame

  // Frame numbers, which rise from input to input.
  int m_lastAccepted = -1;
  int m_lastFlushed = -1;
  std::deque<int> m_drains;  // the last frame that each has to bring out

  uint64_t m_markersSent = 0;
  uint64_t m_markersReceived = 0;
};

}  // namespace zev::test
