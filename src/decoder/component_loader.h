// Creates a component by its name, from the module of the component family that provides it. Any thread.
#pragma once

#include "zev/component.h"

namespace zev {

// ZEV_NOT_SUPPORTED for an unknown name, ZEV_FAIL when the module or its export is missing. A module that was loaded
// stays loaded. Throws when memory runs out.
ZEV_RESULT ZEVCreateComponent(ZEVContext* pContext, const wchar_t* pName, ZEVComponent** ppComponent);

}  // namespace zev
