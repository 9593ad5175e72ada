// Media Foundation's values as text for the trace. Any thread. The functions that answer strings throw when memory
// runs out.
#pragma once

#include <array>
#include <string>

#include "mft/platform.h"

namespace zev {

// In the registry's form, with braces.
std::array<wchar_t, 64> GuidToText(const GUID& guid) noexcept;

// "MFMediaType_Video/MFVideoFormat_NV12"; empty when the type lacks either part.
std::wstring GetMFGuidName(IMFMediaType* pType);

// "VT_I4(-1)"
std::wstring PropVariantToString(const PROPVARIANT& value);

// "IMFMediaEvent(type=MEError, value=VT_EMPTY(), status=HRESULT(0x0))"; empty for null.
std::wstring MediaEventToString(IMFMediaEvent* pEvent);

}  // namespace zev
