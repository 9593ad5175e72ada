/*
 * Supplies a built cl_program for a device by the cheapest way that works. GetProgram first
 * rereads a source file, then keeps the caller's program if it is current, else builds from a
 * binary held in m_binaries, and at last turns to LoadProgram, which tries the device's cache
 * before it compiles. The content key ties these steps together: it names the cache entry, and for
 * a source file it is also the build id by which a stale program is recognised.
 */
#include "devices/opencl/program.h"

#include <algorithm>
#include <limits>

#include "base/file_path_parser.h"
#include "base/os.h"
#include "devices/opencl/cache.h"
#include "devices/opencl/fnv1a64.h"
#include "zev/data_stream.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVKernelComputeImpl";

ZEV_RESULT OpenForReading(const std::wstring& path, ZEVDataStreamPtr& pStream) {
  return ZEVOpenFileStream(path.c_str(), ZEV_STREAM_OPEN_READ, ZEV_STREAM_SHARE_READ, pStream.Receive());
}

ZEV_RESULT ReadWhole(ZEVDataStream* pStream, std::vector<uint8_t>& content) {
  int64_t size = 0;
  if (const ZEV_RESULT result = pStream->GetSize(&size); result != ZEV_OK) return result;
  // The size is bounded before the resize, so a huge file is answered with an error instead of an
  // attempt to allocate it.
  if (size > std::numeric_limits<int32_t>::max()) return ZEV_OUT_OF_MEMORY;
  content.resize(static_cast<size_t>(size));
  size_t done = 0;
  if (const ZEV_RESULT result = pStream->Read(content.data(), content.size(), &done); result != ZEV_OK) return result;
  // A short read counts as a failure, since a file cut off in the middle could still compile.
  return done == content.size() ? ZEV_OK : ZEV_FAIL;
}

// A file that is not found as named is looked for beside the executable.
ZEV_RESULT LoadFileIntoMemory(const std::wstring& path, std::vector<uint8_t>& content) {
  ZEVDataStreamPtr pStream;
  if (OpenForReading(path, pStream) != ZEV_OK) {
    const ZEV_RESULT result = OpenForReading(ZEVFilePathParser(zev_get_exe_path()).GetDirectory() + path, pStream);
    ZEV_CHECK_RESULT(result, L"LoadFileIntoMemory(%s) ZEVOpenDataStream() failed with error%d", path.c_str(), result);
  }
  const ZEV_RESULT result = ReadWhole(pStream.Get(), content);
  ZEV_CHECK_RESULT(result, L"LoadFileIntoMemory(%s) Read() failed with error%d", path.c_str(), result);
  return ZEV_OK;
}

// Makes and builds programs of one origin for one device.
class Builder {
 public:
  // Borrows all it is given: the context and device are not retained and the origin is held by
  // reference, so a Builder must not outlive them.
  Builder(ZEVDeviceCompute* pDevice, const ProgramOrigin& origin)
      : m_cl(*pDevice->GetCLFunctionTable()),
        m_context(pDevice->GetNativeContext()),
        m_device(pDevice->GetNativeDevice()),
        m_origin(origin) {}

  ZEV_RESULT FromBinary(std::span<const uint8_t> binary, CLOwned<cl_program>& program) const {
    const uint8_t* pBytes = binary.data();
    const size_t size = binary.size();
    cl_int status = CL_SUCCESS;
    // OpenCL takes arrays with an entry for each device. With one device, the addresses of a
    // single size and a single pointer will do.
    program = Own(m_cl, m_cl.clCreateProgramWithBinary(m_context, 1, &m_device, &size, &pBytes, nullptr, &status));
    ZEV_CHECK_OPENCL(status, L"BinaryProgram::Compile() clCreateProgramWithBinary() failed (%d)", status);

    status = Build(program.get());
    // Building from an intermediate binary compiles code, so the driver may have a log that tells
    // what went wrong. For other origins the status alone is reported.
    if (m_origin.kind == ProgramOrigin::Kind::IRBinary) {
      std::string log;
      if (status == CL_BUILD_PROGRAM_FAILURE) ReadLog(program.get(), log);
      ZEV_CHECK_OPENCL(status, L"clBuildProgram() failed (%d); Error:%hs", status, log.c_str());
    }
    ZEV_CHECK_OPENCL(status, L"clBuildProgram() failed (%d)", status);
    return ZEV_OK;
  }

  ZEV_RESULT FromSource(std::span<const uint8_t> source, CLOwned<cl_program>& program) const {
    // A length of 0 makes the driver look for a terminator.
    const char* pText = source.empty() ? "" : reinterpret_cast<const char*>(source.data());
    // The length is passed along because file content has no terminator.
    const size_t length = source.size();
    cl_int status = CL_SUCCESS;
    program = Own(m_cl, m_cl.clCreateProgramWithSource(m_context, 1, &pText, &length, &status));
    ZEV_CHECK_OPENCL(status, L"clCreateProgramWithSource() failed (%d)", status);

    status = Build(program.get());
    if (status == CL_BUILD_PROGRAM_FAILURE) {
      std::string log;
      const cl_int logStatus = ReadLog(program.get(), log);
      ZEV_CHECK_OPENCL(logStatus, L"clGetProgramBuildInfo() failed (%d)", logStatus);
      // The status is known to be a failure here, so this check returns, with the compiler's log
      // in the message.
      ZEV_CHECK_OPENCL(status, L"clBuildProgram() failed (%hs)", log.c_str());
    }
    ZEV_CHECK_OPENCL(status, L"clBuildProgram() failed (%d)", status);
    return ZEV_OK;
  }

  // The context has one device, so a program has one binary.
  ZEV_RESULT ReadBinary(cl_program program, std::vector<uint8_t>& binary) const {
    size_t size = 0;
    cl_int status = GetInfo(m_cl.clGetProgramInfo, program, CL_PROGRAM_BINARY_SIZES, &size);
    ZEV_CHECK_OPENCL(status, L"clGetProgramInfo(CL_PROGRAM_BINARY_SIZES) failed (%d)", status);
    binary.resize(size);
    // CL_PROGRAM_BINARIES fills an array of pointers supplied by the caller, here just one. The
    // driver writes through it, so the vector must have its full size before.
    uint8_t* pBytes = binary.data();
    status = GetInfo(m_cl.clGetProgramInfo, program, CL_PROGRAM_BINARIES, &pBytes);
    ZEV_CHECK_OPENCL(status, L"clGetProgramInfo(CL_PROGRAM_BINARIES) failed (%d)", status);
    return ZEV_OK;
  }

 private:
  cl_int Build(cl_program program) const {
    return m_cl.clBuildProgram(program, 1, &m_device, m_origin.options.c_str(), nullptr, nullptr);
  }

  // Asks for the length first, then for the text. The length counts the terminator, so `log` ends
  // with a null character, which does no harm where it is printed as a C string.
  cl_int ReadLog(cl_program program, std::string& log) const {
    size_t size = 0;
    const cl_int status = m_cl.clGetProgramBuildInfo(program, m_device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    if (status != CL_SUCCESS) return status;
    log.resize(size);
    return m_cl.clGetProgramBuildInfo(program, m_device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
  }

  const CLFunctionTable& m_cl;
  cl_context m_context;
  cl_device_id m_device;
  const ProgramOrigin& m_origin;
};

}  // namespace

// The options are part of the key because the same text built with other options is another
// program.
uint64_t GetContentKey(std::span<const uint8_t> content, const std::string& options) {
  return Fnv1a64().Add(content).Add(options).Value();
}

ZEV_RESULT ZEVCProgram::GetProgram(cl_program* pProgram, uint64_t* pBuildID, ZEVDeviceCompute* pDevice) {
  // Comes first because it may empty m_binaries and change m_buildID, which the steps below
  // compare. A read error is only carried along here and is reported by LoadProgram.
  const ZEV_RESULT readResult = Refresh();

  char deviceName[257] = {};
  // The driver gets 256 of the 257 bytes, so the last one stays 0 whatever it writes.
  ZEV_CHECK_OPENCL(pDevice->GetCLFunctionTable()->clGetDeviceInfo(pDevice->GetNativeDevice(), CL_DEVICE_NAME,
                                                                  sizeof(deviceName) - 1, deviceName, nullptr),
                   L"clGetDeviceInfo(device_id, CL_DEVICE_NAME...) failed");
  const auto known = std::ranges::find_if(m_binaries, [&](const ZEVCProgramBinaryEntry& entry) {
    return entry.deviceName == deviceName && entry.memoryType == pDevice->GetType();
  });

  const bool isKnown = known != m_binaries.end();
  // The build id matters: another kernel or device may already have rebuilt an edited file.
  if (isKnown && *pProgram && *pBuildID == m_buildID) return ZEV_OK;

  CLOwned<cl_program> program;
  // `known` may be the end iterator, so isKnown has to be tested first. A binary that no longer
  // builds is not an error: its entry is erased and the program is loaded anew.
  if (!isKnown || Builder(pDevice, m_origin).FromBinary(known->binary, program) != ZEV_OK) {
    if (isKnown) m_binaries.erase(known);  // two unlike GPUs may go by one name, or by none
    std::vector<uint8_t> binary;
    ZEV_CHECK_RESULT(LoadProgram(readResult, pDevice, program, binary), L"LoadProgram() - failed");
    // The driver may have no binary to give. Such a program is not remembered, and the next caller
    // without a current one loads it again.
    if (!binary.empty()) m_binaries.push_back({deviceName, pDevice->GetType(), std::move(binary)});
  }
  *pProgram = program.release();
  *pBuildID = m_buildID;
  return ZEV_OK;
}

// The content is kept and built as it was read here, so that an edit in between cannot be filed under the old key.
ZEV_RESULT ZEVCProgram::Refresh() {
  // Other origins carry their content with them, so there is nothing to read again.
  if (m_origin.kind != ProgramOrigin::Kind::SourceFile) return ZEV_OK;
  const ZEV_RESULT result = LoadFileIntoMemory(m_origin.path, m_fileContent);
  // An unreadable file gets an id of its own, so its return counts as a change, just as its loss
  // did.
  const uint64_t buildID = result == ZEV_OK ? GetContentKey(m_fileContent, m_origin.options) : kUnreadable;
  // The binaries were built from the former content. Keeping them would hand out old code under
  // the new id.
  if (buildID != m_buildID) m_binaries.clear();
  m_buildID = buildID;
  return result;
}

ZEV_RESULT ZEVCProgram::LoadProgram(ZEV_RESULT readResult, ZEVDeviceCompute* pDevice, CLOwned<cl_program>& program,
                                    std::vector<uint8_t>& binary) const {
  ZEV_CHECK_RESULT(readResult, L"BinaryProgram::Compile() LoadFileIntoMemory(%s) failed with error%d",
                   m_origin.path.c_str(), readResult);
  const auto& content = m_origin.kind == ProgramOrigin::Kind::SourceFile ? m_fileContent : m_origin.content;
  const uint64_t key = GetContentKey(content, m_origin.options);
  const Builder builder(pDevice, m_origin);

  ZEVCacheStream* pCache = pDevice->GetProgramCache();
  // A miss shows as an empty `binary`, and a cached binary that fails to build leads on to the
  // full build below, so neither is an error.
  if (pCache) pCache->Read(key, binary);
  if (!binary.empty() && builder.FromBinary(binary, program) == ZEV_OK) return ZEV_OK;

  ZEV_RESULT result = m_origin.kind == ProgramOrigin::Kind::IRBinary ? builder.FromBinary(content, program)
                                                                     : builder.FromSource(content, program);
  // Overwrites whatever the cache had put into `binary`. If the build failed, the refused bytes
  // are still there, so the caller may use `binary` only after ZEV_OK.
  if (result == ZEV_OK) result = builder.ReadBinary(program.get(), binary);
  if (result == ZEV_OK && pCache && !binary.empty()) {
    // Whatever the file holds under the key failed: damaged, from an older writer, or refused by a driver that kept
    // its version text.
    pCache->Discard(key);
    // The outcome is not looked at: the program is ready, and without the entry it is only
    // compiled again another time.
    pCache->Write(key, binary.data(), static_cast<uint32_t>(binary.size()));
  }
  return result;
}

}  // namespace zev
