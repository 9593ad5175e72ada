// A PROPVARIANT that frees its value. It belongs to one thread at a time.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <propidl.h>

namespace zev {

struct ScopedPropVariant : PROPVARIANT {
  ScopedPropVariant() : PROPVARIANT() {}
  ScopedPropVariant(const ScopedPropVariant&) = delete;
  ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;
  ~ScopedPropVariant() { PropVariantClear(this); }
};

}  // namespace zev
