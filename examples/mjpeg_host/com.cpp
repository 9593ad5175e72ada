/*
 * Turns a failed HRESULT into a std::runtime_error whose text holds the call, the result and,
 * where given, the step. A constant table supplies the symbolic names; a result outside it appears
 * as its hexadecimal number alone.
 */
#include "examples/mjpeg_host/com.h"

#include <d3d9.h>
#include <dxgi.h>
#include <mferror.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace example {
namespace {

struct NamedResult {
  HRESULT value;
  const char* name;
};

// The # operator takes the argument before macro expansion, so each row pairs the value with the
// constant's own spelling.
#define NAMED(result) \
  { result, #result }
constexpr NamedResult kNamedResults[] = {
    NAMED(E_FAIL),
    NAMED(E_INVALIDARG),
    NAMED(E_OUTOFMEMORY),
    NAMED(E_NOTIMPL),
    NAMED(E_NOINTERFACE),
    NAMED(E_POINTER),
    NAMED(E_UNEXPECTED),
    NAMED(E_ACCESSDENIED),
    NAMED(CO_E_NOTINITIALIZED),
    NAMED(REGDB_E_CLASSNOTREG),
    NAMED(CLASS_E_CLASSNOTAVAILABLE),
    NAMED(MF_E_INVALIDMEDIATYPE),
    NAMED(MF_E_INVALIDTYPE),
    NAMED(MF_E_INVALIDREQUEST),
    NAMED(MF_E_INVALIDSTREAMNUMBER),
    NAMED(MF_E_NO_MORE_TYPES),
    NAMED(MF_E_NOTACCEPTING),
    NAMED(MF_E_SHUTDOWN),
    NAMED(MF_E_ATTRIBUTENOTFOUND),
    NAMED(MF_E_TRANSFORM_TYPE_NOT_SET),
    NAMED(MF_E_TRANSFORM_ASYNC_LOCKED),
    NAMED(MF_E_TRANSFORM_NEED_MORE_INPUT),
    NAMED(MF_E_TRANSFORM_STREAM_CHANGE),
    NAMED(MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING),
    NAMED(MF_E_UNSUPPORTED_D3D_TYPE),
    NAMED(MF_E_PLATFORM_NOT_INITIALIZED),
    NAMED(MF_E_HW_MFT_FAILED_START_STREAMING),
    NAMED(DXGI_ERROR_UNSUPPORTED),
    NAMED(DXGI_ERROR_NOT_FOUND),
    NAMED(DXGI_ERROR_DEVICE_REMOVED),
    NAMED(D3DERR_NOTAVAILABLE),
    NAMED(D3DERR_INVALIDCALL),
    NAMED(D3DERR_DEVICELOST),
};
#undef NAMED

}  // namespace

// Success codes other than S_OK, such as S_FALSE, pass as well. E_FAIL from Foo() with the step
// "no device" reads "no device: Foo() answered E_FAIL (0x80004005)"; without a step the text
// begins at the call.
void ThrowIfFailed(HRESULT hr, const char* call, const char* step) {
  if (SUCCEEDED(hr)) return;
  char number[16];
  std::snprintf(number, std::size(number), "0x%08lX", static_cast<unsigned long>(hr));
  const auto named = std::ranges::find(kNamedResults, hr, &NamedResult::value);
  const std::string result = named != std::end(kNamedResults) ? named->name + std::string(" (") + number + ")" : number;
  throw std::runtime_error((step != nullptr ? step + std::string(": ") : "") + call + " answered " + result);
}

}  // namespace example
