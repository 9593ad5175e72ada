// Drives whichever hardware Motion JPEG decoder Media Foundation knows. One thread, after MFStartup.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mftransform.h>

#include <cstdint>
#include <functional>
#include <span>

#include "examples/mjpeg_host/com.h"

namespace example {

struct VideoFormat {
  UINT32 width;
  UINT32 height;
  UINT32 rateNumerator;
  UINT32 rateDenominator;
  GUID outputSubtype;
};

class HardwareDecoder {
 public:
  using Source = std::function<ComPtr<IMFSample>()>;  // answers null at the end of the stream
  using Sink = std::function<void(IMFSample*)>;

  // Without a device manager the decoder makes a device of its own.
  HardwareDecoder(const VideoFormat& format, IUnknown* deviceManager);
  // The same through a transform of the caller's, which is driven as the registered one would be.
  HardwareDecoder(IMFTransform* transform, const VideoFormat& format, IUnknown* deviceManager);
  ~HardwareDecoder();

  // The first registered decoder that can be created here, for that output.
  static ComPtr<IMFTransform> Find(const GUID& outputSubtype);

  // Returns when the last frame has gone to the sink.
  void Decode(const Source& source, const Sink& sink);

 private:
  void NegotiateTypes(const VideoFormat& format);
  void SendInput(const Source& source);
  void TakeOutput(const Sink& sink);

  ComPtr<IMFTransform> m_pTransform;
};

// The compressed frame with that number, as a sample.
ComPtr<IMFSample> MakeSample(std::span<const uint8_t> packet, size_t number, const VideoFormat& format);

}  // namespace example
