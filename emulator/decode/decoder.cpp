#include "emulator/decode/decoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "emulator/core/settings.h"
#include "emulator/decode/mjpeg.h"
#include "emulator/decode/stamp.h"

namespace zev::emulator {
namespace {

constexpr uint32_t kStatusFunction = 7;

// Clients round a decoder's height up to this, and a target need only hold the rows that are really coded.
constexpr uint32_t kHeightAlignment = 32;

// H.264 has a 12-byte record with a 32-bit count; MPEG-4 a 10-byte one with a 16-bit count.
HRESULT WriteStatus(std::string_view call, std::span<uint8_t> record) {
  if (record.size() != 12 && record.size() != 10) return Misuse(call, "a status record of an unknown size");
  const size_t countSize = record.size() - 8;
  const DecodeError error = LockSettings()->decodeError;
  std::memcpy(record.data(), &error.pictureOrderCount, countSize);
  record[countSize + 4] = error.code;
  return S_OK;
}

}  // namespace

Decoder::Decoder(Gpu& gpu, const DecoderRequest& request, std::span<const DecodeTarget> indexed)
    : GpuChild(gpu),
      m_request(request),
      m_rules(*FindProfileRules(request.profile)),
      m_state(std::in_place, request.profile, indexed) {
  m_state.Lock()->buffers.SetPictureSize(request.width, request.height);
}

HRESULT Decoder::State::Watch(HRESULT result) {
  if (FAILED(result) && frame) frame->troubled = true;
  return result;
}

HRESULT Decoder::GetBuffer(std::string_view call, uint32_t type, void** data, UINT* size) {
  ZEV_RETURN_IF_FAILED(ClearOut(call, data, size));
  const auto state = m_state.Lock();
  ZEV_RETURN_IF_FAILED(state->Watch(Owner().EnterWork(call, {{"type", type}})));
  return state->Watch(state->buffers.Get(call, type, *data, *size));
}

HRESULT Decoder::ReleaseBuffer(std::string_view call, uint32_t type) {
  const auto state = m_state.Lock();
  const HRESULT result = state->Watch(Owner().EnterWork(call, {{"type", type}}));
  ZEV_RETURN_IF_FAILED(state->buffers.Release(call, type));
  return result;
}

HRESULT Decoder::BeginFrame(std::string_view call, DecodeTarget target) {
  const auto state = m_state.Lock();
  ZEV_RETURN_IF_FAILED(Owner().EnterWork(call));
  if (state->frame && !state->frame->troubled) return Misuse(call, "the previous frame was not ended");
  ZEV_RETURN_IF_FAILED(CheckTarget(call, target));
  state->frame = Frame{std::move(target)};
  return S_OK;
}

HRESULT Decoder::Submit(std::string_view call, std::span<const BufferDescriptor> descriptors) {
  const auto state = m_state.Lock();
  ZEV_RETURN_IF_FAILED(state->Watch(Owner().EnterWork(call, {{"buffers", descriptors.size()}})));
  if (!state->frame) return Misuse(call, "no frame was begun");
  ZEV_RETURN_IF_FAILED(state->Watch(DecodePicture(call, state->frame->target, descriptors, *state)));
  state->frame->submitted = true;
  state->frame->troubled = false;
  return S_OK;
}

HRESULT Decoder::EndFrame(std::string_view call) {
  const std::optional<Frame> frame = std::exchange(m_state.Lock()->frame, std::nullopt);
  ZEV_RETURN_IF_FAILED(Owner().EnterWork(call));
  if (!frame) return Misuse(call, "no frame was begun");
  if (!frame->submitted && !frame->troubled) return Misuse(call, "nothing was submitted for the frame");
  return S_OK;
}

HRESULT Decoder::Extend(std::string_view call, const Extension& extension) {
  ZEV_RETURN_IF_FAILED(
      Owner().EnterWork(call, {{"function", extension.function}, {"outputSize", extension.output.size()}}));
  switch (extension.function) {
    case kStatusFunction: return WriteStatus(call, extension.output);
    case MeritRelay::kFunction: return m_state.Lock()->merit.Step(call, extension.input, extension.output);
    default: return Misuse(call, "an unknown extension function");
  }
}

HRESULT Decoder::CheckTarget(std::string_view call, const DecodeTarget& target) const {
  const StorageDescription& shape = target.resource->Shape();
  if (shape.format->layout == Layout::PackedPairs && m_request.profile != kProfileMjpeg) {
    return Misuse(call, "only MJPEG is decoded to YUY2");
  }
  if (shape.width < m_request.width || shape.height + kHeightAlignment <= m_request.height) {
    return Misuse(call, "a target smaller than the decoder's pictures");
  }
  return target.resource->CheckAccess(call, target.slice, target.resource->Bounds());
}

HRESULT Decoder::DecodePicture(std::string_view call, const DecodeTarget& target,
                               std::span<const BufferDescriptor> descriptors, State& state) const try {
  SubmittedBytes bytes;
  ZEV_RETURN_IF_FAILED(state.buffers.Take(call, m_rules, descriptors, bytes));
  ZEV_RETURN_IF_FAILED(CheckTarget(call, target));
  ZEV_RETURN_IF_FAILED(state.references.Admit(call, target, bytes));
  const Storage& storage = *target.resource->Memory();
  const bool isMjpeg = m_request.profile == kProfileMjpeg;
  MjpegArea area;
  if (isMjpeg) ZEV_RETURN_IF_FAILED(ReadMjpegArea(call, bytes[kPictureParameters], storage.Description(), area));

  const uint32_t number = Record(target, descriptors, bytes);
  // A queued copy out of the target must still get the picture before this one.
  Owner().FinishCopies();
  if (const bool pixelWork = LockSettings()->pixelWork; isMjpeg && pixelWork) {
    DecodeMjpeg(bytes[kBitstream], area, storage, target.slice);
  } else {
    WriteStamp(storage.Bytes(target.slice).data(), number);
    state.references.Commit(number);
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

uint32_t Decoder::Record(const DecodeTarget& target, std::span<const BufferDescriptor> descriptors,
                         const SubmittedBytes& bytes) const {
  const auto records = LockRecords();
  const uint32_t number = ++records->submissionCount;
  if (records->recording) {
    Submission submission = {number, m_request.api, m_request.profile, target.surface.Get(), {}};
    for (const BufferDescriptor& descriptor : descriptors) {
      submission.buffers.push_back({descriptor.type, {bytes[descriptor.type].begin(), bytes[descriptor.type].end()}});
    }
    records->submissions.push_back(std::move(submission));
  }
  return number;
}

}  // namespace zev::emulator
