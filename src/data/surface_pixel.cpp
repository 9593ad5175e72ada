// How a surface reads a single pixel.
#include <algorithm>

#include "base/check.h"
#include "data/surface_copy.h"
#include "data/surface_impl.h"

namespace zev {
namespace {

// The caller's two arrays.
class ComponentList {
 public:
  ComponentList(uint32_t* pValues, int32_t* pIDs, uint32_t capacity)
      : m_pValues(pValues), m_pIDs(pIDs), m_capacity(capacity) {}

  void Append(ZEV_COMPONENT_ID id, uint8_t value) {
    if (m_count == m_capacity) return;
    m_pValues[m_count] = value;
    m_pIDs[m_count++] = id;
  }

  uint32_t Count() const { return m_count; }

 private:
  uint32_t* m_pValues;
  int32_t* m_pIDs;
  uint32_t m_capacity;
  uint32_t m_count = 0;
};

const uint8_t* RowOf(const ZEVSurfaceData& host, int32_t plane, int32_t row) {
  return static_cast<const uint8_t*>(host.native[plane]) + ptrdiff_t{row} * host.RowPitch(plane);
}

// Two pixels share Y0 U Y1 V. A row that ends before its last V, which the memory of an odd width may do, gives that
// pixel its neighbour's.
void ReadYUY2Pixel(const uint8_t* pRow, ptrdiff_t x, int32_t rowWidth, ComponentList* pComponents) {
  constexpr uint8_t kNeutralChroma = 128;
  const ptrdiff_t pixelWithV = (x | 1) < rowWidth ? (x | 1) : x - 1;
  pComponents->Append(ZEV_COMPONENT_Y, pRow[2 * x]);
  pComponents->Append(ZEV_COMPONENT_U, pRow[2 * (x & ~1) + 1]);
  pComponents->Append(ZEV_COMPONENT_V, pixelWithV >= 0 ? pRow[2 * pixelWithV + 1] : kNeutralChroma);
}

// The first `rowWidth` pixels of the row are valid.
void ReadHostPixel(const ZEVSurfaceData& host, const ZEVSurfaceFormatDesc& desc, ZEVPoint pixel, int32_t rowWidth,
                   ComponentList* pComponents) {
  if (desc.format == ZEV_SURFACE_YUY2) {
    ReadYUY2Pixel(RowOf(host, 0, pixel.y), pixel.x, rowWidth, pComponents);
    return;
  }
  for (int32_t i = 0; i < desc.componentNumber; ++i) {
    const ZEVSurfaceFormatDesc::Component& component = desc.components[i];
    const ZEVSurfaceFormatDesc::Plane& plane = desc.planes[component.plane];
    const uint8_t* pRow = RowOf(host, component.plane, pixel.y / plane.blockHeight);
    pComponents->Append(component.id, pRow[plane.pixelSize * (pixel.x / plane.blockWidth) + component.offset]);
  }
}

// The smallest rectangle that holds every component of the pixel.
ZEVRect BlockAround(ZEVPoint pixel, const ZEVSurfaceFormatDesc& desc, int32_t rowWidth) {
  ZEVSize block{1, 1};
  for (int32_t i = 0; i < desc.planesCount; ++i) {
    block.width = std::max(block.width, desc.planes[i].blockWidth);
    block.height = std::max(block.height, desc.planes[i].blockHeight);
  }
  const int32_t left = pixel.x - pixel.x % block.width;
  const int32_t top = pixel.y - pixel.y % block.height;
  if (block.width > rowWidth - left) return {std::max(left - block.width, 0), top, rowWidth, top + block.height};
  return {left, top, left + block.width, top + block.height};
}

}  // namespace

ZEV_RESULT ZEVSurfaceImpl::GetPixel(int32_t x, int32_t y, uint32_t* pComponentValues, int32_t* pComponentIDs,
                                    uint32_t* pSize) try {
  ZEV_CHECK(pComponentValues != nullptr, ZEV_INVALID_POINTER, L"GetPixel - pComponentValues invalid");
  ZEV_CHECK(pComponentIDs != nullptr, ZEV_INVALID_POINTER, L"GetPixel - pComponentIDs invalid");
  ZEV_CHECK(pSize != nullptr, ZEV_INVALID_POINTER, L"GetPixel - pSize invalid");
  const ZEVSurfaceFormatDesc* pDesc = ZEVSurfaceGetFormatDesc(GetFormat());
  ZEV_CHECK(pDesc != nullptr, ZEV_FAIL, L"GetPixel: surface format not supported");
  ZEV_CHECK(*pSize >= static_cast<uint32_t>(pDesc->componentNumber), ZEV_OUT_OF_RANGE,
            L"GetPixel - memory is insufficient");
  ZEVPlane* pPlane = GetPlaneAt(0);
  ZEV_CHECK(x >= 0 && x < pPlane->GetWidth(), ZEV_OUT_OF_RANGE, L"GetPixel: x is invalid");
  ZEV_CHECK(y >= 0 && y < pPlane->GetHeight(), ZEV_OUT_OF_RANGE, L"GetPixel: y is invalid");

  const ZEVPoint pixel{pPlane->GetOffsetX() + x, pPlane->GetOffsetY() + y};
  const int32_t rowWidth = m_SurfaceData.pPlanesWidth[0];
  ComponentList components(pComponentValues, pComponentIDs, *pSize);
  if (GetMemoryType() == ZEV_MEMORY_HOST) {
    ReadHostPixel(m_SurfaceData, *pDesc, pixel, rowWidth, &components);
  } else {
    // Cut the block out on the device first: a mapping would bring the whole surface to the host.
    const ZEVRect block = BlockAround(pixel, *pDesc, rowWidth);
    const auto pBlock = ZEVMakeObject<ZEVSurfaceImpl>(GetContext());
    ZEV_CHECK_RESULT(pBlock->Alloc(GetMemoryType(), GetFormat(), block.Width(), block.Height()),
                     L"GetPixel() - AllocSurface() failed");
    // The host has room for whatever the block holds.
    const int32_t carried = CarriedWidth(pBlock->m_SurfaceData, 0, m_SurfaceData, block.left, block.Width());
    ZEV_CHECK_RESULT(CopySurfaceRegionInternal(&pBlock->m_SurfaceData, 0, 0, &m_SurfaceData, block.left, block.top,
                                               block.Width(), block.Height(), GetContext()->GetDeviceHost()),
                     L"GetPixel() - CopySurfaceRegion() failed");
    ZEV_CHECK_RESULT(pBlock->Convert(ZEV_MEMORY_HOST), L"GetPixel() - Convert to HOST for pixel Failed");
    ReadHostPixel(pBlock->m_SurfaceData, *pDesc, {pixel.x - block.left, pixel.y - block.top}, carried, &components);
  }
  *pSize = components.Count();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

}  // namespace zev
