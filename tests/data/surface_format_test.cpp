/*
 * Checks the functions that describe a surface format's planes, with no surface or device
 * involved. A table of expected planes for a deliberately odd size and pitch is compared with the
 * answers plane by plane, then the indexes just outside the plane list are tried. Two shorter
 * tests cover outputs that must stay untouched and the trace left by format values that have no
 * planes.
 */
#include "zev/surface_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace zev::test {
namespace {

TEST(SurfaceFormat, PlanesOfAnOddSizeAndPitch) {
  // Of a surface 7 x 5 whose first plane has a pitch of 1001.
  struct Plane {
    ZEV_PLANE_TYPE type;
    int32_t pixelSize, width, height, pitch;
  };
  // The 4:2:0 formats round the size up to even before halving it: 7 x 5 becomes 8 x 6, so chroma
  // is 4 x 3. With 8-bit samples the pitch is rounded as well, 1001 to 1002, which leaves 501 for
  // a separate U or V plane; P010 keeps 1001.
  const std::pair<ZEV_SURFACE_FORMAT, std::vector<Plane>> formats[] = {
      {ZEV_SURFACE_NV12, {{ZEV_PLANE_Y, 1, 8, 6, 1002}, {ZEV_PLANE_UV, 2, 4, 3, 1002}}},
      {ZEV_SURFACE_P010, {{ZEV_PLANE_Y, 2, 8, 6, 1001}, {ZEV_PLANE_UV, 4, 4, 3, 1001}}},
      {ZEV_SURFACE_YV12, {{ZEV_PLANE_Y, 1, 8, 6, 1002}, {ZEV_PLANE_V, 1, 4, 3, 501}, {ZEV_PLANE_U, 1, 4, 3, 501}}},
      {ZEV_SURFACE_YUV420P, {{ZEV_PLANE_Y, 1, 8, 6, 1002}, {ZEV_PLANE_U, 1, 4, 3, 501}, {ZEV_PLANE_V, 1, 4, 3, 501}}},
      {ZEV_SURFACE_BGRA, {{ZEV_PLANE_PACKED, 4, 7, 5, 1001}}},
      {ZEV_SURFACE_ARGB, {{ZEV_PLANE_PACKED, 4, 7, 5, 1001}}},
      {ZEV_SURFACE_RGBA, {{ZEV_PLANE_PACKED, 4, 7, 5, 1001}}},
      {ZEV_SURFACE_GRAY8, {{ZEV_PLANE_PACKED, 1, 7, 5, 1001}}},
      {ZEV_SURFACE_U8V8, {{ZEV_PLANE_UV, 2, 7, 5, 1001}}},
      {ZEV_SURFACE_YUY2, {{ZEV_PLANE_PACKED, 2, 7, 5, 1001}}},
      {ZEV_SURFACE_RGBA_F16, {{ZEV_PLANE_PACKED, 8, 7, 5, 1001}}},
  };
  for (const auto& [format, planes] : formats) {
    SCOPED_TRACE(format);
    const int32_t count = ZEVSurfaceGetPlanesCount(format);
    // Stops on a wrong count, because the loop below indexes the expected planes with it.
    ASSERT_EQ(count, std::ssize(planes));
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(ZEVSurfaceGetPlaneType(format, i), planes[i].type);
      EXPECT_EQ(ZEVSurfaceGetPlaneIndex(format, planes[i].type), i);
      EXPECT_EQ(ZEVSurfaceGetPlanePixelSize(format, i), planes[i].pixelSize);
      EXPECT_EQ(ZEVSurfaceGetPlaneWidth(format, 7, i), planes[i].width);
      EXPECT_EQ(ZEVSurfaceGetPlaneHeight(format, 5, i), planes[i].height);
      EXPECT_EQ(ZEVSurfaceGetPlaneHPitch(format, 1001, i), planes[i].pitch);
    }
    for (const int32_t missing : {-1, count}) {
      EXPECT_EQ(ZEVSurfaceGetPlaneType(format, missing), ZEV_PLANE_UNKNOWN);
      EXPECT_EQ(ZEVSurfaceGetPlanePixelSize(format, missing), 0);
      // A format with one plane answers the full width without regard to the index, while the
      // others answer 0.
      EXPECT_EQ(ZEVSurfaceGetPlaneWidth(format, 7, missing), count == 1 ? 7 : 0);
    }
  }
}

TEST(SurfaceFormat, SubsamplingIsWrittenOnlyForAPlaneThatExists) {
  ZEVSize block{};
  ZEVSurfaceGetPlaneSubsampling(ZEV_SURFACE_YUY2, 0, &block.width, &block.height);
  ZEVSurfaceGetPlaneSubsampling(ZEV_SURFACE_YUY2, 1, &block.width, &block.height);
  // With no place for the height, the width must keep the 2 from the first call.
  ZEVSurfaceGetPlaneSubsampling(ZEV_SURFACE_BGRA, 0, &block.width, nullptr);
  EXPECT_EQ(block, (ZEVSize{2, 1}));
}

TEST(SurfaceFormat, OnlyTheUnknownFormatIsReported) {
  const TraceCapture trace;
  EXPECT_EQ(ZEVSurfaceGetPlaneWidth(static_cast<ZEV_SURFACE_FORMAT>(12), 10, 0), 0);
  EXPECT_EQ(ZEVSurfaceGetPlaneHPitch(ZEV_SURFACE_UNKNOWN, 10, 0), 0);
  // Both calls answer 0, yet exactly one message may come from the two together.
  EXPECT_THAT(trace.Messages(), testing::ElementsAre(testing::HasSubstr("Unhandled case in switch statement file ")));
}

}  // namespace
}  // namespace zev::test
