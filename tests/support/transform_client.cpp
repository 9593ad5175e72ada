/*
 * Runs an asynchronous transform by pulling its events on the caller's thread. HandleEvent is the
 * centre: it turns each event into a change of the public counters and lists, and the waiting
 * calls loop on it until those reach what they need. The usual order is PrepareMediaFoundation,
 * Create or Adopt, SetManager where a Pipeline lends a device, SetTypes, Start, then Feed and
 * Drain. A failed wait for an event comes back from the loops as MF_E_SHUTDOWN.
 */
#include "support/transform_client.h"

#include <evr.h>

#include "base/library.h"
#include "settings.h"
#include "support/driver_test.h"

namespace zev::test {
namespace {

HRESULT StartAndRegister() {
  if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(hr)) return hr;
  if (const HRESULT hr = MFStartup(MF_VERSION); FAILED(hr)) return hr;
  // A raw pointer, because a ComPtr would drop the reference on return.
  IMFSample* pKept = nullptr;  // never released
  if (const HRESULT hr = MFCreateVideoSampleFromSurface(nullptr, &pKept); FAILED(hr)) return hr;
  const Library module(kModuleFileName);
  const auto registerServer = module.GetProc<HRESULT WINAPI()>("DllRegisterServer");
  return registerServer != nullptr ? registerServer() : CO_E_DLLNOTFOUND;
}

}  // namespace

// The static runs the steps once, even with several threads calling. A failure is kept as well, so
// later calls return it without trying again.
HRESULT PrepareMediaFoundation() {
  static const HRESULT result = StartAndRegister();
  return result;
}

Pipeline::Pipeline(Api api) : m_api(api) {
  if (api == Api::Own) return;
  if (api == Api::D3D11) {
    ComPtr<IMFDXGIDeviceManager> manager;
    MFCreateDXGIDeviceManager(&m_resetToken, &manager);
    m_manager = manager;
  } else {
    ComPtr<IDirect3DDeviceManager9> manager;
    DXVA2CreateDirect3DDeviceManager9(&m_resetToken, &manager);
    m_manager = manager;
  }
  ReplaceDevice();
}

HRESULT Pipeline::ReplaceDevice() {
  if (m_manager == nullptr) return E_UNEXPECTED;
  if (m_api == Api::D3D11) {
    m_device = MakeD3D11Device().Get();
    // The manager accepts a device only with the token from its own creation.
    return ZEVCOMInterfacePtr_T<IMFDXGIDeviceManager>(m_manager)->ResetDevice(m_device.Get(), m_resetToken);
  }
  ComPtr<IDirect3DDevice9> device;
  if (m_api == Api::D3D9Ex) {
    device = MakeD3D9ExDevice().Get();
  } else {
    device = MakeD3D9Device().Get();
  }
  m_device = device;
  return ZEVCOMInterfacePtr_T<IDirect3DDeviceManager9>(m_manager)->ResetDevice(device.Get(), m_resetToken);
}

ComPtr<IMFMediaType> MjpegType(ZEVSize size) {
  ComPtr<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(&type))) return nullptr;
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_MJPG);
  MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, size.width, size.height);
  MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
  return type;
}

HRESULT CollectOutput(IMFTransform* transform, ComPtr<IMFSample>& sample) {
  MFT_OUTPUT_DATA_BUFFER output = {};
  DWORD status = 0;
  const HRESULT hr = transform->ProcessOutput(0, 1, &output, &status);
  // Attach takes over the reference that ProcessOutput handed out. As the buffer starts zeroed, a
  // call that gives nothing leaves the sample null.
  sample.Attach(output.pSample);
  return hr;
}

HRESULT TransformClient::Create() {
  *this = {};
  ComPtr<IMFTransform> transform;
  const HRESULT hr = CoCreateInstance(kTransformClassId, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform));
  return SUCCEEDED(hr) ? Adopt(transform.Get()) : hr;
}

// The reset drops the client's old reference first, so the caller must hold its own. Until the
// unlock attribute is set, an asynchronous transform refuses most other calls.
HRESULT TransformClient::Adopt(IMFTransform* transform) {
  *this = {};
  m_transform = transform;
  ComPtr<IMFAttributes> attributes;
  HRESULT hr = m_transform->QueryInterface(IID_PPV_ARGS(&m_events));
  if (SUCCEEDED(hr)) hr = m_transform->GetAttributes(&attributes);
  return SUCCEEDED(hr) ? attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE) : hr;
}

void TransformClient::Release() {
  m_events = nullptr;
  m_transform = nullptr;
}

HRESULT TransformClient::Shutdown() { return ZEVCOMInterfacePtr_T<IMFShutdown>(m_transform)->Shutdown(); }

HRESULT TransformClient::Send(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
  return m_transform->ProcessMessage(message, param);
}

HRESULT TransformClient::SetManager(IUnknown* manager) {
  return Send(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager));
}

// The input type goes first because the offered outputs depend on it. If the subtype is second in
// the list, index 0 is passed over and index 1 is set; if it is absent, the error that ends the
// list is returned.
HRESULT TransformClient::SetTypes(ZEVSize size, const GUID& subtype) {
  HRESULT hr = m_transform->SetInputType(0, MjpegType(size).Get(), 0);
  for (DWORD index = 0; SUCCEEDED(hr); ++index) {
    ComPtr<IMFMediaType> offer;
    GUID offered = GUID_NULL;
    hr = m_transform->GetOutputAvailableType(0, index, &offer);
    if (SUCCEEDED(hr)) hr = offer->GetGUID(MF_MT_SUBTYPE, &offered);
    if (offered == subtype) return m_transform->SetOutputType(0, offer.Get(), 0);
  }
  return hr;
}

HRESULT TransformClient::Start() {
  requests = 0;
  const HRESULT hr = Send(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING);
  return SUCCEEDED(hr) ? Send(MFT_MESSAGE_NOTIFY_START_OF_STREAM) : hr;
}

std::optional<MediaEventType> TransformClient::HandleEvent(bool wait) {
  ComPtr<IMFMediaEvent> event;
  if (FAILED(m_events->GetEvent(wait ? 0 : MF_EVENT_FLAG_NO_WAIT, &event))) return std::nullopt;
  MediaEventType type = MEUnknown;
  event->GetType(&type);
  events.push_back(type);

  if (type == METransformNeedInput) ++requests;
  // Requests still open at the end of a drain are void: with two counted and one fed, the leftover
  // one must not let a later Feed through.
  if (type == METransformDrainComplete) requests = 0;
  if (type == METransformMarker) markers.push_back(MFGetAttributeUINT64(event.Get(), MF_EVENT_MFT_CONTEXT, 0));
  if (type == METransformHaveOutput) {
    ComPtr<IMFSample> frame;
    CollectOutput(m_transform.Get(), frame);
    if (frame != nullptr) frames.push_back(frame);
    if (frame == nullptr) ++emptyOutputs;
  }
  return type;
}

void TransformClient::HandlePendingEvents() {
  // Tests whether there was an event, not its value, so MEUnknown does not end the loop.
  while (HandleEvent(/*wait=*/false)) {
  }
}

HRESULT TransformClient::AwaitRequest() {
  while (requests == 0) {
    if (!HandleEvent()) return MF_E_SHUTDOWN;
  }
  return S_OK;
}

// Counts the frames held now: with two left in the list and a count of three, it waits for one
// more.
HRESULT TransformClient::AwaitFrames(size_t count) {
  while (frames.size() < count) {
    if (!HandleEvent()) return MF_E_SHUTDOWN;
  }
  return S_OK;
}

HRESULT TransformClient::Feed(const ComPtr<IMFSample>& sample) {
  if (const HRESULT hr = AwaitRequest(); FAILED(hr)) return hr;
  // The request is spent even if ProcessInput then rejects the sample.
  --requests;
  return m_transform->ProcessInput(0, sample.Get(), 0);
}

HRESULT TransformClient::Drain() {
  if (const HRESULT hr = Send(MFT_MESSAGE_COMMAND_DRAIN); FAILED(hr)) return hr;
  while (const std::optional<MediaEventType> type = HandleEvent()) {
    if (*type == METransformDrainComplete) return S_OK;
  }
  return MF_E_SHUTDOWN;
}

// The discarded events reach neither the lists nor the counters. Start must follow before the next
// Feed, which would otherwise wait for a request.
HRESULT TransformClient::Flush() {
  const HRESULT hr = Send(MFT_MESSAGE_COMMAND_FLUSH);
  for (ComPtr<IMFMediaEvent> stale; SUCCEEDED(m_events->GetEvent(MF_EVENT_FLAG_NO_WAIT, &stale));) {
  }
  requests = 0;
  return hr;
}

}  // namespace zev::test
