/*
 * Checks file streams from opening to closing: how text is split into protocol and path, which
 * ways of opening decode percent escapes, what the open and share modes permit, and what calls
 * return at the end of the data, on a pipe and after a failed open. Most tests get their stream
 * from the helper, which takes a plain path. A temporary stream is released at the end of its
 * statement, and tests that open one path repeatedly rely on that.
 */
#include "zev/data_stream.h"

#include <gmock/gmock.h>

#include "base/os.h"
#include "base/url_parser.h"
#include "support/files.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

// Null when the file does not open.
ZEVDataStreamPtr Open(const std::filesystem::path& path, ZEV_STREAM_OPEN_MODE openMode,
                      ZEV_STREAM_SHARE_MODE shareMode = ZEV_STREAM_SHARE_ALL) {
  ZEVDataStreamPtr pStream;
  const ZEV_RESULT result = ZEVOpenFileStream(path.c_str(), openMode, shareMode, pStream.Receive());
  // A stream must come back exactly when the result is ZEV_OK, and a refused open has to give
  // ZEV_FAIL and no other error.
  EXPECT_EQ(result, pStream ? ZEV_OK : ZEV_FAIL);
  return pStream;
}

TEST(Url, SplitsProtocolHostPathAndQuery) {
  // Escapes are decoded in the protocol as well, so %66tp becomes ftp. Without a protocol the
  // first part is still split off, unless it is a drive: dir/name leaves only name.
  const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*> kCases[] = {
      {L"file:///C:/tmp/a.bin", L"file", L"C:/tmp/a.bin"},
      {L"file://C:/tmp/a.bin", L"file", L"C:/tmp/a.bin"},
      {L"C:/tmp/a%20\u00E9.bin?query", L"", L"C:/tmp/a \u00E9.bin"},
      {LR"(C:\tmp/a.bin)", L"", LR"(C:\tmp/a.bin)"},
      {L"%66tp://host:21/dir/name", L"ftp", L"dir/name"},
      {L"/rooted", L"", L"rooted"},
      {L"dir/name", L"", L"name"},
      {L"name", L"", L"name"},
      {L"", L"", L""},
  };
  for (const auto& [text, protocol, path] : kCases) {
    const ParsedUrl url = ParseUrl(text).value();
    EXPECT_EQ(url.protocol, protocol);
    EXPECT_EQ(url.path, path);
  }
}

TEST(DataStream, UrlsAreDecodedAndPathsAreNot) {
  const std::wstring folder = ScratchFolder().generic_wstring();
  ZEVDataStreamPtr pStream;
  const auto openUrl = [&](const std::wstring& url) {
    return ZEVOpenDataStream(url.c_str(), ZEV_STREAM_OPEN_WRITE, ZEV_STREAM_SHARE_ALL, pStream.Receive());
  };
  // The protocol is compared with its case, so FILE is well formed but not supported, while a
  // broken escape is an invalid argument.
  EXPECT_EQ(openUrl(L"FILE:///" + folder + L"/a"), ZEV_NOT_SUPPORTED);
  EXPECT_EQ(openUrl(L"file%zz:///" + folder + L"/a"), ZEV_INVALID_ARG);
  EXPECT_EQ(openUrl(folder + L"/a%00.bin"), ZEV_INVALID_ARG);
  EXPECT_EQ(openUrl(folder + L"/a%zz.bin"), ZEV_INVALID_ARG);
  EXPECT_EQ(ZEVOpenDataStream((folder + L"/a").c_str(), ZEV_STREAM_OPEN_WRITE, ZEV_STREAM_SHARE_ALL, nullptr),
            ZEV_INVALID_POINTER);
  // Write mode creates files, so an empty folder proves that the calls above were refused before
  // they touched the disk.
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  ASSERT_EQ(openUrl(L"file:///" + folder + L"/a%20b"), ZEV_OK);
  // Open on the stream itself decodes too, so this makes "c d". It also replaces the file that the
  // stream already had open.
  EXPECT_EQ(pStream->Open((folder + L"/c%20d").c_str(), ZEV_STREAM_OPEN_WRITE, ZEV_STREAM_SHARE_ALL), ZEV_OK);
  // ZEVOpenFileStream takes the path as it stands, so escapes that a URL may not contain are plain
  // characters of the name here.
  EXPECT_TRUE(Open(folder + L"/%2e%00", ZEV_STREAM_OPEN_WRITE));
  for (const char* name : {"a b", "c d", "%2e%00"})
    EXPECT_TRUE(std::filesystem::exists(ScratchFolder() / name)) << name;
}

TEST(DataStream, ReadsWritesAndSeeksWithoutTranslatingBytes) {
  const ZEVDataStreamPtr pStream = Open(ScratchFolder() / "a", ZEV_STREAM_OPEN_READ_WRITE);
  size_t count = 0;
  // In a text mode the line feeds would grow carriage returns and 0x1A could end the reading.
  EXPECT_EQ(pStream->Write("a\n\x1A\r\n", 5, &count), ZEV_OK);
  EXPECT_EQ(count, 5U);

  int64_t value = 0;
  // Four bytes before the end of five is position 1. Two further back would be -1, which is
  // refused and leaves the position at 1, as the read below shows.
  EXPECT_EQ(pStream->Seek(ZEV_SEEK_END, -4, nullptr), ZEV_OK);
  EXPECT_EQ(pStream->Seek(ZEV_SEEK_CURRENT, -2, nullptr), ZEV_FAIL);
  EXPECT_EQ(pStream->GetSize(&value), ZEV_OK);
  EXPECT_EQ(value, 5);

  char bytes[8] = {};
  // Only four bytes are left for a buffer of eight. A short read is still ZEV_OK; ZEV_EOF comes
  // when nothing at all could be read.
  EXPECT_EQ(pStream->Read(bytes, sizeof(bytes), &count), ZEV_OK);
  EXPECT_EQ(std::string(bytes, count), "\n\x1A\r\n");
  EXPECT_EQ(pStream->Read(bytes, sizeof(bytes), &count), ZEV_EOF);
  EXPECT_EQ(count, 0U);

  // Seeking beyond the end is allowed, and this position does not fit in 32 bits.
  EXPECT_EQ(pStream->Seek(ZEV_SEEK_BEGIN, 5'000'000'000, nullptr), ZEV_OK);
  EXPECT_EQ(pStream->GetPosition(&value), ZEV_OK);
  EXPECT_EQ(value, 5'000'000'000);
}

TEST(DataStream, OpenModesCreateTruncateAndAppend) {
  const auto path = ScratchFolder() / "a";
  EXPECT_FALSE(Open(path, ZEV_STREAM_OPEN_READ));
  Open(path, ZEV_STREAM_OPEN_APPEND)->Write("one", 3, nullptr);
  Open(path, ZEV_STREAM_OPEN_APPEND)->Write("two", 3, nullptr);
  EXPECT_EQ(Open(path, ZEV_STREAM_OPEN_READ)->Write("x", 1, nullptr), ZEV_FAIL);
  EXPECT_EQ(ReadText(path), "onetwo");

  char byte = 0;
  // Write mode has emptied the file by the time the read is refused.
  EXPECT_EQ(Open(path, ZEV_STREAM_OPEN_WRITE)->Read(&byte, 1, nullptr), ZEV_FAIL);
  EXPECT_EQ(ReadText(path), "");
}

TEST(DataStream, ShareModesSayWhatOthersMayDo) {
  const auto path = ScratchFolder() / "a";
  for (const auto mode : {ZEV_STREAM_SHARE_NONE, ZEV_STREAM_SHARE_READ, ZEV_STREAM_SHARE_WRITE, ZEV_STREAM_SHARE_ALL}) {
    // The first stream stays open during both attempts. They share everything themselves, so its
    // mode alone decides: bit 0 lets others read, bit 1 lets them write.
    const ZEVDataStreamPtr pFirst = Open(path, ZEV_STREAM_OPEN_WRITE, mode);
    EXPECT_EQ(Open(path, ZEV_STREAM_OPEN_READ) != nullptr, (mode & 1) != 0) << mode;
    EXPECT_EQ(Open(path, ZEV_STREAM_OPEN_WRITE) != nullptr, (mode & 2) != 0) << mode;
  }
  EXPECT_FALSE(Open(path, ZEV_STREAM_OPEN_READ, static_cast<ZEV_STREAM_SHARE_MODE>(4)));
}

TEST(DataStream, WhatCannotSeekHasNoSize) {
  const std::wstring name = LR"(\\.\pipe\zev-test-)" + std::to_wstring(GetCurrentProcessId());
  const UniqueHandle pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 16, 16, 0, nullptr));
  const ZEVDataStreamPtr pStream = Open(name, ZEV_STREAM_OPEN_READ);
  ASSERT_TRUE(pStream);
  // The 7 shows that a failed call leaves the output alone.
  int64_t size = 7;
  EXPECT_EQ(pStream->GetSize(&size), ZEV_FAIL);
  EXPECT_EQ(size, 7);
}

TEST(DataStream, FailedOpenLeavesTheStreamClosed) {
  const ZEVDataStreamPtr pStream = Open(ScratchFolder() / "a", ZEV_STREAM_OPEN_WRITE);
  // The failed attempt also gives up the file that was open before.
  EXPECT_EQ(pStream->Open(L"missing", ZEV_STREAM_OPEN_READ, ZEV_STREAM_SHARE_ALL), ZEV_FAIL);

  const TraceCapture trace;
  int64_t value = 0;
  for (const ZEV_RESULT result :
       {pStream->Read(&value, 1, nullptr), pStream->Write(&value, 1, nullptr),
        pStream->Seek(ZEV_SEEK_BEGIN, 0, nullptr), pStream->GetPosition(&value), pStream->GetSize(&value)}) {
    EXPECT_EQ(result, ZEV_FILE_NOT_OPEN);
  }
  EXPECT_EQ(pStream->Close(), ZEV_OK);
  // One line for each of the five refused calls. Closing a closed stream succeeds and traces
  // nothing.
  EXPECT_EQ(trace.Lines().size(), 5U);
}

}  // namespace
}  // namespace zev::test
