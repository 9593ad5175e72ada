// One decoder of the decode block, behind an ID3D11VideoDecoder or an IDirectXVideoDecoder. For any thread; a picture
// is decoded inside its submission. Each operation is a whole call of its API, and takes that call's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "emulator/core/gpu.h"
#include "emulator/core/guarded.h"
#include "emulator/core/resource.h"
#include "emulator/decode/decoder_buffers.h"
#include "emulator/decode/merit_relay.h"
#include "emulator/decode/reference_book.h"

namespace zev::emulator {

struct DecodeTarget {
  ComPtr<IUnknown> surface;  // keeps `resource` alive
  const Resource* resource = nullptr;
  uint32_t slice = 0;
};

// The fields that the extension records of both APIs begin with.
struct Extension {
  explicit Extension(const auto& record)
      : function(record.Function),
        input(static_cast<const uint8_t*>(record.pPrivateInputData),
              record.pPrivateInputData != nullptr ? record.PrivateInputDataSize : 0),
        output(static_cast<uint8_t*>(record.pPrivateOutputData),
               record.pPrivateOutputData != nullptr ? record.PrivateOutputDataSize : 0) {}

  uint32_t function;
  std::span<const uint8_t> input;
  std::span<uint8_t> output;
};

class Decoder : public GpuChild {
 public:
  // `request` has passed AdmitDecoder. `indexed`: the targets that the decoder was created with, in the order that
  // gives them their indices (DXVA2), or none (Direct3D 11).
  Decoder(Gpu& gpu, const DecoderRequest& request, std::span<const DecodeTarget> indexed = {});

  [[nodiscard]] const DecoderRequest& Request() const { return m_request; }

  // Buffers may be filled before or after the frame begins.
  HRESULT GetBuffer(std::string_view call, uint32_t type, void** data, UINT* size);
  HRESULT ReleaseBuffer(std::string_view call, uint32_t type);

  HRESULT BeginFrame(std::string_view call, DecodeTarget target);
  HRESULT Submit(std::string_view call, std::span<const BufferDescriptor> descriptors);
  HRESULT EndFrame(std::string_view call);

  HRESULT Extend(std::string_view call, const Extension& extension);

 private:
  struct Frame {
    DecodeTarget target;
    bool submitted = false;
    // After a failure the client may try again, end the frame, or just begin the next one.
    bool troubled = false;
  };

  struct State {
    State(const GUID& profile, std::span<const DecodeTarget> indexed) : references(profile, indexed) {}

    DecoderBuffers buffers;
    ReferenceBook references;
    std::optional<Frame> frame;
    MeritRelay merit;

    HRESULT Watch(HRESULT result);
  };

  [[nodiscard]] HRESULT CheckTarget(std::string_view call, const DecodeTarget& target) const;
  HRESULT DecodePicture(std::string_view call, const DecodeTarget& target,
                        std::span<const BufferDescriptor> descriptors, State& state) const;
  [[nodiscard]] uint32_t Record(const DecodeTarget& target, std::span<const BufferDescriptor> descriptors,
                                const SubmittedBytes& bytes) const;

  DecoderRequest m_request;
  const ProfileRules& m_rules;
  Guarded<State> m_state;
};

}  // namespace zev::emulator
