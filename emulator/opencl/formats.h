// Image formats, and the two-channel ones that the run-time lacks. Any thread.
//
// A two-channel image is handed to the run-time as a CL_A image of twice the channel size, whose one channel holds
// both. Copies need no more than that; fill colours are packed here, and kernels get image functions that unpack. Only
// unsigned integer channels can be filled, read or written that way. A CL_A image of 8-bit channels is one itself.
#pragma once

#include <CL/cl.h>

#include <array>
#include <optional>
#include <string_view>

namespace zev::emulator {

// In bytes; 0 for a format that the emulated driver does not have.
size_t ElementSize(const cl_image_format& format);

// Nothing for a format that the emulated driver does not have.
std::optional<cl_image_format> RuntimeFormat(const cl_image_format& format);

std::array<cl_uint, 4> RuntimeColor(const cl_image_format& format, const void* pColor);

// OpenCL C that goes in front of every program's source.
std::string_view TwoChannelPrelude();

}  // namespace zev::emulator
