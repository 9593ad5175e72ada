#include "devices/opencl/cl_wrapper.h"

#include <utility>

#include "base/check.h"
#include "base/os.h"

namespace zev {
namespace {

// Failures are traced under the file's name, progress under the class's.
constexpr const wchar_t* kTraceScope = nullptr;

void TraceProgress(int32_t line, const wchar_t* format, const void* pName) {
  ZEVTrace(L"" __FILE__, line, ZEV_TRACE_TRACE, L"CLWrapper", 1, format, pName);
}

template <typename Function>
void Bind(CLEntryPoint<Function>& entry, const char* name, void* pAddress) {
  entry.address = reinterpret_cast<Function>(pAddress);
  if (!entry) TraceProgress(__LINE__, L"Load function %hs failed", name);
}

}  // namespace

#define BIND_EXPORT(name, ...) Bind(m_functions.name, #name, zev_get_proc_address(m_module, #name));
#define BIND_EXTENSION(name, ...) \
  Bind(m_functions.name, #name, m_functions.clGetExtensionFunctionAddressForPlatform(platform, #name));

CLWrapper::CLWrapper(std::wstring libraryName) : m_libraryName(std::move(libraryName)) {}

CLWrapper::~CLWrapper() { Release(); }

ZEV_RESULT CLWrapper::Init() {
  Release();
  m_module = zev_load_library(m_libraryName.c_str());
  ZEV_CHECK(m_module != nullptr, ZEV_FAIL, L"Init::Load Library %s failed", m_libraryName.c_str());
  TraceProgress(__LINE__, L"Init:: LoadLibrary %s successed", m_libraryName.c_str());
  LoadCoreFunctions();
  return ZEV_OK;
}

ZEV_RESULT CLWrapper::Release() {
  if (m_module) {
    ZEV_CHECK_RESULT(zev_free_library(m_module) ? ZEV_OK : ZEV_FAIL, L"Release:: FreeLibrary %s failed",
                     m_libraryName.c_str());
  }
  m_module = nullptr;
  m_functions = {};
  TraceProgress(__LINE__, L"Release:: FreeLibrary %s successed", m_libraryName.c_str());
  return ZEV_OK;
}

// clang-format off
void CLWrapper::LoadCoreFunctions() {
  ZEV_CL_CORE_FUNCTIONS(BIND_EXPORT)
  ZEV_CL_OTHER_EXPORTS(BIND_EXPORT)
}

void CLWrapper::LoadQorPynExt(cl_platform_id platform) { ZEV_CL_IMAGE_FUNCTIONS(BIND_EXTENSION) }

void CLWrapper::LoadQorThreadTraceExt(cl_platform_id platform) { ZEV_CL_THREAD_TRACE_FUNCTIONS(BIND_EXTENSION) }

void CLWrapper::LoadKhrGLSharingExt(cl_platform_id platform) { ZEV_CL_GL_SHARING_FUNCTIONS(BIND_EXTENSION) }

void CLWrapper::LoadKhrDX9MediaSharingExt(cl_platform_id platform) { ZEV_CL_DX9_SHARING_FUNCTIONS(BIND_EXTENSION) }

void CLWrapper::LoadKhrD3D11SharingExt(cl_platform_id platform) { ZEV_CL_D3D11_SHARING_FUNCTIONS(BIND_EXTENSION) }
// clang-format on

}  // namespace zev
