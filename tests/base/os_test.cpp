/*
 * Checks the rounding and overflow helpers, the clock, and the functions for the Windows version,
 * the application data folder and directory creation. Cases that need a fresh clock, another
 * reported version or a changed environment run in a child process.
 */
#include "base/os.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/math.h"
#include "support/child_process.h"
#include "support/files.h"

namespace zev::test {
namespace {

TEST(Math, RoundsUpAndNoticesOverflow) {
  EXPECT_EQ(AlignUp(1080, 16), 1088);
  EXPECT_EQ(AlignUp(24, 12), 24);
  // Adding the divisor less one before dividing would wrap around in 32 bits.
  EXPECT_EQ(CeilDiv(UINT32_MAX, 2), 0x80000000U);
  // This product is 2^32 - 1, the largest that fits; the next one is exactly 2^32.
  EXPECT_EQ(CheckedMultiply<uint32_t>(65535, 65537), UINT32_MAX);
  EXPECT_FALSE(CheckedMultiply<uint32_t>(65536, 65536));
  // A negative factor is refused, not converted to a huge unsigned one.
  EXPECT_FALSE(CheckedMultiply<size_t>(-1, 4));
  EXPECT_FALSE(CheckedAdd<int32_t>(INT32_MAX, 1));
}

TEST(Clock, StartsAtItsFirstUseAndCountsHundredsOfNanoseconds) {
  RunInChildProcess([] {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    const auto outerStart = std::chrono::steady_clock::now();
    const int64_t first = zev_high_precision_clock();
    const auto innerStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - innerStart < Ticks(50'000)) continue;
    const int64_t second = zev_high_precision_clock();
    const auto outer = std::chrono::ceil<Ticks>(std::chrono::steady_clock::now() - outerStart);

    EXPECT_GE(first, 0);
    // The loop waits 50,000 ticks, which is 5 ms. Ten ticks are allowed for the rounding of two
    // different clocks.
    EXPECT_GE(second - first, 49'990);
    // Holds only if the clock began at its first use, which came after outerStart.
    EXPECT_LE(second, outer.count() + 10);
  });
}

TEST(Clock, StaysExactAfterAYearOfAFastCounter) {
  constexpr int64_t kYear = 365 * 24 * 3600;
  // The count is about 9.5e16, so multiplying it by 10,000,000 first would overflow 64 bits. The
  // extra 900 counts at 3 GHz are 300 ns, or 3 ticks.
  EXPECT_EQ(CountsToTicks(kYear * 3'000'000'000 + 900, 3'000'000'000), kYear * 10'000'000 + 3);
}

TEST(Os, TellsWindowsVersionsApart) {
  EXPECT_TRUE(IsChildProcess() || zev_get_os_version() == 2);
  RunInChildProcess([] { EXPECT_EQ(zev_get_os_version(), 1); }, Windows::Version61);
}

TEST(Os, AppDataFolderIsGivenWholeOrNotAtAll) {
  RunInChildProcess([] {
    std::wstring buffer(10, L'-');
    _wputenv_s(L"APPDATA", L"C:\\a");
    // The result has nine characters and needs a tenth place for the terminator. With room for
    // nine, nothing is written.
    EXPECT_FALSE(zev_get_app_data_folder(buffer.data(), 9));
    EXPECT_EQ(buffer, L"----------");
    EXPECT_TRUE(zev_get_app_data_folder(buffer.data(), 10));
    EXPECT_STREQ(buffer.c_str(), L"C:\\a\\QOR\\");
    _wputenv_s(L"APPDATA", L"");
    EXPECT_FALSE(zev_get_app_data_folder(buffer.data(), 10));
  });
}

TEST(Os, CreatesDirectoryTrees) {
  const std::wstring root = std::filesystem::path(ScratchFolder()).make_preferred();
  EXPECT_TRUE(zev_create_directory_tree(root + LR"(\x\y\z)"));
  // A tree that already exists counts as success, with or without the closing backslash.
  EXPECT_TRUE(zev_create_directory_tree(root + LR"(\x\y\z\)"));
  EXPECT_TRUE(std::filesystem::is_directory(root + LR"(\x\y\z)"));

  // This form has two leading parts that cannot be created, as a network path has.
  EXPECT_TRUE(zev_create_directory_tree(LR"(\\?\)" + root + LR"(\long\form)"));
  EXPECT_TRUE(std::filesystem::is_directory(root + LR"(\long\form)"));

  // A file blocks the path both as its last part and as a parent.
  WriteText(root + LR"(\file)", "in the way");
  EXPECT_FALSE(zev_create_directory_tree(root + LR"(\file)"));
  EXPECT_FALSE(zev_create_directory_tree(root + LR"(\file\below)"));
}

}  // namespace
}  // namespace zev::test
