// The COM conveniences that the example uses.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <stdexcept>

namespace example {

using Microsoft::WRL::ComPtr;

// Throws unless the result is a success. The message names the result where it is one that a host of a video decoder
// may meet, and begins with the step, where one is given, for a failure that a user may see.
void ThrowIfFailed(HRESULT hr, const char* call, const char* step = nullptr);

#define CHECK(call) ::example::ThrowIfFailed(call, #call)
#define CHECK_STEP(step, call) ::example::ThrowIfFailed(call, #call, step)

}  // namespace example
