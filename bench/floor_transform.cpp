#include "bench/floor_transform.h"

#include <windows.h>
#include <d3d11.h>
#include <dxva.h>
#include <evr.h>
#include <mfapi.h>
#include <mferror.h>
#include <timeapi.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "emulator/profiles.h"

namespace example {
namespace {

constexpr DWORD kPollingIntervalMs = 7;
constexpr UINT kHeightAlignment = 32;  // of the decoder's pictures and its surfaces
constexpr size_t kSurfaceCount = 4;    // the client returns each sample before it asks for the next frame

// The driver's picture parameters for one progressive frame: DXVA_PictureParameters with the size in pixels.
constexpr BYTE kFramePicture = 3;
static_assert(sizeof(DXVA_PictureParameters) == 44);

// The Direct3D 11 device of a DXGI device manager, for as long as this lives.
class LockedDevice {
 public:
  LockedDevice(IMFDXGIDeviceManager* manager, HANDLE handle) : m_manager(manager), m_handle(handle) {
    CHECK(manager->LockDevice(handle, IID_PPV_ARGS(m_device.GetAddressOf()), TRUE));
  }
  ~LockedDevice() { m_manager->UnlockDevice(m_handle, FALSE); }
  LockedDevice(const LockedDevice&) = delete;
  LockedDevice& operator=(const LockedDevice&) = delete;

  [[nodiscard]] ID3D11Device* Get() const { return m_device.Get(); }

 private:
  IMFDXGIDeviceManager* m_manager;
  HANDLE m_handle;
  ComPtr<ID3D11Device> m_device;
};

class FloorTransform final : public IMFTransform,
                             public IMFMediaEventGenerator,
                             public IMFShutdown,
                             public IMFAsyncCallback {
 public:
  FloorTransform() {
    CHECK(MFCreateEventQueue(m_events.GetAddressOf()));
    CHECK(MFCreateAttributes(m_attributes.GetAddressOf(), 2));
    CHECK(m_attributes->SetUINT32(MF_TRANSFORM_ASYNC, TRUE));
    CHECK(m_attributes->SetUINT32(MF_SA_D3D11_AWARE, TRUE));
    m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_wake == nullptr) throw std::runtime_error("no event for the polling thread");
  }

  ~FloorTransform() {
    StopPolling();
    if (m_deviceHandle != nullptr) m_manager->CloseDeviceHandle(m_deviceHandle);
    CloseHandle(m_wake);
  }

  FloorTransform(const FloorTransform&) = delete;
  FloorTransform& operator=(const FloorTransform&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFTransform) {
      *object = static_cast<IMFTransform*>(this);
    } else if (riid == IID_IMFMediaEventGenerator) {
      *object = static_cast<IMFMediaEventGenerator*>(this);
    } else if (riid == IID_IMFShutdown) {
      *object = static_cast<IMFShutdown*>(this);
    } else if (riid == IID_IMFAsyncCallback) {
      *object = static_cast<IMFAsyncCallback*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
  }

  // IMFTransform: one stream each way, one input type and one output type.
  STDMETHODIMP GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum, DWORD* outputMinimum,
                               DWORD* outputMaximum) override {
    *inputMinimum = *inputMaximum = *outputMinimum = *outputMaximum = 1;
    return S_OK;
  }
  STDMETHODIMP GetStreamCount(DWORD* inputs, DWORD* outputs) override {
    *inputs = *outputs = 1;
    return S_OK;
  }
  STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO* info) override {
    *info = {};
    return S_OK;
  }
  STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
    *info = {.dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_WHOLE_SAMPLES};
    return S_OK;
  }
  STDMETHODIMP GetAttributes(IMFAttributes** attributes) override {
    *attributes = m_attributes.Get();
    (*attributes)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputAvailableType(DWORD, DWORD index, IMFMediaType** type) override {
    return index == 0 ? MakeType(MFVideoFormat_MJPG, type) : MF_E_NO_MORE_TYPES;
  }
  STDMETHODIMP GetOutputAvailableType(DWORD, DWORD index, IMFMediaType** type) override {
    if (m_width == 0) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (index != 0) return MF_E_NO_MORE_TYPES;
    const HRESULT hr = MakeType(MFVideoFormat_NV12, type);
    if (SUCCEEDED(hr)) MFSetAttributeSize(*type, MF_MT_FRAME_SIZE, m_width, m_height);
    return hr;
  }
  STDMETHODIMP SetInputType(DWORD, IMFMediaType* type, DWORD flags) override {
    if ((flags & MFT_SET_TYPE_TEST_ONLY) != 0) return S_OK;
    return MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &m_width, &m_height);
  }
  STDMETHODIMP SetOutputType(DWORD, IMFMediaType*, DWORD) override { return S_OK; }
  STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStatus(DWORD, DWORD* flags) override {
    const std::scoped_lock lock(m_lock);
    *flags = m_inputRequests > 0 ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
    return S_OK;
  }
  STDMETHODIMP GetOutputStatus(DWORD* flags) override {
    const std::scoped_lock lock(m_lock);
    *flags = m_ready.empty() ? 0 : MFT_OUTPUT_STATUS_SAMPLE_READY;
    return S_OK;
  }
  STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

  STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) override try {
    switch (message) {
      case MFT_MESSAGE_SET_D3D_MANAGER: return SetDeviceManager(reinterpret_cast<IUnknown*>(parameter));
      case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING: CreateDecoder(); return S_OK;
      case MFT_MESSAGE_NOTIFY_START_OF_STREAM: m_polling = std::thread([this] { Poll(); }); return AskForInput();
      case MFT_MESSAGE_COMMAND_DRAIN: {
        const std::scoped_lock lock(m_lock);
        m_draining = true;
        SetEvent(m_wake);
        return S_OK;
      }
      case MFT_MESSAGE_NOTIFY_END_STREAMING: StopPolling(); return S_OK;
      default: return S_OK;
    }
  } catch (const std::exception&) {
    return E_FAIL;
  }

  STDMETHODIMP ProcessInput(DWORD, IMFSample* sample, DWORD) override {
    for (;; Sleep(1)) {  // a surface comes back when the work queue gets round to it
      const std::scoped_lock lock(m_lock);
      if (m_inputRequests == 0) return MF_E_NOTACCEPTING;
      if (const std::optional<size_t> index = FreeSurface()) {
        --m_inputRequests;
        return Decode(sample, *index);
      }
    }
  }

  STDMETHODIMP ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* outputs, DWORD* status) override {
    const std::scoped_lock lock(m_lock);
    *status = 0;
    if (m_ready.empty()) return E_UNEXPECTED;
    outputs[0].dwStatus = 0;
    outputs[0].pSample = m_ready.front().Detach();
    m_ready.pop_front();
    return AskForInput();
  }

  // IMFMediaEventGenerator
  STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override { return m_events->GetEvent(flags, event); }
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override {
    return m_events->BeginGetEvent(callback, state);
  }
  STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override {
    return m_events->EndGetEvent(result, event);
  }
  STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                          const PROPVARIANT* value) override {
    return m_events->QueueEventParamVar(type, extendedType, status, value);
  }

  // IMFShutdown
  STDMETHODIMP Shutdown() override {
    StopPolling();
    return m_events->Shutdown();
  }
  STDMETHODIMP GetShutdownStatus(MFSHUTDOWN_STATUS*) override { return MF_E_INVALIDREQUEST; }

  // IMFAsyncCallback: a sample that nobody holds any more gives its surface back.
  STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override {
    *flags = 0;
    *queue = MFASYNC_CALLBACK_QUEUE_STANDARD;
    return S_OK;
  }
  STDMETHODIMP Invoke(IMFAsyncResult* result) override {
    ComPtr<IUnknown> object;
    ComPtr<IMFSample> sample;
    CHECK(result->GetObject(object.GetAddressOf()));
    CHECK(object.As(&sample));
    const std::scoped_lock lock(m_lock);
    for (Surface& surface : m_surfaces) {
      if (surface.sample != sample.Get()) continue;
      surface.busy = false;
      surface.sample = nullptr;
    }
    return S_OK;
  }

 private:
  struct Surface {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11VideoDecoderOutputView> view;
    bool busy = false;
    IMFSample* sample = nullptr;  // the one that shows it, only to be recognised when it returns
    LONGLONG time = 0;
    LONGLONG duration = 0;
  };

  static HRESULT MakeType(const GUID& subtype, IMFMediaType** type) {
    HRESULT hr = MFCreateMediaType(type);
    if (SUCCEEDED(hr)) hr = (*type)->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr)) hr = (*type)->SetGUID(MF_MT_SUBTYPE, subtype);
    return hr;
  }

  HRESULT SetDeviceManager(IUnknown* manager) {
    if (manager == nullptr) return E_NOTIMPL;
    ComPtr<IMFDXGIDeviceManager> dxgiManager;
    CHECK(manager->QueryInterface(IID_PPV_ARGS(dxgiManager.GetAddressOf())));
    m_manager = dxgiManager;
    return m_manager->OpenDeviceHandle(&m_deviceHandle);
  }

  // The surfaces are the decoder's own and live as long as it does, as every decode block wants them.
  void CreateDecoder() {
    const LockedDevice device(m_manager.Get(), m_deviceHandle);
    ComPtr<ID3D11DeviceContext> context;
    device.Get()->GetImmediateContext(context.GetAddressOf());
    CHECK(device.Get()->QueryInterface(IID_PPV_ARGS(m_videoDevice.GetAddressOf())));
    CHECK(context->QueryInterface(IID_PPV_ARGS(m_videoContext.GetAddressOf())));

    const UINT height = (m_height + kHeightAlignment - 1) / kHeightAlignment * kHeightAlignment;
    const D3D11_VIDEO_DECODER_DESC description = {zev::emulator::kProfileMjpeg, m_width, height, DXGI_FORMAT_NV12};
    D3D11_VIDEO_DECODER_CONFIG config = {};
    CHECK(m_videoDevice->GetVideoDecoderConfig(&description, 0, &config));
    CHECK(m_videoDevice->CreateVideoDecoder(&description, &config, m_decoder.GetAddressOf()));

    const D3D11_TEXTURE2D_DESC texture = {.Width = m_width,
                                          .Height = height,
                                          .MipLevels = 1,
                                          .ArraySize = 1,
                                          .Format = DXGI_FORMAT_NV12,
                                          .SampleDesc = {.Count = 1},
                                          .Usage = D3D11_USAGE_DEFAULT,
                                          .BindFlags = D3D11_BIND_DECODER};
    const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC view = {.DecodeProfile = zev::emulator::kProfileMjpeg,
                                                       .ViewDimension = D3D11_VDOV_DIMENSION_TEXTURE2D};
    for (Surface& surface : m_surfaces) {
      CHECK(device.Get()->CreateTexture2D(&texture, nullptr, surface.texture.GetAddressOf()));
      CHECK(m_videoDevice->CreateVideoDecoderOutputView(surface.texture.Get(), &view, surface.view.GetAddressOf()));
    }
  }

  std::optional<size_t> FreeSurface() const {
    for (size_t index = 0; index < m_surfaces.size(); ++index) {
      if (!m_surfaces[index].busy) return index;
    }
    return std::nullopt;
  }

  // The whole sample is one frame; its bytes go to the driver as they are.
  HRESULT Decode(IMFSample* sample, size_t index) {
    ComPtr<IMFMediaBuffer> buffer;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    HRESULT hr = sample->GetBufferByIndex(0, buffer.GetAddressOf());
    if (SUCCEEDED(hr)) hr = buffer->Lock(&bytes, nullptr, &length);
    if (FAILED(hr)) return hr;

    DXVA_PictureParameters parameters = {};
    parameters.wPicWidthInMBminus1 = static_cast<WORD>(m_width - 1);
    parameters.wPicHeightInMBminus1 = static_cast<WORD>(m_height - 1);
    parameters.bPicStructure = kFramePicture;
    {
      const LockedDevice device(m_manager.Get(), m_deviceHandle);
      Surface& surface = m_surfaces[index];
      hr = m_videoContext->DecoderBeginFrame(m_decoder.Get(), surface.view.Get(), 0, nullptr);
      if (SUCCEEDED(hr)) hr = Load(D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS, &parameters, sizeof(parameters));
      if (SUCCEEDED(hr)) hr = Load(D3D11_VIDEO_DECODER_BUFFER_BITSTREAM, bytes, length);
      if (SUCCEEDED(hr)) {
        const std::array<D3D11_VIDEO_DECODER_BUFFER_DESC, 2> descriptors = {{
            {.BufferType = D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS, .DataSize = sizeof(parameters)},
            {.BufferType = D3D11_VIDEO_DECODER_BUFFER_BITSTREAM, .DataSize = length},
        }};
        hr = m_videoContext->SubmitDecoderBuffers(m_decoder.Get(), descriptors.size(), descriptors.data());
      }
      const HRESULT ended = m_videoContext->DecoderEndFrame(m_decoder.Get());
      if (SUCCEEDED(hr)) hr = ended;
    }
    buffer->Unlock();
    if (FAILED(hr)) return hr;

    Surface& surface = m_surfaces[index];
    surface.busy = true;
    if (FAILED(sample->GetSampleTime(&surface.time))) surface.time = 0;
    if (FAILED(sample->GetSampleDuration(&surface.duration))) surface.duration = 0;
    m_decoded.push_back(index);
    return S_OK;
  }

  HRESULT Load(D3D11_VIDEO_DECODER_BUFFER_TYPE type, const void* bytes, DWORD length) {
    void* buffer = nullptr;
    UINT size = 0;
    const HRESULT hr = m_videoContext->GetDecoderBuffer(m_decoder.Get(), type, &size, &buffer);
    if (FAILED(hr)) return hr;
    const bool fits = length <= size;
    if (fits) std::memcpy(buffer, bytes, length);
    m_videoContext->ReleaseDecoderBuffer(m_decoder.Get(), type);
    return fits ? S_OK : E_OUTOFMEMORY;
  }

  void Poll() {
    timeBeginPeriod(1);
    while (WaitForSingleObject(m_wake, kPollingIntervalMs) != WAIT_FAILED && !m_stopping) {
      const std::scoped_lock lock(m_lock);
      for (; !m_decoded.empty(); m_decoded.pop_front()) {
        m_ready.push_back(Wrap(m_surfaces[m_decoded.front()]));
        CHECK(m_events->QueueEventParamVar(METransformHaveOutput, GUID_NULL, S_OK, nullptr));
      }
      if (m_draining) {
        m_draining = false;
        CHECK(m_events->QueueEventParamVar(METransformDrainComplete, GUID_NULL, S_OK, nullptr));
      }
    }
    timeEndPeriod(1);
  }

  void StopPolling() {
    if (!m_polling.joinable()) return;
    m_stopping = true;
    SetEvent(m_wake);
    m_polling.join();
    m_stopping = false;
  }

  HRESULT AskForInput() {
    ComPtr<IMFMediaEvent> event;
    HRESULT hr = MFCreateMediaEvent(METransformNeedInput, GUID_NULL, S_OK, nullptr, event.GetAddressOf());
    if (SUCCEEDED(hr)) hr = event->SetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, 0);
    if (SUCCEEDED(hr)) hr = m_events->QueueEvent(event.Get());
    if (SUCCEEDED(hr)) ++m_inputRequests;
    return hr;
  }

  // The video renderer's library keeps a thread for as long as one of its samples lives, so one that never leaves
  // keeps it from starting a new one for every frame.
  ComPtr<IMFSample> Wrap(Surface& surface) {
    if (m_idleSample.Get() == nullptr) CHECK(MFCreateVideoSampleFromSurface(nullptr, m_idleSample.GetAddressOf()));
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFSample> sample;
    ComPtr<IMFTrackedSample> tracked;
    CHECK(MFCreateDXGISurfaceBuffer(IID_ID3D11Texture2D, surface.texture.Get(), 0, FALSE, buffer.GetAddressOf()));
    CHECK(MFCreateVideoSampleFromSurface(nullptr, sample.GetAddressOf()));
    CHECK(sample->AddBuffer(buffer.Get()));
    CHECK(sample->SetSampleTime(surface.time));
    CHECK(sample->SetSampleDuration(surface.duration));
    CHECK(sample.As(&tracked));
    CHECK(tracked->SetAllocator(this, nullptr));
    surface.sample = sample.Get();
    return sample;
  }

  std::atomic<ULONG> m_references = 1;
  ComPtr<IMFMediaEventQueue> m_events;
  ComPtr<IMFAttributes> m_attributes;
  UINT32 m_width = 0;
  UINT32 m_height = 0;

  ComPtr<IMFDXGIDeviceManager> m_manager;
  HANDLE m_deviceHandle = nullptr;
  ComPtr<ID3D11VideoDevice> m_videoDevice;
  ComPtr<ID3D11VideoContext> m_videoContext;
  ComPtr<ID3D11VideoDecoder> m_decoder;

  std::mutex m_lock;  // guards all below but the thread and its flag
  std::array<Surface, kSurfaceCount> m_surfaces;
  std::deque<size_t> m_decoded;
  std::deque<ComPtr<IMFSample>> m_ready;
  ComPtr<IMFSample> m_idleSample;
  int m_inputRequests = 0;
  bool m_draining = false;

  HANDLE m_wake = nullptr;
  std::thread m_polling;
  std::atomic<bool> m_stopping = false;
};

}  // namespace

ComPtr<IMFTransform> MakeFloorTransform() {
  ComPtr<IMFTransform> transform;
  *transform.GetAddressOf() = new FloorTransform;
  return transform;
}

}  // namespace example
