// Names the display adapter on which a context creates its Direct3D devices. Plain C++.
#pragma once

#include <cstdint>

namespace zev {

struct ZEVAdapterInfo {
  // Direct3D 11 finds the adapter by its LUID.
  uint32_t luidLowPart;
  int32_t luidHighPart;

  // Direct3D 9 finds it by the GDI name of its display, such as "\\.\DISPLAY1".
  wchar_t displayDeviceName[32];
  uint32_t supportsDX9;  // zero refuses a Direct3D 9 device on this adapter
};

}  // namespace zev
