// Drives a DXVA builder as an engine does, without a device. Plain C++ and free of GoogleTest, so fuzzers use it too.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "decoder/dxva/builder.h"
#include "decoder/picture_table.h"

namespace zev::test {

class BuilderRig final : private dxva::BufferLoader {
 public:
  struct LoadedBuffer {
    dxva::BufferType type;
    std::vector<uint8_t> bytes;
  };

  explicit BuilderRig(const dxva::StreamSettings& settings)
      : m_builder(dxva::CreateBuilder(settings)), m_target{.dpbSize = DPBSizeOfCodec(settings.codecId)} {
    if (!m_builder) std::abort();
  }

  // Classifies and builds one record or pack, and first the stand-in that it asks for, into a surface that no anchor
  // holds. As the engine does, no picture goes into a surface that the builder holds. A picture that the builder leaves
  // out is ZEV_OK with no buffers. Pictures that may leave do, and free their records.
  ZEV_RESULT Submit(ByteSpan input) {
    m_buffers.clear();
    m_standIn = {};
    m_target.picture = {};
    m_target.standIn = -1;
    if (const ZEV_RESULT result = m_builder->Classify(input, m_history, m_target.picture); result != ZEV_OK) {
      return result;
    }
    m_history.Remember(m_target.picture);
    if (m_target.picture.leftOut) return ZEV_OK;
    const std::optional<size_t> index = m_table.FindRecord(m_target.picture);
    if (!index) return ZEV_FAIL;
    m_target.index = static_cast<int32_t>(*index);
    if (m_builder->WantsStandIn(m_target)) BuildStandIn(input);
    if (const ZEV_RESULT result = m_builder->Build(input, m_target, *this); result != ZEV_OK) {
      m_table.Abandon(*index, m_target.picture);
      m_builder->ForgetSurface(m_target.index);
      m_table.HoldForReference(m_builder->HeldSurfaces());
      return result;
    }
    m_table.HoldForReference(m_builder->HeldSurfaces());
    m_table.Store(*index, m_target.picture);
    m_submissionAt[*index] = m_submissions++;
    Collect(false);
    return ZEV_OK;
  }

  // The surface into which the last Submit decoded a stand-in, and its buffers.
  int32_t StandIn() const { return m_target.standIn; }
  const std::vector<LoadedBuffer>& StandInBuffers() const { return m_standIn; }

  void SetDPBSize(int32_t size) { m_target.dpbSize = size; }

  // Of the last Submit.
  const dxva::Target& Target() const { return m_target; }
  const std::vector<LoadedBuffer>& Buffers() const { return m_buffers; }

  // The pictures in output order, each as the number, from 0, of the last successful Submit that went into it.
  const std::vector<int>& Drain() {
    m_table.Drain();
    m_history.ForgetWaitingFields();
    Collect(true);
    return m_output;
  }

 private:
  static constexpr size_t kPoolSize = 21;

  // The copy makes the sanitizers look at every byte.
  bool Load(dxva::BufferType type, ByteSpan bytes) override {
    m_buffers.push_back({type, {bytes.begin(), bytes.end()}});
    return true;
  }

  void BuildStandIn(ByteSpan input) {
    const std::optional<size_t> index = m_table.FindFree(static_cast<size_t>(m_target.index));
    if (!index || m_builder->BuildStandIn(input, m_target, static_cast<int32_t>(*index), *this) != ZEV_OK) return;
    m_target.standIn = static_cast<int32_t>(*index);
    m_standIn = std::exchange(m_buffers, {});
  }

  void Collect(bool draining) {
    while (const std::optional<size_t> index = m_table.TakeNext({}, draining)) {
      m_output.push_back(m_submissionAt[*index]);
      m_table.Free(*index);
    }
  }

  std::unique_ptr<dxva::Builder> m_builder;
  dxva::PictureHistory m_history;
  dxva::Target m_target;
  PictureTable m_table{kPoolSize};
  std::vector<LoadedBuffer> m_buffers;
  std::vector<LoadedBuffer> m_standIn;
  int m_submissionAt[kPoolSize] = {};
  int m_submissions = 0;
  std::vector<int> m_output;
};

}  // namespace zev::test
