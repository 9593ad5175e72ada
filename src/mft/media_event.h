// The four events that a transform raises. Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "mft/platform.h"

namespace zev {

struct MFTMediaEventAttribute {
  enum class Kind { UInt32, UInt64 };

  HRESULT SetOn(IMFAttributes* pAttributes) const noexcept {
    return kind == Kind::UInt32 ? pAttributes->SetUINT32(key, static_cast<UINT32>(value))
                                : pAttributes->SetUINT64(key, value);
  }

  GUID key;
  Kind kind;
  uint64_t value;
};

struct MFTMediaEvent {
  MediaEventType type;
  std::optional<MFTMediaEventAttribute> attribute;
};

inline MFTMediaEvent MFEventMETransformNeedInput(DWORD streamId) noexcept {
  return {METransformNeedInput, {{MF_EVENT_MFT_INPUT_STREAM_ID, MFTMediaEventAttribute::Kind::UInt32, streamId}}};
}

inline MFTMediaEvent MFEventMETransformHaveOutput() noexcept {
  return {METransformHaveOutput, {{MF_EVENT_MFT_INPUT_STREAM_ID, MFTMediaEventAttribute::Kind::UInt32, 0}}};
}

inline MFTMediaEvent MFEventMETransformDrainComplete() noexcept { return {METransformDrainComplete, std::nullopt}; }

inline MFTMediaEvent MFEventMETransformMarker(uint64_t context) noexcept {
  return {METransformMarker, {{MF_EVENT_MFT_CONTEXT, MFTMediaEventAttribute::Kind::UInt64, context}}};
}

}  // namespace zev
