/*
 * Programs given as source text, files or binaries are turned into kernels, run, and judged by the
 * step they add, which tells which program really ran. How often the library compiled is measured
 * as a difference in BuildsFromSource(), so the first count has to be taken at the right moment.
 * Binaries are kept in memory and in a cache file on disk; tests that depend on what is in memory
 * run in a child process, which starts with none. Device names set in the emulator choose the
 * cache file.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "devices/opencl/compute_test.h"
#include "devices/opencl/programs_compute.h"
#include "support/child_process.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using ComputeKernel = ComputeTest;

// The file name is made of the version, the device name and the width of a pointer. A 64-bit
// process with "Emulated GPU" gets "Version 1.2 Emulated.Emulated GPU.x64.cache". It has to match
// the library's naming, or the cache tests would damage a file that nobody reads.
std::filesystem::path CachePath(const std::string& deviceName) {
  const std::string width = sizeof(void*) == 4 ? ".x86" : ".x64";
  return ScratchFolder() / "QOR" / "cl.cache" / ("Version 1.2 Emulated." + deviceName + width + ".cache");
}

// As an application would get one, past the registry.
Bytes BuildBinary(const Compute& compute, const std::string& source) {
  const CLFunctionTable& cl = compute.CL();
  const char* pSource = source.c_str();
  const auto program =
      Own(cl, cl.clCreateProgramWithSource(compute.device->GetNativeContext(), 1, &pSource, nullptr, nullptr));
  EXPECT_EQ(CL_SUCCESS, cl.clBuildProgram(program.get(), 0, nullptr, "", nullptr, nullptr));
  // OpenCL returns one size and fills one buffer per device of the program. A single size and a
  // single pointer are enough because the context has one device. The buffer has to be allocated
  // between the two queries, as the second writes through the pointer.
  size_t size = 0;
  EXPECT_EQ(CL_SUCCESS, GetInfo(cl.clGetProgramInfo, program.get(), CL_PROGRAM_BINARY_SIZES, &size));
  Bytes binary(size);
  uint8_t* pBinary = binary.data();
  EXPECT_EQ(CL_SUCCESS, GetInfo(cl.clGetProgramInfo, program.get(), CL_PROGRAM_BINARIES, &pBinary));
  return binary;
}

// Drops the record that follows each binary, as the cache files of earlier versions lack it.
void WithoutDigests(Bytes& file) {
  // A record is a tag byte, a size of four bytes and that many bytes of data, so a size of 10
  // makes a record of 15 bytes. The file has to be intact, with sizes that add up to its length.
  constexpr uint8_t kDigestTag = 0x64;
  constexpr size_t kHeaderSize = 5;
  Bytes kept;
  for (size_t at = 0; at + kHeaderSize <= file.size();) {
    uint32_t size = 0;
    // Copied out because the size follows a single byte and is therefore not aligned.
    std::memcpy(&size, &file[at + 1], sizeof(size));
    const auto record = file.begin() + at;
    at += kHeaderSize + size;
    if (*record != kDigestTag) kept.insert(kept.end(), record, file.begin() + at);
  }
  file = kept;
}

// Registering does not look into the bytes: text that is no binary is accepted as well, and the
// failure comes with GetKernel().
uint64_t RegisterBinary(const void* pBinary, size_t size) {
  uint64_t id = 0;
  EXPECT_EQ(ZEV_OK, ZEVProgramsCompute::Get().RegisterKernelBinary(&id, L"Adding", "Add", size, pBinary, nullptr));
  return id;
}

TEST_F(ComputeKernel, ASourceIsCompiledOnceForAllItsKernelsAndDevices) {
  const Compute first;
  const Compute second;
  // Counted after both devices exist, since setting up a device can build the kernel for zero
  // fills.
  const int builds = BuildsFromSource();
  const uint64_t add = RegisterSource(AddSource(11));
  EXPECT_EQ(11, first.StepOf(add));
  // The same text with another entry point is another kernel of the same program, and the second
  // device below does not compile it again either.
  EXPECT_EQ(11, first.StepOf(RegisterSource(AddSource(11), "AddStep")));
  EXPECT_EQ(11, second.StepOf(add));
  EXPECT_EQ(builds + 1, BuildsFromSource());

  // Counts all builds, including those from a binary: a kernel that the device already has needs
  // none.
  const int programs = emulator::CallCount("clBuildProgram");
  EXPECT_EQ(11, first.StepOf(add));
  EXPECT_EQ(programs, emulator::CallCount("clBuildProgram"));
  // The options are part of what identifies a program. With the same text, the define turns the
  // step of 11 into 12, so reusing the earlier program would show.
  EXPECT_EQ(12, first.StepOf(RegisterSource(AddSource(11), "Add", "-DSTEP=12")));
}

TEST_F(ComputeKernel, ADeviceThatRefusesAnothersBinaryBuildsItsOwn) {
  const uint64_t id = RegisterSource(AddSource(3));
  // The temporary device leaves a binary behind, which the second device is then made to refuse.
  // It has to fall back to the source and build exactly once.
  ASSERT_EQ(3, Compute().StepOf(id));
  const Compute second;
  const int builds = BuildsFromSource();
  emulator::FailCall("clCreateProgramWithBinary", CL_INVALID_BINARY);
  EXPECT_EQ(3, second.StepOf(id));
  EXPECT_EQ(builds + 1, BuildsFromSource());
}

TEST_F(ComputeKernel, AfterAnEditNoKernelOrDeviceKeepsTheOldProgram) {
  // The percent sign belongs to the file's name and has to be taken literally.
  const std::filesystem::path path = ScratchFolder() / "add%20.cl";
  WriteText(path, AddSource(3));
  // Two kernels of one file, on two devices, make four users of the program that all have to
  // notice the edit.
  const uint64_t kernels[] = {RegisterFile(path), RegisterFile(path, "AddStep")};
  const Compute devices[2] = {Compute(), Compute()};
  const auto expectEverywhere = [&](int step) {
    for (const Compute& compute : devices) {
      for (uint64_t kernel : kernels) EXPECT_EQ(step, compute.StepOf(kernel));
    }
  };

  expectEverywhere(3);
  // Taken while the first version is in use. The same number after the edit means that the new
  // programs replaced the old ones instead of joining them.
  const int programs = emulator::LiveObjectCount("cl_program");
  WriteText(path, AddSource(11));
  expectEverywhere(11);
  EXPECT_EQ(programs, emulator::LiveObjectCount("cl_program"));

  std::filesystem::remove(path);
  // StepOf() gives -1 when there is no kernel. A program built earlier must not go on serving a
  // file that is gone.
  expectEverywhere(-1);
  uint64_t buildID = 0;
  // The query itself succeeds, and the highest value stands for a file that cannot be read.
  EXPECT_EQ(ZEV_OK, ZEVProgramsCompute::Get().GetBuildID(kernels[0], &buildID, nullptr));
  EXPECT_EQ(UINT64_MAX, buildID);
  WriteText(path, AddSource(3));
  expectEverywhere(3);
}

TEST_F(ComputeKernel, ARelativeSourceFileIsAlsoFoundBesideTheProgram) {
  // The file lies beside the executable, and the current folder is moved elsewhere, so the
  // relative name cannot be found by way of the current folder.
  const std::filesystem::path path = ProgramPath().replace_filename("beside.cl");
  WriteText(path, AddSource(3));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ScratchFolder());
  EXPECT_EQ(3, Compute().StepOf(RegisterFile(L"beside.cl")));
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  std::filesystem::current_path(previous);
  std::filesystem::remove(path);
}

TEST_F(ComputeKernel, NewBinaryBytesAtAnOldAddressAreANewProgram) {
  const Compute compute;
  const Bytes binaries[] = {BuildBinary(compute, AddSource(3)), BuildBinary(compute, AddSource(11))};
  // Large enough for either binary, so both can be registered from the same address.
  Bytes place(std::max(binaries[0].size(), binaries[1].size()));
  const auto registerInPlace = [&](const Bytes& binary) {
    std::ranges::copy(binary, place.begin());
    return RegisterBinary(place.data(), binary.size());
  };
  // Both are registered before either is used. By the time the first is built, its bytes in this
  // buffer have been overwritten, so a step of 3 shows that the registry took its own copy, and 11
  // that it did not go by the address.
  const uint64_t first = registerInPlace(binaries[0]);
  const uint64_t second = registerInPlace(binaries[1]);
  EXPECT_EQ(3, compute.StepOf(first));
  EXPECT_EQ(11, compute.StepOf(second));
}

TEST_F(ComputeKernel, ArgumentsAndWorkSizesReachTheKernel) {
  const Compute compute;
  const uint64_t id = RegisterSource(R"(
      __attribute__((reqd_work_group_size(2, 1, 1))) kernel void Store(global uchar* out, long wide, float real) {
        out[get_global_id(0)] = (wide >> 32) + (int)real + get_local_id(0);
      })",
                                     "Store");
  ZEVKernelComputePtr kernel;
  ASSERT_EQ(ZEV_OK, compute.device->GetKernel(id, kernel.Receive()));
  EXPECT_STREQ(L"Adding", kernel->GetKernelName());

  std::array<size_t, 3> local = {};
  // The injected failure hits one call. The same query then succeeds, so a failed answer must not
  // be remembered.
  emulator::FailCall("clGetKernelWorkGroupInfo");
  EXPECT_EQ(ZEV_OPENCL_FAILED, kernel->GetCompileWorkgroupSize(local.data()));
  EXPECT_EQ(ZEV_OK, kernel->GetCompileWorkgroupSize(local.data()));
  EXPECT_EQ((std::array<size_t, 3>{2, 1, 1}), local);

  const ZEVBufferPtr buffer = compute.Buffer(Bytes(6));
  EXPECT_EQ(ZEV_OK, kernel->SetArgBuffer(0, buffer->GetNative()));
  // A null buffer is refused and the one set before stays in place, as the result below shows.
  EXPECT_EQ(ZEV_INVALID_ARG, kernel->SetArgBuffer(0, nullptr));
  // 20 in the upper half arrives as 20 only if all 64 bits are passed.
  EXPECT_EQ(ZEV_OK, kernel->SetArgInt64(1, int64_t{20} << 32));
  EXPECT_EQ(ZEV_OK, kernel->SetArgFloat(2, 3.5f));
  // The kernel has arguments 0 to 2, so index 3 has to fail.
  EXPECT_EQ(ZEV_OPENCL_FAILED, kernel->SetArgInt32(3, 0));
  const size_t offset = 1;
  const size_t global = 4;
  // Items 1 to 4 run in groups of two. Each writes 20 + 3, as 3.5 is cut to 3, plus its local
  // index of 0 or 1, which gives 23, 24, 23, 24. Bytes 0 and 5 stay 0 because the offset and the
  // global size leave them out.
  EXPECT_EQ(ZEV_OK, kernel->Enqueue(1, &offset, &global, local.data()));
  EXPECT_EQ((Bytes{0, 23, 24, 23, 24, 0}), compute.Read(buffer->GetNative(), 6));
}

TEST_F(ComputeKernel, FailuresAreExplainedAndLeaveNoProgram) {
  const Compute compute;
  // Taken after the device is ready, so that what the failures below leave behind is the whole
  // difference.
  const auto live = emulator::LiveObjects();
  const TraceCapture trace;
  ZEVKernelComputePtr kernel;
  EXPECT_EQ(ZEV_INVALID_ARG, compute.device->GetKernel(1'000'000, kernel.Receive()));
  // The source names something undeclared. The trace has to hold the error and the compiler's own
  // message, which is where the name comes from.
  EXPECT_EQ(ZEV_OPENCL_FAILED,
            compute.device->GetKernel(RegisterSource("kernel void Add() { nowhere = 1; }"), kernel.Receive()));
  EXPECT_TRUE(trace.Contains("OpenCL failed, error = -11:clBuildProgram() failed ("));
  EXPECT_TRUE(trace.Contains("nowhere"));
  EXPECT_EQ(ZEV_OPENCL_FAILED, compute.device->GetKernel(RegisterBinary("no binary at all", 16), kernel.Receive()));
  EXPECT_EQ(live, emulator::LiveObjects());
}

TEST_F(ComputeKernel, AFailedBuildSucceedsWhenAskedAgain) {
  const Compute compute;
  int attempt = 0;
  ForEachFailingCall([&] {
    // The number of trailing spaces grows with each round, so no round finds the text in memory or
    // in the cache file.
    const uint64_t id = RegisterSource(AddSource(3) + std::string(++attempt, ' '));  // a new program each time
    ZEVKernelComputePtr kernel;
    const ZEV_RESULT result = compute.device->GetKernel(id, kernel.Receive());
    emulator::StopFailing();
    EXPECT_EQ(result == ZEV_OK, kernel != nullptr);
    // Asks for the same id once failures have stopped: a build that failed must not be recorded as
    // final.
    EXPECT_EQ(3, compute.StepOf(id));
  });
}

TEST_F(ComputeKernel, ASecondProcessBuildsNothingFromSource) {
  const std::filesystem::path path = ScratchFolder() / "add.cl";
  // The first process compiles the zero fill, the registered source and the file; the second finds
  // all three on disk. It writes the file anew with the same text, so a later file time alone must
  // not cause a build.
  for (int expectedBuilds : {3, 0}) {  // the zero fill's kernel is the third
    RunInChildProcess([&] {
      WriteText(path, AddSource(11));
      const Compute compute;
      EXPECT_EQ(3, compute.StepOf(RegisterSource(AddSource(3))));
      EXPECT_EQ(11, compute.StepOf(RegisterFile(path)));
      EXPECT_EQ(expectedBuilds, BuildsFromSource());
    });
  }
}

TEST_F(ComputeKernel, ADamagedCacheStillGivesTheRightKernelAndHeals) {
  // The child starts without binaries in memory, so its first device writes the cache file that is
  // copied and damaged below.
  RunInChildProcess([] {
    const uint64_t id = RegisterSource(AddSource(3));
    ASSERT_EQ(3, Compute().StepOf(id));
    const Bytes good = ReadBytes(CachePath("Emulated GPU"));  // the zero fill's binary, then ours

    // Sizes start one byte after a tag. Nine bytes keep the first header and four of its eight
    // bytes of data; the next record starts at 13, with its size in bytes 14 to 17. Filling those
    // with 0xFF claims 4294967295 bytes, and halving byte 15 shortens the size by a multiple of
    // 256. The 1001 zeros read as 200 empty records and one byte left over.
    const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
        {"cut in the last binary", [](Bytes& file) { file.resize(file.size() - 100); }},
        {"cut in a key", [](Bytes& file) { file.resize(9); }},
        {"huge length", [](Bytes& file) { std::fill_n(&file[14], 4, 0xFF); }},
        {"short length", [](Bytes& file) { file[15] /= 2; }},
        {"changed byte", [](Bytes& file) { file[file.size() - 100] ^= 1; }},
        {"torn and appended to", [](Bytes& file) { file.erase(file.begin() + 100, file.begin() + 200); }},
        {"zeros", [](Bytes& file) { file.assign(1001, 0); }},
        {"from an older writer", WithoutDigests},  // which nothing vouches for
    };
    // Binaries in memory are kept by device name and memory type, so each of these devices has to go to the disk.
    for (const auto& [name, damage] : damages) {
      SCOPED_TRACE(name);
      Bytes file = good;
      damage(file);
      // Each damage gets a device name of its own, so the file has to lie under that name before
      // the device is made.
      WriteBytes(CachePath(name), file);
      emulator::SetOpenCLSettings({.deviceName = name});

      // Taken before the device exists, as its set-up may already have to rebuild the zero fill.
      const int before = BuildsFromSource();
      EXPECT_EQ(3, Compute(ZEV_MEMORY_OPENCL).StepOf(id));
      const int rebuilt = BuildsFromSource();
      EXPECT_GT(rebuilt, before);
      // The other memory type does not see the binaries that the first device holds in memory.
      // That it builds nothing shows that the rebuilt binaries reached the file and can be read
      // from it.
      EXPECT_EQ(3, Compute(ZEV_MEMORY_PYN_DX11).StepOf(id));
      EXPECT_EQ(rebuilt, BuildsFromSource());
    }
  });
}

// The other width's run-time may take a binary that this one cannot use, so neither width reads the other's file, nor
// the one that both shared while the name did not tell them apart.
TEST_F(ComputeKernel, BinariesCachedByTheOtherAddressWidthAreNeverLoaded) {
  RunInChildProcess([] {
    const uint64_t id = RegisterSource(AddSource(3));
    ASSERT_EQ(3, Compute().StepOf(id));
    const Bytes binaries = ReadBytes(CachePath("Emulated GPU"));

    const std::string name = "Shared GPU";
    const std::filesystem::path folder = CachePath(name).parent_path();
    const std::string prefix = "Version 1.2 Emulated." + name;
    const std::filesystem::path others[] = {folder / (prefix + ".cache"),
                                            folder / (prefix + (sizeof(void*) == 4 ? ".x64" : ".x86") + ".cache")};
    // The contents are good binaries of the same program, so the file name alone keeps them from
    // being used.
    for (const std::filesystem::path& other : others) WriteBytes(other, binaries);
    emulator::SetOpenCLSettings({.deviceName = name});

    const int before = BuildsFromSource();
    EXPECT_EQ(3, Compute().StepOf(id));
    EXPECT_GT(BuildsFromSource(), before);
    // The other files must not be written to either.
    for (const std::filesystem::path& other : others) EXPECT_EQ(binaries, ReadBytes(other));
  });
}

TEST_F(ComputeKernel, ANamelessDeviceCachesUnderItsAdaptersDescription) {
  RunInChildProcess([] {
    emulator::SetOpenCLSettings({.deviceName = ""});
    // Returns a device whose context has already been terminated. The adapter's description
    // therefore has to be known to the device itself by the time it needs a file name.
    const auto makeDevice = [] {
      const ZEVContextExPtr context = MakeContext();
      EXPECT_EQ(ZEV_OK, context->InitDX11(nullptr, ZEV_DX11_0));
      ZEVDeviceComputePtr device = Compute(ZEV_MEMORY_PYN_DX11, context).device;
      context->Terminate();
      return device;
    };
    const std::filesystem::path path = CachePath("Emulated Graphics Adapter");
    // The first device is dropped at once; it is made for the file that its set-up writes.
    // Removing the file proves that it was there and lets the last check see a new one.
    makeDevice();
    ASSERT_TRUE(std::filesystem::remove(path));

    // The second device finds the zero fill's binary in memory, so it first needs the file when its context is gone.
    ZEVKernelComputePtr kernel;
    EXPECT_EQ(ZEV_OK, makeDevice()->GetKernel(RegisterSource(AddSource(3)), kernel.Receive()));
    EXPECT_TRUE(std::filesystem::exists(path));
  });
}

}  // namespace
}  // namespace zev::test
