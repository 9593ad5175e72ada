#include "emulator/opencl/runtime.h"

#include <filesystem>

namespace zev::emulator {
namespace {

std::filesystem::path BesideProgram(const wchar_t* name) {
  wchar_t program[4096] = {};
  GetModuleFileNameW(nullptr, program, std::size(program));
  return std::filesystem::path(program).replace_filename(name);
}

template <typename Function>
void Bind(CLEntryPoint<Function>& entry, HMODULE module, const char* name) {
  entry.address = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

CLFunctionTable LoadRuntime() {
  // Two modules are about to be called opencl.dll. For that bare name Wine's loader answers the one that it touched
  // last, or else the one loaded first; so the stand-in is loaded for good before the other, and touched after it.
  const std::filesystem::path standIn = BesideProgram(L"opencl.dll");
  LoadLibraryW(standIn.c_str());

  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  CLFunctionTable table;
  if (HMODULE module = LoadLibraryW((std::filesystem::path(system) / L"opencl.dll").c_str())) {
#define BIND(name) Bind(table.name, module, #name);
    ZEV_CL_CORE_FUNCTIONS(BIND)
#undef BIND
  }
  GetModuleHandleW(standIn.c_str());
  return table;
}

cl_device_id FindDevice() {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  if (Runtime().clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS) return nullptr;
  Runtime().clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  return device;
}

}  // namespace

const CLFunctionTable& Runtime() {
  static const CLFunctionTable kTable = LoadRuntime();
  return kTable;
}

cl_device_id RuntimeDevice() {
  static const cl_device_id kDevice = FindDevice();
  return kDevice;
}

cl_int EnterCL(std::string_view call, Arguments arguments) {
  constexpr HRESULT kLowestStatus = -9999;
  const HRESULT result = Enter(call, arguments);
  return result >= kLowestStatus ? result : CL_OUT_OF_RESOURCES;
}

}  // namespace zev::emulator
