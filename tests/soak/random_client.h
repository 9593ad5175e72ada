// The controlling half of a client: takes one transform through a random life, from its creation to its release. The
// event pump streams meanwhile, so every step meets the transform at some arbitrary moment. One thread.
#pragma once

#include <atomic>
#include <functional>

#include "soak/event_pump.h"
#include "support/transform_client.h"

namespace zev::test {

class RandomClient {
 public:
  RandomClient(Dice dice, Journal& journal, bool failDriverCalls);

  void Live();

 private:
  void Open();
  void TakeStep();
  void Close();
  void Meddle(const std::stop_token& stop, Dice dice);
  void ShutDown();

  // The steps. Each finds the transform streaming, and leaves it so.
  void Play();
  void Flush();
  void Drain();
  void InterruptDrain();
  void EndStreaming();
  void StartAgain();
  void Mark();
  void ChangeType();
  void ReplaceDevice();
  void ChangeManager();
  void TakeManagerAway();
  void RemoveDevice();
  void FailDriverCalls();
  void ToggleHoarding() { m_keeper.ToggleHoarding(); }

  void Send(MFT_MESSAGE_TYPE message, ULONG_PTR param = 0);
  void SendFlush();
  void SendDrain();
  void DrainToTheEnd();
  void Restart();
  HRESULT ProposeType();
  void UsePipeline(Pipeline::Api api);
  void OnNewDevice();
  bool IsOnPipelineDevice() const { return m_api == Pipeline::Api::D3D11 || m_api == Pipeline::Api::D3D9Ex; }
  void Insist(const char* what, const std::function<HRESULT()>& call);
  void Await(const std::function<bool()>& done);

  Dice m_dice;
  Journal& m_journal;
  const bool m_failDriverCalls;
  FrameModel m_model;
  SampleKeeper m_keeper;
  const ComPtr<EventPump> m_pump;
  Pipeline::Api m_api = Pipeline::Api::Own;
  Pipeline m_pipeline{Pipeline::Api::Own};
  TransformClient m_client;
  bool m_deviceLost = false;
  std::atomic<bool> m_doomed = false;    // by a step and not by the clock, or a shutdown would cover up every stall
  std::atomic<bool> m_shutDown = false;  // set before the call
};

}  // namespace zev::test
