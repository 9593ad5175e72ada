// The two COM conveniences that the example uses.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <stdexcept>

namespace example {

using Microsoft::WRL::ComPtr;

inline void ThrowIfFailed(HRESULT hr, const char* call) {
  if (SUCCEEDED(hr)) return;
  char message[256];
  std::snprintf(message, sizeof(message), "%.200s answered 0x%08lX", call, hr);
  throw std::runtime_error(message);
}

#define CHECK(call) ::example::ThrowIfFailed(call, #call)

}  // namespace example
