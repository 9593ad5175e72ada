// The image formats in which the two sharing extensions open Direct3D surfaces. Any thread.
#pragma once

#include <CL/cl.h>

#include <optional>

#include "emulator/control.h"

namespace zev::emulator {

enum class SharingApi { Direct3D9, Direct3D11 };

// Nothing for a plane that the run-time refuses to open: a format outside the extension's tables, unless the settings
// let it share every format. The planes of NV12 and P010 textures are the maker's own extension.
std::optional<cl_image_format> SharedImageFormat(SharingApi api, const SurfaceMemory& surface, size_t plane);

}  // namespace zev::emulator
