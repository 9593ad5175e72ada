// The DLL as a COM server: its class factory and its entries in the registry.
#include <filesystem>

#include "base/library.h"
#include "mft/transform_test.h"
#include "settings.h"
#include "support/child_process.h"
#include "support/files.h"

namespace zev::test {
namespace {

HRESULT CallExport(const Library& module, const char* name) { return module.GetProc<HRESULT WINAPI()>(name)(); }

std::wstring ServerValue(const wchar_t* name) {
  wchar_t clsid[40];
  StringFromGUID2(kTransformClassId, clsid, std::size(clsid));
  const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InProcServer32";
  wchar_t text[MAX_PATH] = {};
  DWORD size = sizeof(text);
  RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size);
  return text;
}

std::vector<ComPtr<IMFActivate>> HardwareDecodersTo(const GUID& subtype) {
  MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_MJPG};
  MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, subtype};
  IMFActivate** found = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_HARDWARE, &input, &output, &found, &count), S_OK);
  std::vector<ComPtr<IMFActivate>> decoders(count);
  for (UINT32 i = 0; i < count; ++i) decoders[i].Attach(found[i]);
  CoTaskMemFree(found);
  return decoders;
}

class Server : public TransformTest {
 protected:
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
    return module.GetProc<decltype(DllGetClassObject)>("DllGetClassObject")(clsid, iid, object);
  }

  template <typename T>
  const T* At(DWORD address) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module.Get()) + address);
  }

  template <typename T>
  const T* Directory(int index) const {
    const auto* headers = At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew);
    return At<T>(headers->OptionalHeader.DataDirectory[index].VirtualAddress);
  }

  const Library module{kModuleFileName};
};

TEST_F(Server, ExportsOnlyItsEntryPointsAndImportsOnlyWhatWindowsHas) {
  const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
  std::vector<std::string> names;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(At<char>(At<DWORD>(exports->AddressOfNames)[i]));
  EXPECT_THAT(names, testing::ElementsAre("DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                          "DllUnregisterServer", "ZEVCreateComponentInt", "ZEVCreateComponentVSP"));

  for (auto* import = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT); import->Name != 0; ++import) {
    std::string name = At<char>(import->Name);
    CharLowerA(name.data());
    EXPECT_THAT(name, testing::AnyOfArray<std::string>({"advapi32.dll", "d3d11.dll", "d3d9.dll", "dxgi.dll",
                                                        "dxva2.dll", "kernel32.dll", "mf.dll", "msvcrt.dll",
                                                        "ntdll.dll", "ole32.dll", "user32.dll", "winmm.dll"}));
  }
}

TEST_F(Server, MediaFoundationFindsItUntilItIsUnregistered) {
  EXPECT_EQ(ServerValue(nullptr), ProgramPath().replace_filename(kModuleFileName).native());
  EXPECT_EQ(ServerValue(L"ThreadingModel"), L"Both");
  EXPECT_EQ(HardwareDecodersTo(MFVideoFormat_YUY2).size(), 1u);
  EXPECT_THAT(HardwareDecodersTo(MFVideoFormat_RGB32), IsEmpty());
  const auto decoders = HardwareDecodersTo(MFVideoFormat_NV12);
  ASSERT_EQ(decoders.size(), 1u);
  ComPtr<IMFTransform> transform;
  EXPECT_EQ(decoders[0]->ActivateObject(IID_PPV_ARGS(&transform)), S_OK);

  EXPECT_EQ(CallExport(module, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(CallExport(module, "DllUnregisterServer"), S_OK);
  EXPECT_EQ(ServerValue(nullptr), L"");
  EXPECT_THAT(HardwareDecodersTo(MFVideoFormat_NV12), IsEmpty());
  DWORD enabled = 0;
  DWORD size = sizeof(enabled);
  RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows Media Foundation\\HardwareMFT", L"EnableDecoders",
               RRF_RT_REG_DWORD, nullptr, &enabled, &size);
  EXPECT_EQ(enabled, 1u);

  const int devices = emulator::CallCount("D3D11CreateDevice");
  EXPECT_EQ(CallExport(module, "DllRegisterServer"), S_OK);
  EXPECT_EQ(emulator::CallCount("D3D11CreateDevice"), devices);
}

// Windows finds a hardware transform, and its merit, by these; Wine's activation objects do not carry them.
TEST_F(Server, TheRegistrationTellsOfAnAsynchronousHardwareDecoderWithItsMerit) {
  // Nothing of an earlier registration may stay.
  ASSERT_EQ(CallExport(module, "DllUnregisterServer"), S_OK);
  ASSERT_EQ(CallExport(module, "DllRegisterServer"), S_OK);
  wchar_t* name = nullptr;
  MFT_REGISTER_TYPE_INFO* inputs = nullptr;
  MFT_REGISTER_TYPE_INFO* outputs = nullptr;
  UINT32 inputCount = 0;
  UINT32 outputCount = 0;
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(MFTGetInfo(kTransformClassId, &name, &inputs, &inputCount, &outputs, &outputCount, &attributes), S_OK);
  const std::wstring registeredName = name;
  const std::vector<GUID> outputSubtypes = {outputs[0].guidSubtype, outputs[outputCount - 1].guidSubtype};
  CoTaskMemFree(name);
  CoTaskMemFree(inputs);
  CoTaskMemFree(outputs);
  EXPECT_EQ(registeredName, L"QOR MFT MJPEG Decoder");
  EXPECT_EQ(inputCount, 1u);
  EXPECT_EQ(outputCount, 2u);
  EXPECT_THAT(outputSubtypes, ElementsAre(MFVideoFormat_YUY2, MFVideoFormat_NV12));

  ASSERT_NE(attributes, nullptr);
  const auto text = [&](const GUID& key) {
    wchar_t value[64] = {};
    attributes->GetString(key, value, std::size(value), nullptr);
    return std::wstring(value);
  };
  EXPECT_EQ(text(MFT_ENUM_HARDWARE_URL_Attribute), registeredName);
  wchar_t vendor[16];
  std::swprintf(vendor, std::size(vendor), L"VEN_%04X", kSupportedVendorId);
  EXPECT_EQ(text(MFT_ENUM_HARDWARE_VENDOR_ID_Attribute), vendor);
  EXPECT_EQ(text(MFT_FRIENDLY_NAME_Attribute), L"QOR hardware-accelerated MJPEG decoder");
  EXPECT_EQ(UInt32Of(attributes.Get(), MFT_CODEC_MERIT_Attribute), 8u);
  for (const GUID& key : {MF_TRANSFORM_ASYNC, MF_SA_D3D_AWARE, MF_SA_D3D11_AWARE}) {
    EXPECT_EQ(UInt32Of(attributes.Get(), key), 1u);
  }

  wchar_t clsid[40];
  StringFromGUID2(kTransformClassId, clsid, std::size(clsid));
  const std::wstring key = L"Software\\Classes\\MediaFoundation\\Transforms\\" + std::wstring(clsid + 1, 36);
  DWORD flags = 0;
  DWORD size = sizeof(flags);
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"MFTFlags", RRF_RT_REG_DWORD, nullptr, &flags, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(flags, DWORD{MFT_ENUM_FLAG_HARDWARE});
}

TEST_F(Server, ThePathOfACopyTooDeepIsNotRegistered) {
  std::wstring deep = L"\\\\?\\" + ScratchFolder().native();
  for (int level = 0; level < 2; ++level) {
    deep += L"\\" + std::wstring(MAX_PATH / 2, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const std::wstring copy = deep + L"\\copy.dll";
  ASSERT_TRUE(CopyFileW(ProgramPath().replace_filename(kModuleFileName).c_str(), copy.c_str(), TRUE));

  const std::wstring registered = ServerValue(nullptr);
  EXPECT_EQ(CallExport(Library(copy.c_str()), "DllRegisterServer"), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(ServerValue(nullptr), registered);
  EXPECT_EQ(GetModuleHandleW(L"copy.dll"), nullptr) << "without a transform, the module can be freed";

  DeleteFileW(copy.c_str());
  for (int level = 0; level < 2; ++level, deep.resize(deep.rfind(L'\\'))) RemoveDirectoryW(deep.c_str());
}

TEST_F(Server, TheFactoryRefusesWhatItCannotMakeAndKeepsNothingOfIt) {
  void* object = this;
  EXPECT_EQ(GetClassObject(GUID_NULL, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(GetClassObject(kTransformClassId, __uuidof(IMFTransform), &object), E_NOINTERFACE);
  EXPECT_EQ(CallExport(module, "DllCanUnloadNow"), S_FALSE);

  // The factory's count is that of all the module's objects, so an earlier case's samples must not be among them.
  RunInChildProcess([&] {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject(kTransformClassId, IID_PPV_ARGS(&factory)), S_OK);
    const ULONG before = factory.Get()->AddRef();
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IMFSample), &object), E_NOINTERFACE);
    Start();
    EXPECT_EQ(client.Feed(DamagedFrame(0)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    client = {};
    EXPECT_EQ(factory.Get()->Release(), before - 1);
  });
}

}  // namespace
}  // namespace zev::test
