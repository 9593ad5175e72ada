/*
 * Runs a fixed table of region copies between two surface sources and compares the outcome byte
 * for byte with a prediction made in host memory. For each case both surfaces are made and their
 * allocations filled with patterns, the expected region is pasted into a copy of the destination's
 * pattern, and then the real copy runs and both surfaces are read back. Filling and reading share
 * one transfer routine, which takes a host surface's planes from its record and asks the subclass
 * to reach native ones. Since the whole allocation is compared, a stray write outside the region
 * fails a case just as a wrong pixel inside it does.
 */
#include "devices/d3d/copy_table.h"

#include <algorithm>

namespace zev::test {
namespace {

struct Side {
  ZEVSize size;
  ZEVPoint origin = {};  // of the region, counted from the crop
  ZEVRect crop = {};     // empty: none
};

struct CopyCase {
  const char* name;
  Side src;
  Side dst;
  ZEVSize size;  // zero: the destination's visible size
};

// Crops are left, top, right and bottom, so {8, 4, 40, 20} is 32 x 16 pixels.
constexpr CopyCase kCopyCases[] = {
    {"whole", {{32, 16}}, {{32, 16}}, {0, 0}},
    {"whole, in the host's own allocation size", {{256, 16}}, {{256, 16}}, {256, 16}},
    {"a corner of equal allocations", {{256, 16}}, {{256, 16}}, {10, 6}},
    {"whole rows, but not all of them", {{256, 16}}, {{256, 16}}, {256, 14}},
    {"inside to inside", {{48, 24}, {6, 2}}, {{40, 30}, {12, 8}}, {20, 10}},
    {"up to both far edges", {{48, 24}, {32, 16}}, {{20, 10}, {4, 2}}, {16, 8}},
    {"part of a large surface fills a small one", {{64, 32}, {10, 4}}, {{16, 8}}, {0, 0}},
    {"odd surfaces", {{33, 17}}, {{33, 17}}, {0, 0}},
    {"odd origins", {{32, 16}, {3, 5}}, {{32, 16}, {7, 1}}, {8, 4}},
    {"an odd size", {{32, 16}, {2, 4}}, {{32, 16}, {6, 2}}, {9, 5}},
    {"one pixel", {{8, 8}, {4, 2}}, {{8, 8}, {2, 6}}, {1, 1}},
    {"crop to crop", {{64, 32}, {}, {8, 4, 40, 20}}, {{48, 40}, {}, {2, 10, 34, 26}}, {0, 0}},
    {"inside the crops", {{64, 32}, {5, 2}, {8, 4, 40, 20}}, {{48, 40}, {4, 3}, {2, 10, 34, 26}}, {11, 7}},
};

// Returns null when the source cannot make the surface, which the caller has to check. A side
// without a crop gets an explicit one over the requested size, so 33 x 17 is set as 0, 0, 33, 17.
ZEVSurfaceExPtr MakeSide(SurfaceSource& source, ZEV_SURFACE_FORMAT format, const Side& side) {
  ZEVSurfaceExPtr pSurface = source.Make(format, side.size);
  if (!pSurface) return pSurface;
  const ZEVRect crop = side.crop != ZEVRect{} ? side.crop : ZEVRect{0, 0, side.size.width, side.size.height};
  EXPECT_EQ(ZEV_OK, pSurface->SetCrop(crop.left, crop.top, crop.Width(), crop.Height()));
  return pSurface;
}

// Pictures cover the whole allocation, while the table counts from the crop: origin {5, 2} in a
// crop at 8, 4 is pixel 13, 6.
ZEVPoint AbsoluteOrigin(const Side& side) { return {side.crop.left + side.origin.x, side.crop.top + side.origin.y}; }

// Resolves a zero size for the prediction alone. A crop of the destination wins over its size, so
// "crop to crop" gives 32 x 16.
ZEVSize EffectiveSize(const CopyCase& copy) {
  if (copy.size != ZEVSize{}) return copy.size;
  return copy.dst.crop != ZEVRect{} ? ZEVSize{copy.dst.crop.Width(), copy.dst.crop.Height()} : copy.dst.size;
}

// Two YUY2 pixels share their chroma, and the pair's V comes after its second Y: a region that ends inside a pair
// takes the whole pair along, where both surfaces have it.
int32_t WidthWithWholePairs(ZEV_SURFACE_FORMAT format, const Picture& source, ZEVPoint src, const Picture& destination,
                            ZEVPoint dst, int32_t width) {
  // "An odd size" goes from x = 2 to x = 6 with width 9: it ends at 11, inside a pair, and the
  // origins differ by an even 4, so 10 pixels are expected. With origins of different parity the
  // pairs do not line up, and the width stays.
  const bool endsInsidePair = format == ZEV_SURFACE_YUY2 && (src.x + width) % 2 == 1 && (src.x - dst.x) % 2 == 0;
  // These are allocated widths: 33 pixels of a 33 wide allocation have no partner to take along,
  // but in one of 34 they do.
  const bool bothHaveIt = src.x + width < source.width && dst.x + width < destination.width;
  return endsInsidePair && bothHaveIt ? width + 1 : width;
}

}  // namespace

int32_t SurfaceSource::AllocatedWidth(ZEVSurfaceEx* pSurface) { return pSurface->GetSurfaceData()->pPlanesWidth[0]; }

Picture SurfaceSource::PatternOfAllocation(ZEVSurfaceEx* pSurface, uint32_t seed) {
  const ZEVSurfaceData& data = *pSurface->GetSurfaceData();
  return PatternPicture(data.format, AllocatedWidth(pSurface), data.pPlanesHeight[0], seed);
}

SurfaceSource::SurfaceSource(ZEV_MEMORY_TYPE type, ZEVContextEx* pContext)
    : m_type(type), m_pContext(pContext != nullptr ? ZEVContextExPtr(pContext) : MakeContext()) {}

ZEVSurfaceExPtr SurfaceSource::Make(ZEV_SURFACE_FORMAT format, ZEVSize size) {
  return MakeSurface(m_pContext, m_type, format, size.width, size.height);
}

// Any type but Direct3D 9 takes the Direct3D 11 branch. Callers drop their own reference right
// after this, so the surface must hold the native object itself.
ZEVSurfaceExPtr SurfaceSource::Attach(void* pNative, ZEVSurfaceObserver* pObserver) {
  ZEVSurfacePtr pSurface;
  EXPECT_EQ(ZEV_OK, m_type == ZEV_MEMORY_DX9
                        ? m_pContext->CreateSurfaceFromDX9Native(pNative, pSurface.Receive(), pObserver)
                        : m_pContext->CreateSurfaceFromDX11Native(pNative, pSurface.Receive(), pObserver));
  return ZEVSurfaceExPtr(pSurface);
}

void SurfaceSource::Transfer(ZEVSurfaceEx* pSurface, Picture* pPicture, bool write) {
  const ZEVSurfaceData& data = *pSurface->GetSurfaceData();
  const auto visitor = [&](const std::vector<PlaneMemory>& planes) {
    ASSERT_EQ(pPicture->planes.size(), planes.size());
    for (size_t plane = 0; plane < planes.size(); ++plane) {
      const size_t rows = data.pPlanesHeight[plane];
      // Pictures are packed, so a row is the plane's bytes divided by its rows: 32 x 16 in BGRA is
      // 2048 / 16 = 128 bytes. The memory's pitch may be larger, and the padding is left alone.
      const size_t rowSize = pPicture->planes[plane].size() / rows;
      for (size_t row = 0; row < rows; ++row) {
        uint8_t* pMemory = planes[plane].data + row * planes[plane].pitch;
        uint8_t* pBytes = &pPicture->planes[plane][row * rowSize];
        std::copy_n(write ? pBytes : pMemory, rowSize, write ? pMemory : pBytes);
      }
    }
  };
  // The choice goes by the surface's own memory type, not by the source's, so a source can also
  // read a surface that has been converted to host memory.
  if (pSurface->GetMemoryType() != ZEV_MEMORY_HOST) return VisitNative(data.native[0], visitor);

  std::vector<PlaneMemory> planes;
  for (int32_t plane = 0; plane < pSurface->GetPlanesCount(); ++plane) {
    planes.push_back({static_cast<uint8_t*>(data.native[plane]), static_cast<size_t>(data.pitch[plane])});
  }
  visitor(planes);
}

Picture SurfaceSource::Fill(ZEVSurfaceEx* pSurface, uint32_t seed) {
  Picture picture = PatternOfAllocation(pSurface, seed);
  Transfer(pSurface, &picture, true);
  return picture;
}

Picture SurfaceSource::Read(ZEVSurfaceEx* pSurface) {
  // The pattern serves just for its format and dimensions; Transfer overwrites its bytes.
  Picture picture = PatternOfAllocation(pSurface, 0);
  Transfer(pSurface, &picture, false);
  return picture;
}

Picture SurfaceSource::ReadVisible(ZEVSurfaceEx* pSurface) {
  ZEVPlane* pPlane = pSurface->GetPlaneAt(0);
  return Read(pSurface).Cut(pPlane->GetOffsetX(), pPlane->GetOffsetY(), pPlane->GetWidth(), pPlane->GetHeight());
}

testing::AssertionResult SamePixels(const Picture& expected, const Picture& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  const Bytes bytes = expected.Joined();
  const Bytes actualBytes = actual.Joined();
  // If one picture is merely a prefix of the other, the offset is the length of the shorter, which
  // is why both sizes are printed too.
  return testing::AssertionFailure() << expected.width << 'x' << expected.height << " and " << actual.width << 'x'
                                     << actual.height << " differ from byte "
                                     << std::ranges::mismatch(bytes, actualBytes).in1 - bytes.begin();
}

void ExpectCopiesArriveExactly(SurfaceSource& from, SurfaceSource& to, ZEV_SURFACE_FORMAT format) {
  uint32_t seed = 0;  // new for every surface, or a pooled one would still hold the right answer
  for (const CopyCase& copy : kCopyCases) {
    SCOPED_TRACE(copy.name);
    const ZEVSurfaceExPtr pSrc = MakeSide(from, format, copy.src);
    const ZEVSurfaceExPtr pDst = MakeSide(to, format, copy.dst);
    // Ends the whole table, not just this case, since nothing below works with a null surface.
    ASSERT_TRUE(pSrc && pDst);
    const Picture source = from.Fill(pSrc.Get(), ++seed);
    Picture expected = to.Fill(pDst.Get(), ++seed);
    const ZEVPoint src = AbsoluteOrigin(copy.src);
    const ZEVPoint dst = AbsoluteOrigin(copy.dst);
    const ZEVSize size = EffectiveSize(copy);
    const int32_t width = WidthWithWholePairs(format, source, src, expected, dst, size.width);
    expected.Paste(source.Cut(src.x, src.y, width, size.height), dst.x, dst.y);

    // The table's raw numbers go in, crop-relative and with zero sizes unresolved, so the
    // framework's own reading of them is checked against the helpers above.
    EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst.Get(), copy.dst.origin.x, copy.dst.origin.y, copy.src.origin.x,
                                              copy.src.origin.y, copy.size.width, copy.size.height));
    EXPECT_TRUE(SamePixels(expected, to.Read(pDst.Get())));
    // A copy must leave its source as it was.
    EXPECT_TRUE(SamePixels(source, from.Read(pSrc.Get())));
  }
}

}  // namespace zev::test
