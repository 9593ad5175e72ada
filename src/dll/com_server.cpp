// The module as an in-process COM server: its global objects and the entry points that COM and regsvr32 call.
#include <windows.h>
#include <olectl.h>

#include "base/process_wide.h"
#include "mft/mjpeg/mjpeg_server.h"
#include "mft/trace_config.h"

namespace zev {
namespace {

// Built under the loader lock, so nothing here starts a thread or reads a setting.
struct Server {
  ZEVMjpegDecoderMFTDescriptor descriptor;
  MJpegClassFactory factory{&descriptor};
  ZEVMFTTraceConfig traceConfig{&descriptor};
};

ProcessWide<Server> g_server;
HMODULE g_module = nullptr;

}  // namespace
}  // namespace zev

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    zev::g_module = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  const auto pFactory = zev::ZEVMFTClassFactory::OfModule();
  if (pFactory == nullptr) return E_UNEXPECTED;
  return clsid == pFactory->GetClassId() ? pFactory->QueryInterface(riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

// The factory is one of the live objects, so the answer is "no" for as long as the module is loaded.
STDAPI DllCanUnloadNow() { return zev::GlobalRefCount::LiveObjects() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  const auto pFactory = zev::ZEVMFTClassFactory::OfModule();
  return pFactory != nullptr ? pFactory->RegisterServer(zev::g_module) : E_UNEXPECTED;
}

STDAPI DllUnregisterServer() {
  const auto pFactory = zev::ZEVMFTClassFactory::OfModule();
  return pFactory != nullptr ? pFactory->UnregisterServer() : E_UNEXPECTED;
}
