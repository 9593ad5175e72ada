/*
 * Puts Media Foundation values into words for the trace: GUIDs, media types, property values and
 * events. Tables pair each known constant with its own spelling, and the lookups search them from
 * the top. A GUID without a row is printed in its numeric form, an event type without one as
 * "Unknown". MediaEventToString joins the event lookup with PropVariantToString, and GetMFGuidName
 * joins two GUID lookups. Nothing here keeps state between calls.
 */
#include "mft/trace_text.h"

#include <span>

#include "base/text.h"
#include "mft/prop_variant.h"

namespace zev {
namespace {

// One row of a lookup table. With const GUID& as the Value the row refers to the constant instead
// of copying it, so it may only be built from GUIDs that live as long as the program. The order of
// the two fields must match the braces in ZEV_NAMED.
template <typename Value>
struct Named {
  Value value;
  const wchar_t* name;
};

// The # operator takes the argument as it is spelled, and the L"" before it makes the joined
// literal wide. ZEV_NAMED(MEError) becomes { MEError, L"MEError" }, so a name cannot drift from
// its value.
#define ZEV_NAMED(value) \
  { value, L"" #value }

// Other major types, such as subtitles, are still traced, but as plain GUIDs.
constexpr Named<const GUID&> kMajorTypes[] = {ZEV_NAMED(MFMediaType_Video), ZEV_NAMED(MFMediaType_Audio)};

// Video and audio share one table, as a subtype's GUID is unique without its major type. To have a
// further format traced by name, add a row here; nothing else depends on the order or the number
// of rows.
constexpr Named<const GUID&> kSubtypes[] = {
    ZEV_NAMED(MFVideoFormat_Base),  ZEV_NAMED(MFVideoFormat_NV12), ZEV_NAMED(MFVideoFormat_ARGB32),
    ZEV_NAMED(MFVideoFormat_RGB32), ZEV_NAMED(MFVideoFormat_YUY2), ZEV_NAMED(MFVideoFormat_RGB24),
    ZEV_NAMED(MFVideoFormat_H264),  ZEV_NAMED(MFVideoFormat_MJPG), ZEV_NAMED(MFVideoFormat_HEVC),
    ZEV_NAMED(MFVideoFormat_MPG1),  ZEV_NAMED(MFVideoFormat_WMV1), ZEV_NAMED(MFVideoFormat_WMV2),
    ZEV_NAMED(MFVideoFormat_WMV3),  ZEV_NAMED(MFAudioFormat_PCM),  ZEV_NAMED(MFAudioFormat_Dolby_AC3),
    ZEV_NAMED(MFAudioFormat_AAC),   ZEV_NAMED(MFAudioFormat_ADTS), ZEV_NAMED(MFAudioFormat_Base),
};

// The SDK's anchors are left out: each is a second name for the event before it.
constexpr Named<MediaEventType> kEventTypes[] = {
    ZEV_NAMED(MEUnknown),
    ZEV_NAMED(MEError),
    ZEV_NAMED(MEExtendedType),
    ZEV_NAMED(MENonFatalError),
    ZEV_NAMED(MESessionUnknown),
    ZEV_NAMED(MESessionTopologySet),
    ZEV_NAMED(MESessionTopologiesCleared),
    ZEV_NAMED(MESessionStarted),
    ZEV_NAMED(MESessionPaused),
    ZEV_NAMED(MESessionStopped),
    ZEV_NAMED(MESessionClosed),
    ZEV_NAMED(MESessionEnded),
    ZEV_NAMED(MESessionRateChanged),
    ZEV_NAMED(MESessionScrubSampleComplete),
    ZEV_NAMED(MESessionCapabilitiesChanged),
    ZEV_NAMED(MESessionTopologyStatus),
    ZEV_NAMED(MESessionNotifyPresentationTime),
    ZEV_NAMED(MENewPresentation),
    ZEV_NAMED(MELicenseAcquisitionStart),
    ZEV_NAMED(MELicenseAcquisitionCompleted),
    ZEV_NAMED(MEIndividualizationStart),
    ZEV_NAMED(MEIndividualizationCompleted),
    ZEV_NAMED(MEEnablerProgress),
    ZEV_NAMED(MEEnablerCompleted),
    ZEV_NAMED(MEPolicyError),
    ZEV_NAMED(MEPolicyReport),
    ZEV_NAMED(MEBufferingStarted),
    ZEV_NAMED(MEBufferingStopped),
    ZEV_NAMED(MEConnectStart),
    ZEV_NAMED(MEConnectEnd),
    ZEV_NAMED(MEReconnectStart),
    ZEV_NAMED(MEReconnectEnd),
    ZEV_NAMED(MERendererEvent),
    ZEV_NAMED(MESessionStreamSinkFormatChanged),
    ZEV_NAMED(MESourceUnknown),
    ZEV_NAMED(MESourceStarted),
    ZEV_NAMED(MEStreamStarted),
    ZEV_NAMED(MESourceSeeked),
    ZEV_NAMED(MEStreamSeeked),
    ZEV_NAMED(MENewStream),
    ZEV_NAMED(MEUpdatedStream),
    ZEV_NAMED(MESourceStopped),
    ZEV_NAMED(MEStreamStopped),
    ZEV_NAMED(MESourcePaused),
    ZEV_NAMED(MEStreamPaused),
    ZEV_NAMED(MEEndOfPresentation),
    ZEV_NAMED(MEEndOfStream),
    ZEV_NAMED(MEMediaSample),
    ZEV_NAMED(MEStreamTick),
    ZEV_NAMED(MEStreamThinMode),
    ZEV_NAMED(MEStreamFormatChanged),
    ZEV_NAMED(MESourceRateChanged),
    ZEV_NAMED(MEEndOfPresentationSegment),
    ZEV_NAMED(MESourceCharacteristicsChanged),
    ZEV_NAMED(MESourceRateChangeRequested),
    ZEV_NAMED(MESourceMetadataChanged),
    ZEV_NAMED(MESequencerSourceTopologyUpdated),
    ZEV_NAMED(MESinkUnknown),
    ZEV_NAMED(MEStreamSinkStarted),
    ZEV_NAMED(MEStreamSinkStopped),
    ZEV_NAMED(MEStreamSinkPaused),
    ZEV_NAMED(MEStreamSinkRateChanged),
    ZEV_NAMED(MEStreamSinkRequestSample),
    ZEV_NAMED(MEStreamSinkMarker),
    ZEV_NAMED(MEStreamSinkPrerolled),
    ZEV_NAMED(MEStreamSinkScrubSampleComplete),
    ZEV_NAMED(MEStreamSinkFormatChanged),
    ZEV_NAMED(MEStreamSinkDeviceChanged),
    ZEV_NAMED(MEQualityNotify),
    ZEV_NAMED(MESinkInvalidated),
    ZEV_NAMED(MEAudioSessionNameChanged),
    ZEV_NAMED(MEAudioSessionVolumeChanged),
    ZEV_NAMED(MEAudioSessionDeviceRemoved),
    ZEV_NAMED(MEAudioSessionServerShutdown),
    ZEV_NAMED(MEAudioSessionGroupingParamChanged),
    ZEV_NAMED(MEAudioSessionIconChanged),
    ZEV_NAMED(MEAudioSessionFormatChanged),
    ZEV_NAMED(MEAudioSessionDisconnected),
    ZEV_NAMED(MEAudioSessionExclusiveModeOverride),
    ZEV_NAMED(MECaptureAudioSessionVolumeChanged),
    ZEV_NAMED(MECaptureAudioSessionDeviceRemoved),
    ZEV_NAMED(MECaptureAudioSessionFormatChanged),
    ZEV_NAMED(MECaptureAudioSessionDisconnected),
    ZEV_NAMED(MECaptureAudioSessionExclusiveModeOverride),
    ZEV_NAMED(MECaptureAudioSessionServerShutdown),
    ZEV_NAMED(METrustUnknown),
    ZEV_NAMED(MEPolicyChanged),
    ZEV_NAMED(MEContentProtectionMessage),
    ZEV_NAMED(MEPolicySet),
    ZEV_NAMED(MEWMDRMLicenseBackupCompleted),
    ZEV_NAMED(MEWMDRMLicenseBackupProgress),
    ZEV_NAMED(MEWMDRMLicenseRestoreCompleted),
    ZEV_NAMED(MEWMDRMLicenseRestoreProgress),
    ZEV_NAMED(MEWMDRMLicenseAcquisitionCompleted),
    ZEV_NAMED(MEWMDRMIndividualizationCompleted),
    ZEV_NAMED(MEWMDRMIndividualizationProgress),
    ZEV_NAMED(MEWMDRMProximityCompleted),
    ZEV_NAMED(MEWMDRMLicenseStoreCleaned),
    ZEV_NAMED(MEWMDRMRevocationDownloadCompleted),
    ZEV_NAMED(METransformUnknown),
    ZEV_NAMED(METransformNeedInput),
    ZEV_NAMED(METransformHaveOutput),
    ZEV_NAMED(METransformDrainComplete),
    ZEV_NAMED(METransformMarker),
    ZEV_NAMED(METransformInputStreamStateChanged),
    ZEV_NAMED(MEByteStreamCharacteristicsChanged),
    ZEV_NAMED(MEVideoCaptureDeviceRemoved),
    ZEV_NAMED(MEVideoCaptureDevicePreempted),
    ZEV_NAMED(MEStreamSinkFormatInvalidated),
    ZEV_NAMED(MEEncodingParameters),
    ZEV_NAMED(MEContentProtectionMetadata),
    ZEV_NAMED(MEDeviceThermalStateChanged),
    ZEV_NAMED(MEReservedMax),
};

#undef ZEV_NAMED

// Gives the name from the table, or the GUID in braces if it has no row.
std::wstring GuidName(std::span<const Named<const GUID&>> table, const GUID& guid) {
  for (const auto& row : table) {
    if (row.value == guid) return row.name;
  }
  // The array is a temporary, but the returned string copies its text before the array is gone.
  return GuidToText(guid).data();
}

// The result points to a string literal, so it stays valid and nobody has to free it.
const wchar_t* EventTypeName(MediaEventType type) {
  for (const auto& row : kEventTypes) {
    if (row.value == type) return row.name;
  }
  return L"Unknown";
}

}  // namespace

std::array<wchar_t, 64> GuidToText(const GUID& guid) noexcept {
  // A GUID in text form takes 38 characters and a NUL, so 64 leave room to spare. The array starts
  // zeroed and would read as an empty string if nothing were written to it.
  std::array<wchar_t, 64> text = {};
  StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
  return text;
}

std::wstring GetMFGuidName(IMFMediaType* pType) {
  GUID majorType;
  GUID subtype;
  // The null test has to come first, since || goes on to call the type only if it passes. A type
  // that lacks either GUID gives an empty string, not half a name.
  if (pType == nullptr || FAILED(pType->GetMajorType(&majorType)) || FAILED(pType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
    return {};
  }
  // An NV12 video type gives "MFMediaType_Video/MFVideoFormat_NV12".
  return GuidName(kMajorTypes, majorType) + L"/" + GuidName(kSubtypes, subtype);
}

std::wstring PropVariantToString(const PROPVARIANT& value) {
  // The values share one union, and vt tells which member is in use. Each case must therefore read
  // the member that belongs to its tag, with a format of the same width and sign.
  switch (value.vt) {
    case VT_EMPTY: return L"VT_EMPTY()";
    case VT_I2: return zev_format_wstring(L"VT_I2(%d)", value.iVal);
    case VT_I4: return zev_format_wstring(L"VT_I4(%d)", value.lVal);
    // The float is passed as a double. %G keeps six significant digits and drops trailing zeros,
    // so 29.97 prints as 29.97 and 0.00001 as 1E-05.
    case VT_R4: return zev_format_wstring(L"VT_R4(%G)", value.fltVal);
    case VT_R8: return zev_format_wstring(L"VT_R8(%G)", value.dblVal);
    case VT_DATE: return zev_format_wstring(L"VT_DATE(%f)", value.date);  // in days since 30 December 1899
    // VARIANT_TRUE is -1, not 1, so the test is against zero.
    case VT_BOOL: return value.boolVal != 0 ? L"VT_BOOL(VARIANT_TRUE)" : L"VT_BOOL(VARIANT_FALSE)";
    case VT_UI2: return zev_format_wstring(L"VT_UI2(%u)", value.uiVal);
    case VT_UI4: return zev_format_wstring(L"VT_UI4(%u)", value.ulVal);
    case VT_I8: return zev_format_wstring(L"VT_I8(%lld)", value.hVal.QuadPart);
    case VT_UI8: return zev_format_wstring(L"VT_UI8(%llu)", value.uhVal.QuadPart);
    case VT_INT: return zev_format_wstring(L"VT_INT(%d)", value.intVal);
    case VT_UINT: return zev_format_wstring(L"VT_UINT(%u)", value.uintVal);
    // Strings, GUIDs, blobs and interface pointers end here and are not read. The backslashes keep
    // the question marks and the bracket from forming a trigraph; the text that comes out has
    // three plain question marks.
    default: return L"UNKNOWN_FORMAT(?\?\?)";
  }
}

// Meant for tracing, so it does not fail on an incomplete event: a null event gives an empty
// string, and the results of the getters are not checked.
std::wstring MediaEventToString(IMFMediaEvent* pEvent) {
  if (pEvent == nullptr) return {};
  // These starting values are what gets printed for a part that its getter leaves untouched:
  // MEUnknown, VT_EMPTY() and a status of 0x0.
  MediaEventType type = MEUnknown;
  // GetValue may hand over memory or an interface reference, which this object frees when the
  // function returns.
  ScopedPropVariant value;
  HRESULT status = S_OK;
  pEvent->GetType(&type);
  pEvent->GetValue(&value);
  pEvent->GetStatus(&status);
  // The temporary string behind c_str() lives until the whole call is done. A request for input
  // with no value prints as IMFMediaEvent(type=METransformNeedInput, value=VT_EMPTY(),
  // status=HRESULT(0x0)).
  return zev_format_wstring(L"IMFMediaEvent(type=%s, value=%s, status=HRESULT(0x%X))", EventTypeName(type),
                            PropVariantToString(value).c_str(), status);
}

}  // namespace zev
