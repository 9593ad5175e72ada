// The example hosts, run as ./run demo and ./run pictures run them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/child_process.h"
#include "support/mjpeg_fixtures.h"
#include "support/streams.h"
#include "support/transform_client.h"

namespace zev::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// The host programs are looked for in the folder of the running test program.
std::filesystem::path Host(const char* name) { return ProgramPath().replace_filename(name); }

// The clip must not be empty, since its first frame gives the size in the header line. The 25 and
// 1 after it are the frame rate as a fraction.
std::filesystem::path WritePackets(const std::vector<MjpegFrame>& clip) {
  std::string file = "mjpeg " + std::to_string(clip[0].width) + " " + std::to_string(clip[0].height) + " 25 1\n";
  const auto addChunk = [&file](const Bytes& bytes) {
    // Each chunk is a four-byte length in the machine's byte order and then the data, so 5 bytes
    // of data take 9 in the file.
    const uint32_t size = bytes.size();
    file.append(reinterpret_cast<const char*>(&size), sizeof(size)).append(bytes.begin(), bytes.end());
  };
  // An empty chunk, four zero bytes, stands between the header line and the first frame.
  addChunk({});
  for (const MjpegFrame& frame : clip) addChunk(frame.data);
  WriteText(ScratchFolder() / "packets", file);
  return ScratchFolder() / "packets";
}

// The raw frames are tightly packed, so at an odd width NV12's luma rows are one byte shorter than its chroma rows.
void ExpectFrames(const Bytes& raw, ZEV_SURFACE_FORMAT format, const std::vector<MjpegFrame>& clip) {
  const size_t width = clip[0].width, height = clip[0].height, evenWidth = width + width % 2;
  const bool nv12 = format == ZEV_SURFACE_NV12;
  // At 5 by 3, NV12 takes 15 luma bytes and 2 chroma rows of 6, 27 in all; YUY2 takes 3 rows of
  // 12, which is 36.
  const size_t frameSize = nv12 ? width * height + evenWidth * ((height + 1) / 2) : 2 * evenWidth * height;
  // The loop below reads by offset, so a wrong size has to end the function before it runs past
  // the buffer.
  ASSERT_EQ(raw.size(), clip.size() * frameSize);

  for (size_t i = 0; i < clip.size(); ++i) {
    const uint8_t* frame = raw.data() + i * frameSize;
    Bytes luma(evenWidth * height);
    // The view takes one pitch for both planes, so luma rows are spread out to the chroma pitch:
    // at width 5, row 1 moves from byte 5 to byte 6. For YUY2 the loop does not run.
    for (size_t y = 0; nv12 && y < height; ++y) std::copy_n(frame + y * width, width, &luma[y * evenWidth]);
    EXPECT_TRUE(ShowsFrame(nv12 ? PixelView{format, luma.data(), evenWidth, frame + width * height}
                                : PixelView{format, frame, 2 * evenWidth},
                           clip[i]));
  }
}

TEST(MjpegHost, WritesTheVisibleFramesOnEachApiAndWindowsVersion) {
  // The six cases pair each of the three API modes with both Windows versions, and each version
  // sees both formats.
  const struct {
    const char* clip;
    std::wstring format;
    std::wstring api;
    Windows windows;
  } cases[] = {
      {"odd-size", L"nv12", L"d3d11", Windows::Version62},   {"two-field", L"yuy2", L"d3d9", Windows::Version62},
      {"progressive", L"yuy2", L"own", Windows::Version62},  {"progressive", L"nv12", L"d3d9", Windows::Version61},
      {"no-huffman", L"nv12", L"d3d11", Windows::Version61}, {"odd-size", L"yuy2", L"own", Windows::Version61},
  };
  ASSERT_EQ(PrepareMediaFoundation(), S_OK);
  for (const auto& test : cases) {
    // The index comes from the element's address, so the loop variable has to stay a reference.
    SCOPED_TRACE(testing::Message() << "case " << &test - cases);
    const auto clip = LoadMjpegClip(test.clip);
    const auto out = ScratchFolder() / "frames";
    // The cases share one output path, so a failed run must stop the test before an earlier case's
    // frames are compared.
    ASSERT_EQ(RunProgram(Host("mjpeg_host.exe"), {WritePackets(clip), test.format, test.api, out}, test.windows), 0u);
    ExpectFrames(ReadBytes(out), test.format == L"nv12" ? ZEV_SURFACE_NV12 : ZEV_SURFACE_YUY2, clip);
  }
}

TEST(MjpegHost, SaysInWordsWhichStepFailedAndNamesTheResult) {
  // Far wider than a decoder's surfaces, which the transform refuses as an input type.
  std::vector<MjpegFrame> clip = LoadMjpegClip("odd-size");
  clip.resize(1);
  // Only the width written to the header changes; the JPEG data keeps its real size.
  clip[0].width = 8192;
  const auto out = ScratchFolder() / "frames", errors = ScratchFolder() / "errors";
  ASSERT_EQ(PrepareMediaFoundation(), S_OK);
  ASSERT_EQ(
      RunProgram(Host("mjpeg_host.exe"), {WritePackets(clip), L"nv12", L"d3d11", out}, Windows::Version62, &errors),
      1u);
  // The size that was asked for, since the decoder's limit is nowhere in its media types.
  const std::string asked = "the decoder refused the video's frame size, 8192x" + std::to_string(clip[0].height) +
                            ", or its rate, 25/1 frames a second";
  // The message must carry the plain words, the call that failed and the result by name and
  // number, since each helps a different reader.
  EXPECT_THAT(ReadText(errors),
              AllOf(HasSubstr(asked), HasSubstr("SetInputType"), HasSubstr("MF_E_INVALIDMEDIATYPE (0xC00D36B4)")));
}

// The host's line for a picture or record that FFmpeg found.
std::string ListLine(int packet, const ProbedFrame& frame) {
  return std::to_string(packet) + " " + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n";
}

TEST(PicturesHost, ListsPicturesInDisplayOrderAndRecordsInDecodingOrder) {
  std::string pictures, records;
  int packet = 0;
  for (const ProbedFrame& frame : LoadStream("example.mp4").frames) {
    // Pictures carry the number of the packet they came from, while records are simply counted. If
    // frames shown in order come from packets 0, 2, 1, the pictures list reads 0, 2, 1 and the
    // records list 0, 1, 2. Pairing the count with any frame's size relies on the size staying the
    // same throughout the stream.
    pictures += ListLine(frame.packet, frame);
    records += ListLine(packet++, frame);
  }
  // A stream without reordering would make both lists equal, and the modes could then not be told
  // apart.
  ASSERT_NE(pictures, records);

  // The mode is a string object, so the comparison below is of text and not of pointers.
  for (const std::wstring mode : {L"d3d11", L"d3d9", L"parse-only"}) {
    const auto out = ScratchFolder() / "list";
    ASSERT_EQ(RunProgram(Host("pictures_host.exe"), {StreamPath("example.mp4.packets"), mode, out}), 0u);
    EXPECT_EQ(ReadText(out), mode == L"parse-only" ? records : pictures);
  }
}

TEST(PicturesHost, NamesTheCodecSizeAndDeviceThatTheDecoderCouldNotBeSetUpFor) {
  // MPEG-1 has a decoder profile on DXVA2 and none on Direct3D 11.
  const auto out = ScratchFolder() / "list", errors = ScratchFolder() / "errors";
  // Both runs use the same stream and output paths, so only the device differs between them.
  const auto run = [&](const wchar_t* mode) {
    return RunProgram(Host("pictures_host.exe"), {StreamPath("example.m1v.packets"), mode, out}, Windows::Version62,
                      &errors);
  };
  ASSERT_EQ(run(L"d3d11"), 1u);
  EXPECT_THAT(
      ReadText(errors),
      HasSubstr("the decoder could not be set up for mpeg1video at 64x48 on Direct3D 11: Init answered ZEV_FAIL"));

  std::string pictures;
  for (const ProbedFrame& frame : LoadStream("example.m1v").frames) pictures += ListLine(frame.packet, frame);
  // Success with the same packets on Direct3D 9 shows that the refusal above was due to the device
  // and not the stream.
  ASSERT_EQ(run(L"d3d9"), 0u);
  EXPECT_EQ(ReadText(out), pictures);
}

}  // namespace
}  // namespace zev::test
