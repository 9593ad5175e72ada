// The mark that stands in for a picture which is not really decoded. For any thread.
#pragma once

#include <cstdint>

namespace zev::emulator {

// Writes 8 bytes, which the padded pitch of any surface has room for.
void WriteStamp(uint8_t* firstRow, uint32_t submission);

}  // namespace zev::emulator
