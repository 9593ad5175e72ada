/*
 * Drives an asynchronous Media Foundation transform that turns compressed samples into decoded
 * ones. The constructor unlocks the transform, hands over the device manager and settles the media
 * types, in that order. Decode then runs an event loop, which calls SendInput or TakeOutput as the
 * transform asks for input or announces output. When the source runs dry the transform is told to
 * drain, and its report that the drain is complete ends the loop.
 */
#include "examples/mjpeg_host/hardware_decoder.h"

#include <mfapi.h>

#include <algorithm>
#include <string>

namespace example {

// The temporary that Find returns lives until the delegated constructor is done, and by then
// m_pTransform holds a reference of its own.
HardwareDecoder::HardwareDecoder(const VideoFormat& format, IUnknown* deviceManager)
    : HardwareDecoder(Find(format.outputSubtype).Get(), format, deviceManager) {}

HardwareDecoder::HardwareDecoder(IMFTransform* transform, const VideoFormat& format, IUnknown* deviceManager)
    : m_pTransform(transform) {
  // An asynchronous transform stays locked until its host says that it knows the protocol.
  ComPtr<IMFAttributes> attributes;
  CHECK(m_pTransform->GetAttributes(&attributes));
  CHECK(attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE));

  if (deviceManager != nullptr) {
    CHECK_STEP("the decoder cannot work on the device",
               m_pTransform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(deviceManager)));
  }
  NegotiateTypes(format);
}

HardwareDecoder::~HardwareDecoder() { MFShutdownObject(m_pTransform.Get()); }

ComPtr<IMFTransform> HardwareDecoder::Find(const GUID& outputSubtype) {
  const MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_MJPG};
  const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, outputSubtype};
  IMFActivate** candidates = nullptr;
  UINT32 count = 0;
  CHECK_STEP("the registered decoders could not be listed",
             MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                       &output, &candidates, &count));

  // A registered decoder refuses to be created on a machine without its hardware.
  ComPtr<IMFTransform> transform;
  // A failed activation leaves the transform null, so the next candidate is tried. The loop runs
  // on after a success because the caller of MFTEnumEx must release every activation object, and
  // then free the array.
  for (IMFActivate* candidate : std::span(candidates, count)) {
    if (transform.Get() == nullptr) candidate->ActivateObject(IID_PPV_ARGS(transform.GetAddressOf()));
    candidate->Release();
  }
  CoTaskMemFree(candidates);
  if (transform.Get() == nullptr) throw std::runtime_error("this machine has no hardware Motion JPEG decoder");
  return transform;
}

void HardwareDecoder::NegotiateTypes(const VideoFormat& format) {
  ComPtr<IMFMediaType> input;
  CHECK(m_pTransform->GetInputAvailableType(0, 0, &input));
  CHECK(MFSetAttributeSize(input.Get(), MF_MT_FRAME_SIZE, format.width, format.height));
  CHECK(MFSetAttributeRatio(input.Get(), MF_MT_FRAME_RATE, format.rateNumerator, format.rateDenominator));
  // The size asked for: a decoder has a largest frame that it takes, which its media types do not say.
  const std::string refused = "the decoder refused the video's frame size, " + std::to_string(format.width) + "x" +
                              std::to_string(format.height) + ", or its rate, " + std::to_string(format.rateNumerator) +
                              "/" + std::to_string(format.rateDenominator) + " frames a second";
  CHECK_STEP(refused.c_str(), m_pTransform->SetInputType(0, input.Get(), 0));

  // An output type is taken as it was offered.
  for (DWORD index = 0;; ++index) {
    // The search ends with a match or by running off the list: past the last type
    // GetOutputAvailableType answers MF_E_NO_MORE_TYPES, and CHECK_STEP throws.
    ComPtr<IMFMediaType> output;
    GUID subtype = {};
    CHECK_STEP("the decoder offers no output in the chosen format",
               m_pTransform->GetOutputAvailableType(0, index, &output));
    CHECK(output->GetGUID(MF_MT_SUBTYPE, &subtype));
    if (subtype == format.outputSubtype) {
      return CHECK_STEP("the decoder refused its own output type", m_pTransform->SetOutputType(0, output.Get(), 0));
    }
  }
}

void HardwareDecoder::Decode(const Source& source, const Sink& sink) {
  ComPtr<IMFMediaEventGenerator> events;
  CHECK(m_pTransform.As(&events));
  CHECK_STEP("the decoder could not start", m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
  CHECK(m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));

  for (MediaEventType type = MEUnknown; type != METransformDrainComplete;) {
    ComPtr<IMFMediaEvent> event;
    // Without flags, GetEvent blocks until an event arrives. Events of types not tested below are
    // read and passed over.
    CHECK(events->GetEvent(0, &event));
    CHECK(event->GetType(&type));
    // An asynchronous transform allows one ProcessInput for each METransformNeedInput and one
    // ProcessOutput for each METransformHaveOutput, so each event is answered by a single call.
    if (type == METransformNeedInput) SendInput(source);
    if (type == METransformHaveOutput) TakeOutput(sink);
  }
  CHECK(m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0));
}

void HardwareDecoder::SendInput(const Source& source) {
  const ComPtr<IMFSample> sample = source();
  if (sample.Get() != nullptr) {
    return CHECK_STEP("the decoder refused a frame", m_pTransform->ProcessInput(0, sample.Get(), 0));
  }

  // The end of the stream is announced first, then the drain makes the transform deliver the
  // frames that it still holds. Without the drain METransformDrainComplete would not come, and
  // Decode would go on waiting in GetEvent.
  CHECK(m_pTransform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0));
  CHECK(m_pTransform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
}

void HardwareDecoder::TakeOutput(const Sink& sink) {
  // The sample pointer goes in null: the transform supplies the sample, and this function then
  // owns the reference.
  MFT_OUTPUT_DATA_BUFFER output = {};
  DWORD status = 0;
  CHECK_STEP("the decoder's frame could not be taken", m_pTransform->ProcessOutput(0, 1, &output, &status));
  if (output.pEvents != nullptr) output.pEvents->Release();

  // The sample is one of the decoder's few surfaces: the sooner it is released, the sooner decoding goes on. There is
  // none for a frame that was lost with its device.
  ComPtr<IMFSample> sample;
  *sample.GetAddressOf() = output.pSample;
  // The sink only borrows the sample. One that keeps it beyond the call must add a reference.
  if (sample.Get() != nullptr) sink(sample.Get());
}

ComPtr<IMFSample> MakeSample(std::span<const uint8_t> packet, size_t number, const VideoFormat& format) {
  ComPtr<IMFMediaBuffer> buffer;
  BYTE* data = nullptr;
  CHECK(MFCreateMemoryBuffer(packet.size(), &buffer));
  CHECK(buffer->Lock(&data, nullptr, nullptr));
  std::copy(packet.begin(), packet.end(), data);
  CHECK(buffer->Unlock());
  // A new memory buffer has a current length of zero, so without this the decoder would see an
  // empty frame.
  CHECK(buffer->SetCurrentLength(packet.size()));

  // Media Foundation counts time in units of 100 nanoseconds. A rate of 30000/1001 gives
  // 10,000,000 * 1001 / 30000 = 333,666, rounded down, so frame 3 starts at 1,000,998. The lower
  // bound of 1 avoids a division by zero where the rate is unknown.
  const LONGLONG duration = 10'000'000LL * format.rateDenominator / std::max(format.rateNumerator, 1u);
  ComPtr<IMFSample> sample;
  CHECK(MFCreateSample(&sample));
  CHECK(sample->AddBuffer(buffer.Get()));
  CHECK(sample->SetSampleTime(duration * static_cast<LONGLONG>(number)));
  CHECK(sample->SetSampleDuration(duration));
  return sample;
}

}  // namespace example
