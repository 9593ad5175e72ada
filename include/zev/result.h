// The result code of every framework operation. Plain C++; any thread.
#pragma once

#include <cstdint>

namespace zev {

// ZEV_OK is the only success.
enum ZEV_RESULT : int32_t {
  ZEV_OK = 0,
  ZEV_FAIL = 1,
  ZEV_UNEXPECTED = 2,
  ZEV_ACCESS_DENIED = 3,
  ZEV_INVALID_ARG = 4,
  ZEV_OUT_OF_RANGE = 5,
  ZEV_OUT_OF_MEMORY = 6,
  ZEV_INVALID_POINTER = 7,
  ZEV_NO_INTERFACE = 8,
  ZEV_NOT_IMPLEMENTED = 9,
  ZEV_NOT_SUPPORTED = 10,
  ZEV_NOT_FOUND = 11,
  ZEV_ALREADY_INITIALIZED = 12,
  ZEV_NOT_INITIALIZED = 13,
  ZEV_INVALID_FORMAT = 14,
  ZEV_WRONG_STATE = 15,
  ZEV_FILE_NOT_OPEN = 16,
  ZEV_NO_DEVICE = 17,
  ZEV_DIRECTX_FAILED = 18,
  ZEV_OPENCL_FAILED = 19,
  ZEV_GLX_FAILED = 20,
  ZEV_XV_FAILED = 21,
  ZEV_ALSA_FAILED = 22,
  ZEV_EOF = 23,         // drained: no more output
  ZEV_REPEAT = 24,      // more output is held for the same input: call again
  ZEV_INPUT_FULL = 25,  // take some output, then submit the same input again
  ZEV_RESOLUTION_CHANGED = 26,
  ZEV_RESOLUTION_UPDATED = 27,
  ZEV_INVALID_DATA_TYPE = 28,
  ZEV_INVALID_RESOLUTION = 29,
  ZEV_CODEC_NOT_SUPPORTED = 30,
  ZEV_SURFACE_FORMAT_NOT_SUPPORTED = 31,
  ZEV_SURFACE_MUST_BE_SHARED = 32,
  ZEV_DECODER_NOT_PRESENT = 33,
  ZEV_DECODER_SURFACE_ALLOCATION_FAILED = 34,
  ZEV_DECODER_NO_FREE_SURFACES = 35,  // take some output, then submit the same input again
  ZEV_ENCODER_NOT_PRESENT = 36,
  ZEV_RQT_ERROR = 37,
  ZEV_RQT_PROPERTY_READONLY = 38,
  ZEV_RQT_REMOTE_DISPLAY_CREATE_FAILED = 39,
  ZEV_RQT_START_ENCODING_FAILED = 40,
  ZEV_RQT_QUERY_OUTPUT_FAILED = 41,
  ZEV_NEED_MORE_INPUT = 44,
};

// The static name of the code, or "Unknown ZEV error".
const wchar_t* ZEVGetResultText(ZEV_RESULT result) noexcept;

}  // namespace zev
