// What a test or benchmark can ask of the emulated graphics driver, and do to it. Any thread may call anything here.
//
// A call is named "Interface::Method" ("ID3D11Device::CreateTexture2D", "IDirect3DSurface9::LockRect"; the 9Ex
// interfaces go by their plain names), an export by itself ("D3D11CreateDevice"), and asking an object for a further
// interface "QueryInterface(ID3D11VideoDevice)". Wherever a name is taken, the method alone ("CreateQuery") stands
// for that method of every interface.
#pragma once

#include <windows.h>
#include <d3d11.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/export.h"
#include "emulator/profiles.h"

namespace zev::emulator {

// Puts every setting back to its default and forgets all counts, records and misuse. Objects that are still alive
// keep working but are no longer counted, so that one leak fails one test.
ZEV_EMULATOR_API void Reset();

// Adapters

struct Adapter {
  uint32_t vendorId = ZEV_VENDOR_ID;
  uint32_t deviceId = 0x1001;
  LUID luid = {0x1000, 0};
  std::string description = "Emulated Graphics Adapter";
  std::string displayName = R"(\\.\DISPLAY1)";
  bool hasOutput = true;
  bool hardwareVertexProcessing = true;
  bool stretchRectFromTextures = false;  // D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES, which a driver may leave out
  D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_1;  // the highest one it accepts

  // What Direct3D 11 leaves to the driver for NV12, YUY2 and P010 textures: binding them as shader resources or for
  // unordered access, and sharing them. Without it, CreateTexture2D answers E_INVALIDARG.
  bool videoShaderResources = true;
  bool videoUnorderedAccess = true;
  bool videoSharing = true;

  // Direct3D 9Ex and 11 are promised each other's shared surfaces only in B8G8R8A8, B8G8R8X8, R8G8B8A8, R10G10B10A2
  // and R16G16B16A16 float; trying another format is misuse. Some drivers share every format that both have.
  bool sharesEveryFormatBetween9And11 = false;
};

// The first one is the default adapter; at first there is a single `Adapter{}`. Existing devices keep theirs.
ZEV_EMULATOR_API void SetAdapters(std::vector<Adapter> adapters);

// The adapter of a Direct3D 9 or 11 device; nothing for any other object.
ZEV_EMULATOR_API std::optional<Adapter> AdapterOf(IUnknown* device);

// Objects and misuse

// How many objects of each kind ("ID3D11Texture2D", "IDirect3DSurface9") are alive. Kinds without one are left out.
ZEV_EMULATOR_API std::map<std::string, int> LiveObjects();
ZEV_EMULATOR_API int LiveObjectCount(std::string_view kind = {});

// Media Foundation lets go of samples on its work queue, some time after the client did.
ZEV_EMULATOR_API bool WaitForNoLiveObjects(std::chrono::milliseconds timeout);

// The memory of the last few hundred dead objects is kept, so that a call on one shows. Free it before counting leaks.
ZEV_EMULATOR_API void FreeDeadObjects();

// Hands over and forgets what was done that a real driver need not survive: a region out of bounds, a locked or
// foreign resource, a call on a dead object, a malformed submission, a reference that its surface no longer holds.
// Each is also printed when it happens.
ZEV_EMULATOR_API std::vector<std::string> TakeMisuse();

// Calls

struct Call {
  std::string name;
  // The arguments that tell calls apart, such as "width", "format" or "flags"; see the call's `Enter` for their names.
  std::map<std::string, int64_t> arguments;
};

// Calls are always counted. AddRef and Release are not calls.
ZEV_EMULATOR_API int CallCount(std::string_view name);

// Forgets earlier records and from now on keeps calls, decoders and submissions. Off at first: records grow.
ZEV_EMULATOR_API void StartRecording();
ZEV_EMULATOR_API std::vector<Call> RecordedCalls(std::string_view name = {});

// Trouble

inline constexpr std::string_view kAnyCall;
inline constexpr int kForever = INT32_MAX;

// Counting from now, the `nth` call of that name, and those after it up to `times` in all, answer `result` and do
// nothing (but a failed unlock still unlocks). Calls without a result never fail and are not counted. A busy decode
// block is FailCall("DecoderBeginFrame", E_PENDING, 1, 3), or the like with "BeginFrame" and "Execute" on DXVA2.
ZEV_EMULATOR_API void FailCall(std::string_view name, HRESULT result = E_FAIL, int nth = 1, int times = 1);
ZEV_EMULATOR_API void StopFailing();

// The calls that were made to fail, the first thousand at most. A sweep over FailCall(kAnyCall, E_FAIL, n) has seen
// every call once this stays empty.
ZEV_EMULATOR_API std::vector<std::string> FailedCalls();
ZEV_EMULATOR_API int FailedCallCount();  // without that limit

// While one lives, FailCall passes over the calls of its thread: those of a test that works beside the code under test.
class ZEV_EMULATOR_API ScopedImmunity {
 public:
  ScopedImmunity();
  ~ScopedImmunity();
  ScopedImmunity(const ScopedImmunity&) = delete;
  ScopedImmunity& operator=(const ScopedImmunity&) = delete;
};

// Event queries answer S_FALSE `polls` times before they complete. Until then a copy is only queued: its own device
// waits for it in a lock or map, and a flush carries it out, but another device sees the old pixels. 0 ends this.
ZEV_EMULATOR_API void DeferCompletion(int polls);

// From now on the device creates, locks, decodes and completes nothing, and answers "device removed".
ZEV_EMULATOR_API void RemoveDevice(IUnknown* device);
ZEV_EMULATOR_API void RemoveAllDevices();  // those that exist now; new ones work

// Pixels

struct Plane {
  uint8_t* data = nullptr;
  uint32_t pitch = 0;        // bytes, always more than a row needs
  uint32_t width = 0;        // elements
  uint32_t height = 0;       // rows
  uint32_t elementSize = 0;  // bytes: 1 and 2 for the planes of NV12, 2 for YUY2, 4 for BGRA
};

struct SurfaceMemory {
  std::vector<Plane> planes;
  std::shared_ptr<void> owner;  // keeps the planes valid, also after the last release of the surface
  uint32_t d3d9Format = 0;      // 0 where the run-time does not have the format
  uint32_t dxgiFormat = 0;
};

// The host memory behind an IDirect3DSurface9 or one slice of an ID3D11Texture2D, past all lock rules and without
// being a call; nothing for any other object or slice. New surfaces are full of `kUnwrittenByte`.
inline constexpr uint8_t kUnwrittenByte = 0xCD;
ZEV_EMULATOR_API std::optional<SurfaceMemory> MemoryOf(IUnknown* surface, uint32_t slice = 0);

// Off, new surfaces are not filled and MJPEG is stamped like the other profiles instead of decoded. Copies go on.
ZEV_EMULATOR_API void SetPixelWork(bool enabled);

// The decode block

enum class Api { Direct3D11, Dxva2 };

struct DecoderRequest {
  Api api = Api::Direct3D11;
  GUID profile = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;                     // a DXGI_FORMAT or D3DFORMAT
  D3D11_VIDEO_DECODER_CONFIG config = {};  // DXVA2's has the same 100 bytes
  uint32_t targetCount = 0;                // DXVA2 only
};

struct SubmittedBuffer {
  uint32_t type = 0;  // 0 picture parameters, 4 quantisation matrix, 5 slice control, 6 bitstream
  std::vector<uint8_t> bytes;
};

struct Submission {
  uint32_t number = 0;  // from 1, counted over all decoders since Reset
  Api api = Api::Direct3D11;
  GUID profile = {};
  const void* target = nullptr;          // the ID3D11Texture2D or IDirect3DSurface9, for comparing only
  std::vector<SubmittedBuffer> buffers;  // in the order of their descriptors
};

// Every attempt to create a decoder, refused ones too, and every picture submitted, since StartRecording.
ZEV_EMULATOR_API std::vector<DecoderRequest> RecordedDecoders();
ZEV_EMULATOR_API std::vector<Submission> RecordedSubmissions();

// Only MJPEG is decoded (picture structure 1 onto the even rows, 2 onto the odd ones). Any other picture gets its
// submission's number stamped into the first 8 bytes of its first row, where copies carry it along. 0: no stamp.
ZEV_EMULATOR_API uint32_t StampOfPixels(const void* firstRow);
ZEV_EMULATOR_API uint32_t StampOf(IUnknown* surface, uint32_t slice = 0);

// A refused profile, or a size beyond the limit (4096 x 4096 at first), has no configurations and no decoder.
ZEV_EMULATOR_API void RefuseProfile(const GUID& profile);
ZEV_EMULATOR_API void LimitDecodeSize(uint32_t width, uint32_t height);

// What the driver lists for a profile; at first one configuration, with ConfigDecoderSpecific 0. An empty list does
// not keep a decoder from being created.
ZEV_EMULATOR_API void SetDecoderConfigs(const GUID& profile, std::vector<D3D11_VIDEO_DECODER_CONFIG> configs);

// The room in the bitstream buffer of decoders created from now on; at first 3 bytes a pixel, and at least 4 MiB.
ZEV_EMULATOR_API void SetBitstreamBufferSize(uint32_t bytes);

// What the status query (extension function 7) reports from now on; code 0 is no error.
ZEV_EMULATOR_API void ReportDecodeError(int32_t pictureOrderCount, uint8_t code);

// The merit relay (extension function 0x800). Each step is also recorded as the call "MeritRelay" with its "phase".
// Phase 2 fills the random number with `kMeritRandomByte`; phase 7 answers with the request's own random number.

inline constexpr uint8_t kMeritRandomByte = 0xA7;
ZEV_EMULATOR_API std::span<const uint8_t> MeritCertificate();

// While one lives, CLSID_EnhancedVideoRenderer in the calling thread's COM apartment is a renderer that offers a
// Direct3D 9 device manager on the default adapter, as the one of Windows does. Wine's offers none.
class ZEV_EMULATOR_API ScopedVideoRenderer {
 public:
  ScopedVideoRenderer();
  ~ScopedVideoRenderer();
  ScopedVideoRenderer(const ScopedVideoRenderer&) = delete;
  ScopedVideoRenderer& operator=(const ScopedVideoRenderer&) = delete;

 private:
  DWORD m_registration = 0;
};

}  // namespace zev::emulator
