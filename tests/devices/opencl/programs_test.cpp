// The registry and the cache file, as far as they need no OpenCL run-time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devices/opencl/cache.h"
#include "devices/opencl/program.h"
#include "devices/opencl/programs_compute.h"
#include "support/child_process.h"
#include "support/files.h"

namespace zev::test {
namespace {

Bytes operator+(Bytes first, const Bytes& second) {
  for (uint8_t byte : second) first.push_back(byte);
  return first;
}

// A record is a tag, a four-byte length with its lowest byte first, and the payload. With eight
// bytes of key this one is 13 bytes long.
Bytes KeyRecord(uint8_t key) { return {0x33, 8, 0, 0, 0, key, 0, 0, 0, 0, 0, 0, 0}; }
// Only the lowest byte of the length is filled in, so a payload must stay below 256 bytes; the
// largest here is a pair of 34.
Bytes Record(uint8_t tag, const Bytes& payload) {
  return Bytes{tag, static_cast<uint8_t>(payload.size()), 0, 0, 0} + payload;
}

// What this program writes after each binary: FNV-1a over the eight bytes of the key and then the binary.
Bytes DigestRecord(uint8_t key, const Bytes& binary) {
  const uint64_t digest = GetContentKey(Bytes{key, 0, 0, 0, 0, 0, 0, 0} + binary, "");
  Bytes payload;
  for (int shift = 0; shift < 64; shift += 8) payload.push_back(static_cast<uint8_t>(digest >> shift));
  return Record(0x64, payload);
}

// As older writers left them, without a digest.
Bytes OldPair(uint8_t key, const Bytes& binary) { return KeyRecord(key) + Record(0x66, binary); }
Bytes Pair(uint8_t key, const Bytes& binary) { return OldPair(key, binary) + DigestRecord(key, binary); }

// What a URL would take for an escape must stay as it is.
std::filesystem::path AppData() { return ScratchFolder() / "app%20data"; }
std::filesystem::path CachePath() { return AppData() / "QOR" / "cl.cache" / "gpu%41.cache"; }

// The cache folder is chosen once for each process.
void RunWithCacheFolder(const std::function<void()>& body) {
  RunInChildProcess([&] {
    // Has to come before body, whose first use of the cache settles the folder.
    _wputenv_s(L"APPDATA", AppData().c_str());
    body();
  });
}

// Each call opens the file anew, so Read(Open(), key) shows what the file holds and not what an
// existing stream knows.
ZEVCacheStreamPtr Open() {
  ZEVCacheStreamPtr stream;
  EXPECT_EQ(ZEV_OK, ZEVCacheImpl::Get()->OpenStream(L"gpu%41.cache", stream.Receive()));
  return stream;
}

// A key that is not there is no error: the result is ZEV_OK with an empty binary.
Bytes Read(ZEVCacheStream* pStream, uint64_t key) {
  Bytes binary;
  EXPECT_EQ(ZEV_OK, pStream->Read(key, binary));
  return binary;
}

ZEV_RESULT Write(ZEVCacheStream* pStream, uint64_t key, const Bytes& binary) {
  return pStream->Write(key, binary.data(), binary.size());
}

TEST(ProgramCache, WritesPairsOfRecordsAndAnswersTheEarliestUntilItIsDiscarded) {
  RunWithCacheFolder([] {
    const ZEVCacheStreamPtr stream = Open();
    EXPECT_EQ(Bytes{}, Read(stream, 1));
    EXPECT_EQ(ZEV_OK, Write(stream, 1, {10, 11}));
    // Key 0 is stored, and the stream that wrote it answers it, but a newly opened stream does not
    // find it.
    EXPECT_EQ(ZEV_OK, Write(stream, 0, {20}));
    EXPECT_EQ(ZEV_OK, Write(stream, 1, {30}));
    EXPECT_EQ(Pair(1, {10, 11}) + Pair(0, {20}) + Pair(1, {30}), ReadBytes(CachePath()));
    EXPECT_EQ((Bytes{10, 11}), Read(stream, 1));
    EXPECT_EQ((Bytes{10, 11}), Read(Open(), 1));
    EXPECT_EQ(Bytes{20}, Read(stream, 0));
    EXPECT_EQ(Bytes{}, Read(Open(), 0));

    // Discarding must count for later streams too: as the earliest binary wins, they would
    // otherwise still answer 10, 11 instead of 40.
    EXPECT_EQ(ZEV_OK, stream->Discard(1));
    EXPECT_EQ(ZEV_OK, Write(stream, 1, {40}));
    EXPECT_EQ(Bytes{40}, Read(stream, 1));
    EXPECT_EQ(Bytes{40}, Read(Open(), 1));
  });
}

TEST(ProgramCache, OnlyWholeRecordsCountAndDamageSpoilsNoLaterAppend) {
  RunWithCacheFolder([] {
    const Bytes good = Pair(1, {10, 11});
    const Bytes second = Pair(2, {20, 21, 22});
    const auto with = [](Bytes file, size_t at, uint8_t value) {
      file[at] = value;
      return file;
    };
    // From each of these files key 1 must still be read and key 2 must not. In second the key
    // starts at byte 5, the binary at 18 and the digest at 26, which is where the altered bytes 5,
    // 19 and 28 fall. A record with the unknown tag 0x41 is skipped in one piece, even with a
    // valid pair inside it, and it parts a binary from its digest when it stands between them. A
    // key record that claims 200 bytes still counts as eight.
    std::vector<Bytes> files = {
        Record(0x66, {9}) + good,
        Record(0x41, second) + good,
        Pair(1, {}) + good,
        Bytes{0x33, 200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0} + Record(0x66, {10, 11}) + DigestRecord(1, {10, 11}),
        good + KeyRecord(2) + Bytes{0x66, 0xFF, 0xFF, 0xFF, 0xFF, 20},
        // Nothing vouches for these binaries, or what does is wrong.
        OldPair(2, {20, 21, 22}) + good,
        good + with(second, 19, 99),  // in the binary
        good + with(second, 28, 99),  // in the digest
        good + with(second, 5, 3),    // in the key
        good + OldPair(2, {20, 21, 22}) + Record(0x41, {}) + DigestRecord(2, {20, 21, 22}),
        good + OldPair(2, {20, 21, 22}) + DigestRecord(2, {20, 21}),
    };
    // Adds each proper prefix of the 34-byte pair, from nothing to 33 bytes, as an interrupted
    // append would leave it.
    for (auto cut = second.begin(); cut != second.end(); ++cut) files.push_back(good + Bytes(second.begin(), cut));

    std::filesystem::create_directories(CachePath().parent_path());
    for (const Bytes& file : files) {
      SCOPED_TRACE(::testing::PrintToString(file));
      WriteBytes(CachePath(), file);
      EXPECT_EQ(Bytes{}, Read(Open(), 2));
      // The new pair goes behind the damage and must be found by a new stream. If an unfinished
      // record were simply left in front of it, that record's length would swallow the start of
      // the pair.
      EXPECT_EQ(ZEV_OK, Write(Open(), 3, {30}));

      const ZEVCacheStreamPtr stream = Open();
      EXPECT_EQ((Bytes{10, 11}), Read(stream, 1));
      EXPECT_EQ(Bytes{}, Read(stream, 2));
      EXPECT_EQ(Bytes{30}, Read(stream, 3));
    }
  });
}

TEST(ProgramCache, AFileThatChangedUnderAStreamGivesNoWrongBinary) {
  RunWithCacheFolder([] {
    const ZEVCacheStreamPtr stream = Open();
    ASSERT_EQ(ZEV_OK, Write(stream, 1, {10, 11}));
    // Both pairs are 33 bytes long, so 20, 21 now lie exactly where this stream put 10, 11. An
    // unchanged size or position proves nothing, and the answer must be empty.
    WriteBytes(CachePath(), Pair(2, {20, 21}));
    EXPECT_EQ(Bytes{}, Read(stream, 1));
    WriteBytes(CachePath(), KeyRecord(1) + Bytes{0x66, 2, 0, 0, 0, 10});
    EXPECT_EQ(Bytes{}, Read(stream, 1));

    // While another writer has the file open, a write is refused.
    const std::ofstream otherWriter(CachePath(), std::ios::app);
    EXPECT_NE(ZEV_OK, Write(stream, 3, {30}));
  });
}

TEST(ProgramCache, ConcurrentWritersLoseNothingThatTheyWereToldIsWritten) {
  RunWithCacheFolder([] {
    constexpr uint8_t kWriters = 3;
    constexpr uint8_t kKeysEach = 10;
    const auto binaryOf = [](uint8_t key) { return Bytes(1000 + key, key); };
    std::vector<std::jthread> writers;
    for (uint8_t writer = 0; writer < kWriters; ++writer) {
      writers.emplace_back([=] {
        const ZEVCacheStreamPtr stream = Open();
        // Writer 0 takes keys 1, 4 and so on to 28, writer 1 takes 2 to 29 and writer 2 takes 3 to
        // 30, so no key is written twice. Key 0 is left out, as a new stream would not find it.
        for (uint8_t key = 1 + writer; key <= kWriters * kKeysEach; key += kWriters) {
          while (Write(stream, key, binaryOf(key)) != ZEV_OK) std::this_thread::yield();  // a busy file is refused
        }
      });
    }
    // Destroying the threads joins them, so all writes are done before the reading stream is
    // opened.
    writers.clear();
    const ZEVCacheStreamPtr stream = Open();
    for (uint8_t key = 1; key <= kWriters * kKeysEach; ++key) EXPECT_EQ(binaryOf(key), Read(stream, key));
  });
}

TEST(ProgramCache, WithoutApplicationDataTheCurrentFolderIsLeftAlone) {
  RunInChildProcess([] {
    _wputenv_s(L"APPDATA", L"");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ScratchFolder());
    std::filesystem::create_directory("cl.cache");
    // A valid cache lies where a relative path would lead, so an answer for key 1 would mean that
    // the current folder had been searched.
    WriteBytes("cl.cache/gpu%41.cache", Pair(1, {10}));
    EXPECT_EQ(Bytes{}, Read(Open(), 1));
    EXPECT_NE(ZEV_OK, Write(Open(), 2, {20}));
    std::filesystem::current_path(previous);
  });
}

// A 32-bit and a 64-bit build each have a file of their own, since neither run-time can take the other's binaries.
TEST(ProgramCache, FileNamesHoldTheAddressWidthAndKeysAreThoseThatEarlierRunsUsed) {
  const std::wstring width = sizeof(void*) == 4 ? L"x86" : L"x64";
  // In the first argument each OpenCL becomes Version, while the second keeps its own. Slashes of
  // both kinds become underscores, and a dot joins the parts.
  EXPECT_EQ(L"Version 1.2 a_b Version.OpenCL c_d." + width + L".cache",
            MakeCacheFileName(L"OpenCL 1.2 a\\b OpenCL", L"OpenCL c/d"));

  // The published FNV-1a test vectors for "", "foobar" and "\xff\x00\x00\x01".
  EXPECT_EQ(0xcbf29ce484222325, GetContentKey({}, ""));
  // The hash runs on from the bytes into the text, so foo and bar together give the value of
  // foobar.
  EXPECT_EQ(0x85944171f73967e8, GetContentKey(Bytes{'f', 'o', 'o'}, "bar"));
  EXPECT_EQ(0x6961196491cc682du, GetContentKey(Bytes{0xFF, 0, 0, 1}, ""));
}

TEST(ProgramRegistry, AKernelIsItsProgramItsOptionsAndItsFunction) {
  ZEVProgramsCompute& registry = ZEVProgramsCompute::Get();
  const auto idOf = [&](const std::string& text, const char* function, const char* options,
                        const wchar_t* name = L"A") {
    uint64_t id = 0;
    EXPECT_EQ(ZEV_OK, registry.RegisterKernelSource(&id, name, function, text.size(), text.data(), options));
    return id;
  };
  // The registry is shared by the whole process, so later ids are compared relative to this one.
  const uint64_t first = idOf("text", "f", nullptr, L"A name too long to be stored in place");
  const wchar_t* firstName = registry.GetKernelName(first);
  EXPECT_EQ(first, idOf("text", "f", "", L"Renamed"));
  EXPECT_STREQ(L"Renamed", registry.GetKernelName(first));
  // The pointer handed out before the renaming must still show the old name, so that string may be
  // neither freed nor overwritten.
  EXPECT_STREQ(L"A name too long to be stored in place", firstName);

  // Another function, other options or another text each make a new kernel, and ids are handed out
  // consecutively.
  EXPECT_EQ(first + 1, idOf("text", "g", nullptr));
  EXPECT_EQ(first + 2, idOf("text", "f", "-O1"));
  EXPECT_EQ(first + 3, idOf("other", "f", nullptr));
  uint64_t id = 0;
  EXPECT_EQ(ZEV_OK, registry.RegisterKernelSourceFile(&id, L"A", "f", L"text", nullptr));
  EXPECT_EQ(first + 4, id);

  EXPECT_STREQ("g", registry.GetKernelFunctionName(first + 1));
  // Ids up to first + 4 exist by now, so first + 5 is the nearest unknown one.
  EXPECT_EQ(nullptr, registry.GetKernelFunctionName(first + 5));
  EXPECT_EQ(ZEV_INVALID_ARG, registry.GetBuildID(first + 5, &id, nullptr));
  EXPECT_EQ(ZEV_INVALID_ARG, registry.RegisterKernelSourceFile(&id, L"A", "f", nullptr, nullptr));
  EXPECT_EQ(ZEV_INVALID_ARG, registry.RegisterKernelBinary(&id, L"A", "f", 1, nullptr, nullptr));
  EXPECT_EQ(ZEV_INVALID_ARG, registry.RegisterKernelSource(&id, L"A", nullptr, 1, "x", nullptr));
}

}  // namespace
}  // namespace zev::test
