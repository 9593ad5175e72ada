// One registered compute program, and the way from it to a cl_program for a device. Takes no lock: the registry calls
// it under its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/opencl/cl_support.h"
#include "zev/device_compute.h"

namespace zev {

// Two registrations name the same program when their origins are equal.
struct ProgramOrigin {
  enum class Kind { Source, SourceFile, IRBinary };

  Kind kind = Kind::Source;
  std::string options;
  std::wstring path;               // of a source file
  const void* pAddress = nullptr;  // from which a binary was registered; only compared
  std::vector<uint8_t> content;    // of a source text or a binary

  bool operator==(const ProgramOrigin&) const = default;
};

// 64-bit FNV-1a over the content and then the options: a program's key in the cache on disk.
uint64_t GetContentKey(std::span<const uint8_t> content, const std::string& options);

class ZEVCProgram {
 public:
  static constexpr uint64_t kUnreadable = ~uint64_t{0};

  explicit ZEVCProgram(ProgramOrigin origin) : m_origin(std::move(origin)) {}

  const ProgramOrigin& Origin() const { return m_origin; }

  // For a source file, the key of its content when it was last read, or kUnreadable. Otherwise 0.
  uint64_t GetBuildID() const { return m_buildID; }

  // See ZEVProgramsCompute::GetProgram.
  ZEV_RESULT GetProgram(cl_program* pProgram, uint64_t* pBuildID, ZEVDeviceCompute* pDevice);

 private:
  // Devices of one name and memory type can all use the binary that the first of them built.
  struct ZEVCProgramBinaryEntry {
    std::string deviceName;
    ZEV_MEMORY_TYPE memoryType;
    std::vector<uint8_t> binary;
  };

  ZEV_RESULT Refresh();
  ZEV_RESULT LoadProgram(ZEV_RESULT readResult, ZEVDeviceCompute* pDevice, CLOwned<cl_program>& program,
                         std::vector<uint8_t>& binary) const;

  const ProgramOrigin m_origin;
  uint64_t m_buildID = 0;
  std::vector<uint8_t> m_fileContent;  // what the build id was computed from
  std::vector<ZEVCProgramBinaryEntry> m_binaries;
};

}  // namespace zev
