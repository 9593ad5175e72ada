// The two functions through which other modules create this module's components. Any thread.
#pragma once

#include "zev/codec_id.h"
#include "zev/component.h"

namespace zev {

// Both hand out the component with one reference. Every component module exports functions of this type.
using ZEVCreateComponentFunction = ZEV_RESULT(__cdecl*)(ZEVContext* pContext, int32_t id, ZEVComponent** ppComponent);

// The hardware decoder. A codec id that it does not know fails only at its Init.
extern "C" ZEV_RESULT __cdecl ZEVCreateComponentInt(ZEVContext* pContext, int32_t codecId, ZEVComponent** ppComponent);

// The video stream parser, which takes its codec from the property "CodecId" and ignores `id`. It does not count its
// context: the caller keeps that alive.
extern "C" ZEV_RESULT __cdecl ZEVCreateComponentVSP(ZEVContext* pContext, int32_t id, ZEVComponent** ppComponent);

}  // namespace zev
