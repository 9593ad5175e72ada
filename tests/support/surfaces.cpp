/*
 * Builds pictures in host memory and copies them to and from surfaces row by row. Pictures are
 * packed while a mapped surface has a pitch, so ForEachRow supplies the packed offsets and Mapping
 * the surface's row addresses. Writing and reading share these two, and so agree on planes and row
 * sizes. Failures are reported to GoogleTest and not thrown, which is why callers get empty
 * pictures and have to go on from there.
 */
#include "support/surfaces.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace zev::test {
namespace {

// The leading size_t makes the whole product size_t, not 32-bit. Given an x coordinate as the
// width, this also answers how many bytes lie to the left of it.
size_t RowSize(ZEV_SURFACE_FORMAT format, int32_t width, int32_t plane) {
  return size_t{1} * ZEVSurfaceGetPlaneWidth(format, width, plane) * ZEVSurfaceGetPlanePixelSize(format, plane);
}

Picture BlankPicture(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height) {
  // The stored size is that of plane 0 after rounding, so a 5x3 picture in 4:2:0 is kept as 6x4.
  // Later row sizes are computed from the stored size and still fit the planes allocated here.
  Picture picture{format, ZEVSurfaceGetPlaneWidth(format, width, 0), ZEVSurfaceGetPlaneHeight(format, height, 0), {}};
  for (int32_t i = 0; i < ZEVSurfaceGetPlanesCount(format); ++i) {
    picture.planes.emplace_back(RowSize(format, width, i) * ZEVSurfaceGetPlaneHeight(format, height, i));
  }
  return picture;
}

// Calls `visit(plane, row, offset of that row in the plane, its size)`.
template <typename Visitor>
void ForEachRow(const Picture& picture, Visitor visit) {
  for (int32_t i = 0; i < std::ssize(picture.planes); ++i) {
    const size_t size = RowSize(picture.format, picture.width, i);
    for (int32_t row = 0; row < ZEVSurfaceGetPlaneHeight(picture.format, picture.height, i); ++row) {
      visit(i, row, size * row, size);
    }
  }
}

// Where, in one plane of the picture, a row of the rectangle at (x, y) begins.
size_t OffsetOf(const Picture& picture, int32_t plane, int32_t x, int32_t y, int32_t row) {
  // x and y are in pixels of the full picture and are scaled to the plane, while `row` already
  // counts the plane's own rows. In a plane of half height, y = 4 and row 1 give row 2 + 1 = 3.
  return RowSize(picture.format, picture.width, plane) * (ZEVSurfaceGetPlaneHeight(picture.format, y, plane) + row) +
         RowSize(picture.format, x, plane);
}

// A surface's visible rectangle in host memory.
class Mapping {
 public:
  // Maps only the rectangle that plane 0 describes, so row 0 is the first visible row. A failure
  // is reported here and leaves the object unmapped: callers must ask IsMapped before Row, and
  // keep the object alive while they use its pointers.
  Mapping(ZEVSurface* pSurface, bool write) {
    ZEVSurfaceData* pData = ZEVSurfaceExPtr(pSurface)->GetSurfaceData();
    ZEVPlane* pPlane = pSurface->GetPlaneAt(0);
    EXPECT_EQ(
        pData->pDevice->MapSurfaceToHost(pData, &m_view, pPlane->GetOffsetX(), pPlane->GetOffsetY(), pPlane->GetWidth(),
                                         pPlane->GetHeight(), true, write, m_pHolder.Receive()),
        ZEV_OK);
  }

  bool IsMapped() const { return m_view.pDevice != nullptr; }
  uint8_t* Row(int32_t plane, int32_t row) const {
    // The pitch is widened before the multiplication, and being signed it may also step backwards.
    return static_cast<uint8_t*>(m_view.native[plane]) + ptrdiff_t{m_view.RowPitch(plane)} * row;
  }

 private:
  ZEVSurfaceData m_view;
  ZEVResourceHolderPtr m_pHolder;
};

}  // namespace

// The loop runs over the rows of the part, and OffsetOf finds the matching bytes in this picture.
// The rectangle has to lie inside the picture; `at` throws once an offset passes the end of a
// plane.
Picture Picture::Cut(int32_t x, int32_t y, int32_t cutWidth, int32_t cutHeight) const {
  Picture part = BlankPicture(format, cutWidth, cutHeight);
  ForEachRow(part, [&](int32_t i, int32_t row, size_t offset, size_t size) {
    for (size_t n = 0; n < size; ++n) part.planes[i][offset + n] = planes[i].at(OffsetOf(*this, i, x, y, row) + n);
  });
  return part;
}

// The part must have this picture's format, because its planes and row sizes are matched with
// these by index.
void Picture::Paste(const Picture& part, int32_t x, int32_t y) {
  ForEachRow(part, [&](int32_t i, int32_t row, size_t offset, size_t size) {
    for (size_t n = 0; n < size; ++n) planes[i].at(OffsetOf(*this, i, x, y, row) + n) = part.planes[i][offset + n];
  });
}

Bytes Picture::Joined() const {
  Bytes bytes;
  for (const Bytes& plane : planes) bytes.insert(bytes.end(), plane.begin(), plane.end());
  return bytes;
}

void PrintTo(const Picture& picture, std::ostream* pStream) {
  *pStream << picture.width << 'x' << picture.height << " of format " << picture.format << ' '
           << testing::PrintToString(picture.planes);
}

Picture PatternPicture(ZEV_SURFACE_FORMAT format, int32_t width, int32_t height, uint32_t seed) {
  Picture picture = BlankPicture(format, width, height);
  std::mt19937 noise(seed);
  // One generator runs on through all planes, so they differ from each other, and the same
  // arguments give the same picture again.
  for (Bytes& plane : picture.planes) std::ranges::generate(plane, [&] { return static_cast<uint8_t>(noise()); });
  return picture;
}

ZEVContextExPtr MakeContext() {
  ZEVContextPtr pContext;
  // ASSERT_EQ returns without a value, so functions that answer something use EXPECT_EQ and carry
  // on.
  EXPECT_EQ(ZEVCreateContext(pContext.Receive()), ZEV_OK);
  return ZEVContextExPtr(pContext);
}

ZEVSurfaceExPtr MakeSurface(ZEVContext* pContext, ZEV_MEMORY_TYPE type, ZEV_SURFACE_FORMAT format, int32_t width,
                            int32_t height) {
  ZEVSurfacePtr pSurface;
  EXPECT_EQ(pContext->AllocSurface(type, format, width, height, pSurface.Receive()), ZEV_OK);
  return ZEVSurfaceExPtr(pSurface);
}

void WriteSurface(ZEVSurface* pSurface, const Picture& picture) {
  // These checks leave only this function; the caller runs on. The sizes must match exactly, as
  // the copy below goes by the picture's rows alone.
  ASSERT_NE(pSurface, nullptr);
  ASSERT_EQ(picture.format, pSurface->GetFormat());
  ASSERT_EQ(picture.width, pSurface->GetPlaneAt(0)->GetWidth());
  ASSERT_EQ(picture.height, pSurface->GetPlaneAt(0)->GetHeight());
  const Mapping mapping(pSurface, true);
  // The constructor of the mapping has already reported the failure.
  if (!mapping.IsMapped()) return;
  ForEachRow(picture, [&](int32_t i, int32_t row, size_t offset, size_t size) {
    std::copy_n(&picture.planes[i][offset], size, mapping.Row(i, row));
  });
}

Picture FillSurface(ZEVSurface* pSurface, uint32_t seed) {
  EXPECT_NE(pSurface, nullptr);
  // EXPECT_NE does not return, so the null pointer has to be stopped here.
  if (pSurface == nullptr) return {};
  ZEVPlane* pPlane = pSurface->GetPlaneAt(0);
  Picture picture = PatternPicture(pSurface->GetFormat(), pPlane->GetWidth(), pPlane->GetHeight(), seed);
  WriteSurface(pSurface, picture);
  return picture;
}

Picture ReadSurface(ZEVSurface* pSurface) {
  EXPECT_NE(pSurface, nullptr);
  if (pSurface == nullptr) return {};
  const Mapping mapping(pSurface, false);
  if (!mapping.IsMapped()) return {};
  ZEVPlane* pPlane = pSurface->GetPlaneAt(0);
  Picture picture = BlankPicture(pSurface->GetFormat(), pPlane->GetWidth(), pPlane->GetHeight());
  // Copies just the visible bytes of each row, so padding from the pitch never reaches the picture
  // and two pictures can be compared with ==.
  ForEachRow(picture, [&](int32_t i, int32_t row, size_t offset, size_t size) {
    std::copy_n(mapping.Row(i, row), size, &picture.planes[i][offset]);
  });
  return picture;
}

}  // namespace zev::test
