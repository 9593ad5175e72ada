// Loads an OpenCL library at run time and binds its entry points, so that the module has no import of OpenCL. Takes no
// lock: a device loads and binds before it is shared.
#pragma once

#include <windows.h>

#include <string>

#include "zev/cl_function_table.h"
#include "zev/result.h"

namespace zev {

// A function that the library or the platform lacks is no failure: its entry stays null.
class CLWrapper {
 public:
  explicit CLWrapper(std::wstring libraryName);
  ~CLWrapper();
  CLWrapper(const CLWrapper&) = delete;
  CLWrapper& operator=(const CLWrapper&) = delete;

  ZEV_RESULT Init();
  ZEV_RESULT Release();

  // Extension functions belong to a platform, so they can be bound only once it is chosen.
  void LoadQorPynExt(cl_platform_id platform);
  void LoadQorThreadTraceExt(cl_platform_id platform);
  void LoadKhrGLSharingExt(cl_platform_id platform);
  void LoadKhrDX9MediaSharingExt(cl_platform_id platform);
  void LoadKhrD3D11SharingExt(cl_platform_id platform);

  const CLFunctionTable& Functions() const { return m_functions; }

 private:
  void LoadCoreFunctions();

  const std::wstring m_libraryName;
  HMODULE m_module = nullptr;
  CLFunctionTable m_functions;
};

}  // namespace zev
