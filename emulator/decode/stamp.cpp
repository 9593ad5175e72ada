/*
 * Marks a surface's first row with a magic word and a submission number, and reads the number
 * back; pixels without the magic give 0, as does a surface without memory, so 0 cannot serve as a
 * submission number.
 */
#include "emulator/decode/stamp.h"

#include <cstring>

#include "emulator/control.h"

namespace zev::emulator {
namespace {

constexpr uint32_t kMagic = 0x504D5453;  // "STMP"

struct Stamp {
  uint32_t magic;
  uint32_t submission;
};

}  // namespace

void WriteStamp(uint8_t* firstRow, uint32_t submission) {
  const Stamp stamp = {kMagic, submission};
  std::memcpy(firstRow, &stamp, sizeof(stamp));
}

uint32_t StampOfPixels(const void* firstRow) {
  Stamp stamp = {};
  std::memcpy(&stamp, firstRow, sizeof(stamp));
  return stamp.magic == kMagic ? stamp.submission : 0;
}

uint32_t StampOf(IUnknown* surface, uint32_t slice) {
  const std::optional<SurfaceMemory> memory = MemoryOf(surface, slice);
  return memory ? StampOfPixels(memory->planes[0].data) : 0;
}

}  // namespace zev::emulator
