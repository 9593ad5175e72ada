// How another module gets at the DLL's components: a context of its own, and the two exports. One thread.
#pragma once

#include <span>

#include "examples/common/packet_file.h"
#include "zev/exports.h"
#include "zev/video_decoder.h"

namespace example {

// Throws unless the result is ZEV_OK.
void Check(zev::ZEV_RESULT result, const char* what);

zev::ZEVContextPtr CreateContext();

// Each is initialised for the video's codec, size and extradata. The context must outlive it.
zev::ZEVComponentPtr CreateDecoder(zev::ZEVContext* pContext, const zev::PacketFile& video);
zev::ZEVComponentPtr CreateParser(zev::ZEVContext* pContext, const zev::PacketFile& video);

// A buffer over the bytes, which must outlive it.
zev::ZEVBufferPtr Wrap(zev::ZEVContext* pContext, std::span<const uint8_t> bytes);

}  // namespace example
