#include "emulator/decode/mjpeg.h"

#include <windows.h>
#include <dxva.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "emulator/decode/jpeg_picture.h"
#include "emulator/ledger.h"

namespace zev::emulator {
namespace {

// The block has the layout of DXVA_PictureParameters, with the size in pixels instead of macroblocks.
static_assert(sizeof(DXVA_PictureParameters) == 44);
static_assert(offsetof(DXVA_PictureParameters, wPicWidthInMBminus1) == 8);
static_assert(offsetof(DXVA_PictureParameters, bPicStructure) == 17);

constexpr uint8_t kTopField = 1;
constexpr uint8_t kBottomField = 2;
constexpr uint8_t kFrame = 3;

// One component of a picture, row by row at the picture's full resolution; mid-grey where the picture has none.
class ComponentRows {
 public:
  ComponentRows(const JpegPicture& picture, size_t index, uint32_t width)
      : m_pComponent(index < picture.components.size() ? &picture.components[index] : nullptr),
        m_codedWidth(std::min(width, (picture.width + 1) & ~1U)),
        m_codedHeight(picture.height),
        m_row(width, kMidGrey) {}

  const std::vector<uint8_t>& Row(uint32_t y) {
    if (m_pComponent == nullptr) return m_row;
    const size_t row = std::min(y, m_codedHeight - 1) / m_pComponent->stepY;
    const uint8_t* sample = &m_pComponent->samples[row * m_pComponent->pitch];
    const uint32_t step = m_pComponent->stepX;
    if (step == 1) {
      std::copy_n(sample, m_codedWidth, m_row.begin());
    } else {
      for (uint32_t x = 0; x < m_codedWidth; ++x) m_row[x] = sample[step == 2 ? x / 2 : x / step];
    }
    return m_row;
  }

 private:
  const JpegComponent* m_pComponent;
  uint32_t m_codedWidth;
  uint32_t m_codedHeight;
  std::vector<uint8_t> m_row;
};

uint32_t EvenWidth(const MjpegArea& area) { return (area.width + 1) & ~1U; }

// Null for the chroma row that the bottom field lacks when the target has an odd number of them.
uint8_t* RowOf(const Plane& plane, const MjpegArea& area, uint32_t y) {
  const size_t row = area.firstRow + size_t{y} * area.rowStep;
  return row < plane.height ? plane.data + row * plane.pitch : nullptr;
}

// Chroma is the mean over the pixels that share it, which leaves it as coded where the subsampling is the target's.
void WriteYuy2(const JpegPicture& picture, const MjpegArea& area, const Plane& plane) {
  const uint32_t width = EvenWidth(area);
  ComponentRows luma(picture, 0, width);
  ComponentRows blue(picture, 1, width);
  ComponentRows red(picture, 2, width);
  for (uint32_t y = 0; y < area.height; ++y) {
    const uint8_t* ys = luma.Row(y).data();
    const uint8_t* us = blue.Row(y).data();
    const uint8_t* vs = red.Row(y).data();
    uint8_t* out = RowOf(plane, area, y);
    for (uint32_t x = 0; x < width; x += 2) {
      *out++ = ys[x];
      *out++ = static_cast<uint8_t>((us[x] + us[x + 1] + 1) / 2);
      *out++ = ys[x + 1];
      *out++ = static_cast<uint8_t>((vs[x] + vs[x + 1] + 1) / 2);
    }
  }
}

void WriteNv12Luma(const JpegPicture& picture, const MjpegArea& area, const Plane& plane) {
  ComponentRows luma(picture, 0, EvenWidth(area));
  for (uint32_t y = 0; y < area.height; ++y) std::ranges::copy(luma.Row(y), RowOf(plane, area, y));
}

void WriteNv12Chroma(const JpegPicture& picture, size_t component, const MjpegArea& area, const Plane& plane) {
  const uint32_t width = EvenWidth(area);
  ComponentRows upperRows(picture, component, width);
  ComponentRows lowerRows(picture, component, width);
  for (uint32_t y = 0; y < area.height; y += 2) {
    uint8_t* out = RowOf(plane, area, y / 2);
    if (out == nullptr) return;
    const uint8_t* upper = upperRows.Row(y).data();
    const uint8_t* lower = lowerRows.Row(y + 1).data();
    for (uint32_t x = 0; x < width; x += 2) {
      out[x + component - 1] = static_cast<uint8_t>((upper[x] + upper[x + 1] + lower[x] + lower[x + 1] + 2) / 4);
    }
  }
}

}  // namespace

HRESULT ReadMjpegArea(std::string_view call, std::span<const uint8_t> parameters, const StorageDescription& target,
                      MjpegArea& area) {
  DXVA_PictureParameters block = {};
  std::memcpy(&block, parameters.data(), sizeof(block));
  const uint8_t structure = block.bPicStructure;
  if (structure < kTopField || structure > kFrame) return Misuse(call, "an unknown picture structure");

  area = {block.wPicWidthInMBminus1 + 1U, block.wPicHeightInMBminus1 + 1U, structure == kBottomField ? 1U : 0U,
          structure == kFrame ? 1U : 2U};
  if (area.width > target.width || area.height * area.rowStep > target.height) {
    return Misuse(call, "a picture that does not fit its target");
  }
  return S_OK;
}

void DecodeMjpeg(std::span<const uint8_t> bitstream, const MjpegArea& area, const Storage& target, uint32_t slice) {
  const StorageDescription& description = target.Description();
  const JpegPicture picture = DecodeJpeg(bitstream, description.width, description.height);
  const std::vector<Plane> planes = target.Planes(slice);
  if (description.format->layout == Layout::PackedPairs) {
    WriteYuy2(picture, area, planes[0]);
  } else {
    WriteNv12Luma(picture, area, planes[0]);
    WriteNv12Chroma(picture, 1, area, planes[1]);
    WriteNv12Chroma(picture, 2, area, planes[1]);
  }
}

}  // namespace zev::emulator
