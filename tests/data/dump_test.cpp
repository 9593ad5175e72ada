/*
 * Tests the dump component, which appends the data it is given to an input and an output file.
 * Names and path are set first, enabling then creates folder and file, and each dump call adds to
 * the file until it is disabled. The tests feed it buffers and surfaces from the host and the fake
 * devices and read the files back after the component is gone. The remaining cases cover the
 * per-session folder and a path that cannot be created.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

#include "data/dump_impl.h"
#include "data/fake_device.h"

namespace zev::test {
namespace {

// Supplies the reference counting and the interface query that ZEVDumpImpl needs before it can be
// created as an object of its own.
struct Component : ZEVInterfaceImpl<ZEVDumpImpl> {
  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<ZEVDump>(this, iid, ppInterface);
  }
};

class Dump : public FakeDeviceTest {
 protected:
  ZEVInterfacePtr_T<Component> m_pDump = ZEVMakeObject<Component>();
};

TEST_F(Dump, AppendsBuffersAndVisiblePixelsToFilesAtALiteralPath) {
  // The percent sign must reach the file system as it is, neither expanded as a format nor decoded
  // as an escape. The test creates neither of the two folders itself.
  const std::filesystem::path folder = ScratchFolder() / "100%41" / "dumps";
  // With an unknown format the given text becomes the extension, here mjpeg. The known format set
  // for the output below wins over its text and gives nv12.
  ASSERT_EQ(m_pDump->SetInputFileName(640, 480, ZEV_SURFACE_UNKNOWN, L"mjpeg"), ZEV_OK);
  ASSERT_EQ(m_pDump->SetDumpPath(folder.c_str()), ZEV_OK);
  ASSERT_EQ(m_pDump->SetOutputFileName(6, 4, ZEV_SURFACE_NV12, L"ignored"), ZEV_OK);

  Bytes bytes{1, 2, 3};
  ZEVBufferPtr pBuffer;
  ASSERT_EQ(m_pContext->CreateBufferFromHostNative(bytes.data(), bytes.size(), pBuffer.Receive(), nullptr), ZEV_OK);
  const ZEVSurfaceExPtr pSurface = Allocated(kA, ZEV_SURFACE_NV12, 16, 8);
  // The whole surface is filled before the crop is set, so pixels outside the crop would be
  // noticed if they reached the file.
  const Picture visible = FillSurface(pSurface, 1).Cut(4, 2, 6, 4);
  ASSERT_EQ(pSurface->SetCrop(4, 2, 6, 4), ZEV_OK);

  m_log.Take();
  EXPECT_EQ(m_pDump->DumpOutputData(pSurface), ZEV_OK);
  EXPECT_THAT(m_log.Take(), testing::IsEmpty()) << "a dump that is off must cost nothing";

  ASSERT_EQ(m_pDump->EnableInputDump(true), ZEV_OK);
  ASSERT_EQ(m_pDump->EnableOutputDump(true), ZEV_OK);
  EXPECT_EQ(m_pDump->DumpInputData(pBuffer), ZEV_OK);
  EXPECT_EQ(m_pDump->EnableInputDump(true), ZEV_OK);  // does not start the file again
  // The buffer now lives on kB, so the dump has to fetch its bytes through the host. The second
  // copy in the file comes from there.
  ASSERT_EQ(pBuffer->Convert(kB), ZEV_OK);
  EXPECT_EQ(m_pDump->DumpInputData(pBuffer), ZEV_OK);
  EXPECT_THAT(m_log.Take(), testing::Contains("B.ToHost"));
  EXPECT_EQ(m_pDump->DumpInputData(nullptr), ZEV_INVALID_POINTER);
  EXPECT_EQ(m_pDump->DumpOutputData(pSurface), ZEV_OK);
  EXPECT_EQ(m_pDump->EnableInputDump(false), ZEV_OK);
  // Disabled again, the call still succeeds but adds nothing, so the file holds the three bytes
  // twice and not three times.
  EXPECT_EQ(m_pDump->DumpInputData(pBuffer), ZEV_OK);

  // Releasing the component closes its files before they are read.
  m_pDump = nullptr;
  EXPECT_EQ(ReadBytes(folder / "input_640x480.mjpeg"), (Bytes{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(ReadBytes(folder / "output_6x4.nv12"), visible.Joined());
}

TEST_F(Dump, TheSessionFolderComesAndGoesWithItsFlag) {
  // Ends with a backslash, so the session name can be cut off by length and the plain path
  // compared as it is.
  const std::wstring folder = ScratchFolder().wstring() + L"\\";
  EXPECT_EQ(m_pDump->SetInputFileName(2, 2, static_cast<ZEV_SURFACE_FORMAT>(12), nullptr), ZEV_FAIL);
  ASSERT_EQ(m_pDump->SetInputFileName(2, 2, ZEV_SURFACE_UNKNOWN, nullptr), ZEV_OK);
  ASSERT_EQ(m_pDump->SetDumpPath(folder.c_str()), ZEV_OK);
  ASSERT_EQ(m_pDump->SetPerSessionDump(true), ZEV_OK);
  // The null path is refused after the session flag is set, and the path checked below still
  // starts with the earlier folder.
  EXPECT_EQ(m_pDump->SetDumpPath(nullptr), ZEV_INVALID_ARG);

  const std::wstring session = m_pDump->GetDumpPath();
  ASSERT_TRUE(session.starts_with(folder));
  // The session folder is a four-digit number beginning with 20, five groups of a dash and two
  // digits, and a closing backslash.
  EXPECT_TRUE(std::regex_match(session.substr(folder.size()), std::wregex(LR"(20\d\d(-\d\d){5}\\)")));
  ASSERT_EQ(m_pDump->EnableInputDump(true), ZEV_OK);
  // The file exists as soon as the dump is enabled, before any data arrives. Without a format or a
  // text its extension is bin.
  EXPECT_TRUE(std::filesystem::exists(session + L"input_2x2.bin"));

  ASSERT_EQ(m_pDump->SetPerSessionDump(false), ZEV_OK);
  EXPECT_EQ(m_pDump->GetDumpPath(), folder);
}

TEST_F(Dump, AFolderThatCannotBeMadeLeavesTheDumpOff) {
  // A plain file stands where a parent folder would be needed. SetDumpPath still accepts the path,
  // and the failure appears when the dump is enabled.
  WriteText(ScratchFolder() / "file", "in the way");
  ASSERT_EQ(m_pDump->SetDumpPath((ScratchFolder() / "file" / "dumps").c_str()), ZEV_OK);
  ASSERT_EQ(m_pDump->SetOutputFileName(2, 2, ZEV_SURFACE_NV12, nullptr), ZEV_OK);
  EXPECT_EQ(m_pDump->EnableOutputDump(true), ZEV_FAIL);
  EXPECT_FALSE(m_pDump->IsOutputDumpEnabled());
}

}  // namespace
}  // namespace zev::test
