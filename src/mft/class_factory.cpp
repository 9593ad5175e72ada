#include "mft/class_factory.h"

#include <cwchar>
#include <iterator>
#include <string>

#include "mft/com_check.h"
#include "mft/mf_library.h"
#include "mft/trace_text.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ZEV MFT ClassFactory";

std::wstring ClassKey(const CLSID& clsid) {
  return std::wstring(L"Software\\Classes\\CLSID\\") + GuidToText(clsid).data();
}

HRESULT WriteRegistryValue(const wchar_t* pKey, const wchar_t* pName, DWORD type, const void* pData, size_t size) {
  const LSTATUS status = RegSetKeyValueW(HKEY_LOCAL_MACHINE, pKey, pName, type, pData, static_cast<DWORD>(size));
  return HRESULT_FROM_WIN32(status);
}

// Threads and samples go on running this module's code after their transform's last release, and a host cannot know
// for how long. DllCanUnloadNow says as much, but FreeLibrary does not ask.
void KeepModuleLoaded() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, kTraceScope, &module);
}

}  // namespace

HRESULT WriteRegistryString(const wchar_t* pKey, const wchar_t* pName, const wchar_t* pText) noexcept {
  return WriteRegistryValue(pKey, pName, REG_SZ, pText, (std::wcslen(pText) + 1) * sizeof(wchar_t));
}

HRESULT WriteRegistryDword(const wchar_t* pKey, const wchar_t* pName, DWORD value) noexcept {
  return WriteRegistryValue(pKey, pName, REG_DWORD, &value, sizeof(value));
}

ZEVMFTClassFactory::ZEVMFTClassFactory(const ZEVMFTDescriptor* pDescriptor) noexcept : m_pDescriptor(pDescriptor) {
  if (m_pModuleFactory == nullptr) {
    m_pModuleFactory = this;
  } else {
    ZEV_TRACE(ZEV_TRACE_ERROR, L"ERROR: Failed to initialize ZEV Component.\n");
  }
}

ZEVMFTClassFactory::~ZEVMFTClassFactory() {
  if (m_pModuleFactory == this) m_pModuleFactory = nullptr;
}

HRESULT ZEVMFTClassFactory::QueryInterface(REFIID riid, void** ppv) {
  return HandOutInterface(riid == __uuidof(IClassFactory) || riid == __uuidof(IUnknown) ? this : nullptr, ppv);
}

HRESULT ZEVMFTClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) try {
  if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;

  const ComPtr<ZEVAsyncMFT> pTransform = CreateTransform();
  if (pTransform == nullptr) return E_OUTOFMEMORY;
  if (!pTransform->IsInitialized()) return E_FAIL;
  KeepModuleLoaded();
  return pTransform->QueryInterface(riid, ppv);
} catch (...) {
  return HResultFromException();
}

HRESULT ZEVMFTClassFactory::LockServer(BOOL lock) {
  lock == TRUE ? Increment() : Decrement();
  return S_OK;
}

HRESULT ZEVMFTClassFactory::RegisterServer(HMODULE module) noexcept try {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, std::size(path));
  if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (length == std::size(path)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

  const ZEVMFTDescriptor::Registration& what = m_pDescriptor->GetRegistration();
  const std::wstring classKey = ClassKey(what.clsid);
  const std::wstring serverKey = classKey + L"\\InProcServer32";
  MFT_RETURN_IF_FAILED(WriteRegistryString(classKey.c_str(), nullptr, what.name));
  MFT_RETURN_IF_FAILED(WriteRegistryString(serverKey.c_str(), nullptr, path));
  MFT_RETURN_IF_FAILED(WriteRegistryString(serverKey.c_str(), L"ThreadingModel", L"Both"));

  // MFTRegister only reads what it asks to have writable.
  ComPtr<IMFAttributes> pAttributes;
  MFT_RETURN_IF_FAILED(m_pDescriptor->GetAttributes(&pAttributes));
  return MFPlatLibrary().MFTRegister(what.clsid, what.category, const_cast<wchar_t*>(what.name), what.flags,
                                     static_cast<UINT32>(what.inputTypes.size()),
                                     const_cast<MFT_REGISTER_TYPE_INFO*>(what.inputTypes.data()),
                                     static_cast<UINT32>(what.outputTypes.size()),
                                     const_cast<MFT_REGISTER_TYPE_INFO*>(what.outputTypes.data()), pAttributes.Get());
} catch (...) {
  return HResultFromException();
}

// What is gone already counts as removed.
HRESULT ZEVMFTClassFactory::UnregisterServer() noexcept try {
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKey(GetClassId()).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  const HRESULT hr = MFPlatLibrary().MFTUnregister(GetClassId());
  return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
} catch (...) {
  return HResultFromException();
}

}  // namespace zev
