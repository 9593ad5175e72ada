#include "devices/opencl/programs_compute.h"

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>

#include "base/process_wide.h"
#include "base/sync.h"
#include "devices/opencl/program.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEVKernelComputeImpl";

class ZEVProgramsComputeImpl final : public ZEVProgramsCompute {
 public:
  ZEV_RESULT ZEV_CALL RegisterKernelSourceFile(uint64_t* pKernelID, const wchar_t* displayName,
                                               const char* functionName, const wchar_t* filepath,
                                               const char* options) override try {
    ZEV_CHECK(filepath != nullptr, ZEV_INVALID_ARG, L"RegisterKernelSourceFile() invalid param: filepath==NULL");
    ProgramOrigin origin;
    origin.kind = ProgramOrigin::Kind::SourceFile;
    origin.path = filepath;
    return Register(pKernelID, displayName, functionName, std::move(origin), options);
  } catch (...) {
    return ZEVResultFromException();
  }

  ZEV_RESULT ZEV_CALL RegisterKernelSource(uint64_t* pKernelID, const wchar_t* displayName, const char* functionName,
                                           uint32_t size, const void* data, const char* options) override {
    return RegisterBytes(ProgramOrigin::Kind::Source, pKernelID, displayName, functionName, size, data, options);
  }

  ZEV_RESULT ZEV_CALL RegisterKernelBinary(uint64_t* pKernelID, const wchar_t* displayName, const char* functionName,
                                           uint32_t size, const void* data, const char* options) override {
    return RegisterBytes(ProgramOrigin::Kind::IRBinary, pKernelID, displayName, functionName, size, data, options);
  }

  ZEV_RESULT ZEV_CALL GetBuildID(uint64_t kernelID, uint64_t* pBuildID, void*) override {
    ZEV_CHECK_POINTER(pBuildID);
    ZEVLock lock(&m_lock);
    const Kernel* pKernel = Find(kernelID);
    if (!pKernel) return ZEV_INVALID_ARG;
    *pBuildID = pKernel->pProgram->GetBuildID();
    return ZEV_OK;
  }

  ZEV_RESULT ZEV_CALL GetProgram(uint64_t kernelID, void** ppProgram, uint64_t* pBuildID,
                                 ZEVDeviceCompute* pDevice) override try {
    ZEV_CHECK(ppProgram && pBuildID && pDevice, ZEV_INVALID_POINTER);
    ZEV_CHECK(pDevice->GetCLFunctionTable() != nullptr, ZEV_NOT_INITIALIZED);
    ZEVLock lock(&m_lock);
    const Kernel* pKernel = Find(kernelID);
    if (!pKernel) return ZEV_INVALID_ARG;
    auto program = static_cast<cl_program>(*ppProgram);
    ZEV_CHECK_RESULT(pKernel->pProgram->GetProgram(&program, pBuildID, pDevice), L"GetKernel.CreateProgram failed");
    *ppProgram = program;
    return ZEV_OK;
  } catch (...) {
    return ZEVResultFromException();
  }

  const char* ZEV_CALL GetKernelFunctionName(uint64_t kernelID) override {
    ZEVLock lock(&m_lock);
    const Kernel* pKernel = Find(kernelID);
    return pKernel ? pKernel->functionName.c_str() : nullptr;
  }

  const wchar_t* ZEV_CALL GetKernelName(uint64_t kernelID) override {
    ZEVLock lock(&m_lock);
    const Kernel* pKernel = Find(kernelID);
    return pKernel ? pKernel->displayName : nullptr;
  }

 private:
  struct Kernel {
    ZEVCProgram* pProgram;
    std::string functionName;
    const wchar_t* displayName;
  };

  const Kernel* Find(uint64_t kernelID) const {
    const auto found = m_kernels.find(kernelID);
    return found != m_kernels.end() ? &found->second : nullptr;
  }

  ZEV_RESULT RegisterBytes(ProgramOrigin::Kind kind, uint64_t* pKernelID, const wchar_t* displayName,
                           const char* functionName, uint32_t size, const void* data, const char* options) try {
    ZEV_CHECK(data != nullptr, ZEV_INVALID_ARG, L"RegisterKernelBinary() invalid param: data==NULL");
    ProgramOrigin origin;
    origin.kind = kind;
    origin.content.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (kind == ProgramOrigin::Kind::IRBinary) origin.pAddress = data;
    return Register(pKernelID, displayName, functionName, std::move(origin), options);
  } catch (...) {
    return ZEVResultFromException();
  }

  ZEV_RESULT Register(uint64_t* pKernelID, const wchar_t* displayName, const char* functionName, ProgramOrigin origin,
                      const char* options) {
    ZEV_CHECK(pKernelID && displayName && functionName, ZEV_INVALID_ARG);
    if (options) origin.options = options;

    ZEVLock lock(&m_lock);
    auto program = std::ranges::find(m_programs, origin, &ZEVCProgram::Origin);
    if (program == m_programs.end()) program = m_programs.emplace(program, std::move(origin));

    const auto known = std::ranges::find_if(m_kernels, [&](const auto& entry) {
      return entry.second.pProgram == &*program && entry.second.functionName == functionName;
    });
    const wchar_t* keptName = m_displayNames.emplace(displayName).first->c_str();
    if (known != m_kernels.end()) {
      known->second.displayName = keptName;
      *pKernelID = known->first;
    } else {
      *pKernelID = m_kernels.emplace(m_kernels.size(), Kernel{&*program, functionName, keptName}).first->first;
    }
    return ZEV_OK;
  }

  ZEVCriticalSection m_lock;
  std::list<ZEVCProgram> m_programs;
  std::map<uint64_t, Kernel> m_kernels;   // ids count from 0
  std::set<std::wstring> m_displayNames;  // replaced ones too: a caller may still point at them
};

[[gnu::init_priority(kServicePriority)]] ProcessWide<ZEVProgramsComputeImpl> g_programs;

}  // namespace

ZEVProgramsCompute& ZEVProgramsCompute::Get() { return *g_programs.Get(); }

}  // namespace zev
