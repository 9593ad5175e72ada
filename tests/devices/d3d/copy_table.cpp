#include "devices/d3d/copy_table.h"

#include <algorithm>
#include <random>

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

// A rectangle of one plane, in bytes and rows.
struct Span {
  size_t left;
  size_t top;
  size_t bytes;
  size_t rows;
};

// NV12 rounds odd values up; its second plane has rows as long as the first one's, and half as many.
Span SpanInPlane(ZEV_SURFACE_FORMAT format, size_t plane, ZEVPoint origin, ZEVSize size) {
  const auto across = [&](size_t value) {
    if (format == ZEV_SURFACE_NV12) return value + value % 2;
    return value * (format == ZEV_SURFACE_YUY2 ? 2 : 4);
  };
  const auto down = [&](size_t value) { return format == ZEV_SURFACE_NV12 ? (value + value % 2) >> plane : value; };
  return {across(origin.x), down(origin.y), across(size.width), down(size.height)};
}

void Paste(const Picture& piece, ZEV_SURFACE_FORMAT format, ZEVPoint origin, Picture* pPicture) {
  for (size_t plane = 0; plane < piece.size(); ++plane) {
    const Span span = SpanInPlane(format, plane, origin, {});
    for (size_t row = 0; row < piece[plane].size(); ++row) {
      std::ranges::copy(piece[plane][row], &pPicture->at(plane).at(span.top + row).at(span.left));
    }
  }
}

ZEVSurfaceExPtr MakeSide(SurfaceSource& source, ZEV_SURFACE_FORMAT format, const Side& side) {
  ZEVSurfaceExPtr pSurface = source.Make(format, side.size);
  if (!pSurface) return pSurface;
  const ZEVRect crop = side.crop != ZEVRect{} ? side.crop : ZEVRect{0, 0, side.size.width, side.size.height};
  EXPECT_EQ(ZEV_OK, pSurface->SetCrop(crop.left, crop.top, crop.Width(), crop.Height()));
  return pSurface;
}

ZEVPoint AbsoluteOrigin(const Side& side) { return {side.crop.left + side.origin.x, side.crop.top + side.origin.y}; }

ZEVSize EffectiveSize(const CopyCase& copy) {
  if (copy.size != ZEVSize{}) return copy.size;
  return copy.dst.crop != ZEVRect{} ? ZEVSize{copy.dst.crop.Width(), copy.dst.crop.Height()} : copy.dst.size;
}

}  // namespace

testing::AssertionResult SamePixels(const Picture& expected, const Picture& actual) {
  for (size_t plane = 0; plane < expected.size(); ++plane) {
    for (size_t row = 0; row < expected[plane].size(); ++row) {
      const std::vector<uint8_t>& bytes = expected[plane][row];
      const auto different = std::ranges::mismatch(bytes, actual.at(plane).at(row)).in1;
      if (different == bytes.end()) continue;
      return testing::AssertionFailure() << "plane " << plane << ", row " << row << " differs at byte "
                                         << different - bytes.begin();
    }
  }
  return testing::AssertionSuccess();
}

SurfaceSource::SurfaceSource(ZEV_MEMORY_TYPE type, ZEVContextEx* pContext) : m_type(type), m_pContext(pContext) {
  if (pContext != nullptr) return;
  ZEVContextPtr pNew;
  EXPECT_EQ(ZEV_OK, ZEVCreateContext(pNew.Receive()));
  m_pContext = ZEVContextExPtr(pNew);
}

ZEVSurfaceExPtr SurfaceSource::Make(ZEV_SURFACE_FORMAT format, ZEVSize size) {
  ZEVSurfacePtr pSurface;
  EXPECT_EQ(ZEV_OK, m_pContext->AllocSurface(m_type, format, size.width, size.height, pSurface.Receive()));
  return ZEVSurfaceExPtr(pSurface);
}

ZEVSurfaceExPtr SurfaceSource::Attach(void* pNative, ZEVSurfaceObserver* pObserver) {
  ZEVSurfacePtr pSurface;
  EXPECT_EQ(ZEV_OK, m_type == ZEV_MEMORY_DX9
                        ? m_pContext->CreateSurfaceFromDX9Native(pNative, pSurface.Receive(), pObserver)
                        : m_pContext->CreateSurfaceFromDX11Native(pNative, pSurface.Receive(), pObserver));
  return ZEVSurfaceExPtr(pSurface);
}

void SurfaceSource::ForEachRow(ZEVSurfaceEx* pSurface, const std::function<void(size_t, uint8_t*, size_t)>& action) {
  const ZEVSurfaceData& data = *pSurface->GetSurfaceData();
  const auto visitor = [&](const std::vector<PlaneMemory>& planes) {
    for (size_t plane = 0; plane < planes.size(); ++plane) {
      const Span all = SpanInPlane(data.format, plane, {}, {data.pPlanesWidth[0], data.pPlanesHeight[0]});
      for (size_t row = 0; row < all.rows; ++row) action(plane, planes[plane].data + row * planes[plane].pitch, all.bytes);
    }
  };
  if (pSurface->GetMemoryType() != ZEV_MEMORY_HOST) return VisitNative(data.native[0], visitor);

  std::vector<PlaneMemory> planes;
  for (int32_t plane = 0; plane < pSurface->GetPlanesCount(); ++plane) {
    planes.push_back({static_cast<uint8_t*>(data.native[plane]), static_cast<size_t>(data.pitch[plane])});
  }
  visitor(planes);
}

Picture SurfaceSource::Fill(ZEVSurfaceEx* pSurface, uint32_t seed) {
  std::minstd_rand random(seed);
  ForEachRow(pSurface, [&](size_t, uint8_t* row, size_t bytes) {
    std::generate_n(row, bytes, [&] { return static_cast<uint8_t>(random() >> 8); });
  });
  return Read(pSurface);
}

Picture SurfaceSource::Read(ZEVSurfaceEx* pSurface) {
  Picture picture(pSurface->GetPlanesCount());
  ForEachRow(pSurface, [&](size_t plane, uint8_t* row, size_t bytes) { picture[plane].emplace_back(row, row + bytes); });
  return picture;
}

Picture Cut(const Picture& picture, ZEV_SURFACE_FORMAT format, ZEVPoint origin, ZEVSize size) {
  Picture piece(picture.size());
  for (size_t plane = 0; plane < picture.size(); ++plane) {
    const Span span = SpanInPlane(format, plane, origin, size);
    for (size_t row = 0; row < span.rows; ++row) {
      const std::vector<uint8_t>& bytes = picture[plane].at(span.top + row);
      piece[plane].emplace_back(&bytes.at(span.left), &bytes.at(span.left + span.bytes - 1) + 1);
    }
  }
  return piece;
}

void ExpectCopiesArriveExactly(SurfaceSource& from, SurfaceSource& to, ZEV_SURFACE_FORMAT format) {
  uint32_t seed = 0;  // new for every surface, or a pooled one would still hold the right answer
  for (const CopyCase& copy : kCopyCases) {
    SCOPED_TRACE(copy.name);
    const ZEVSurfaceExPtr pSrc = MakeSide(from, format, copy.src);
    const ZEVSurfaceExPtr pDst = MakeSide(to, format, copy.dst);
    ASSERT_TRUE(pSrc && pDst);
    const Picture source = from.Fill(pSrc.Get(), ++seed);
    Picture expected = to.Fill(pDst.Get(), ++seed);
    Paste(Cut(source, format, AbsoluteOrigin(copy.src), EffectiveSize(copy)), format, AbsoluteOrigin(copy.dst),
          &expected);

    EXPECT_EQ(ZEV_OK, pSrc->CopySurfaceRegion(pDst.Get(), copy.dst.origin.x, copy.dst.origin.y, copy.src.origin.x,
                                              copy.src.origin.y, copy.size.width, copy.size.height));
    EXPECT_TRUE(SamePixels(expected, to.Read(pDst.Get())));
    EXPECT_TRUE(SamePixels(source, from.Read(pSrc.Get())));
  }
}

}  // namespace zev::test
