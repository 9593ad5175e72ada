/*
 * Finds the diagnostic settings, directs the trace to a file by them and writes the per-frame
 * performance lines. The constructor only publishes the object through m_pInstance; the reading
 * waits for EnsureLoaded. Load tries one source after another, settles the folder, creates it and
 * only then switches the file writer on. Performance records go to one file for each transform,
 * opened in that same folder on the first record, so loading has to come first.
 */
#include "mft/trace_config.h"

#include <psapi.h>

#include <array>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "zev/trace.h"

namespace zev {
namespace {

constexpr wchar_t kFileWriter[] = L"File";
constexpr size_t kMaxConfigFileSize = 4095;

constexpr std::string_view kPerformanceHeader =
    "Frame Number,Submission Time (100ns),Retrieval from Engine Timestamp (100ns),"
    "Retrieval from MFT timestamp (100ns)\r\n";

using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

// An empty path stays empty, as a lone backslash would name the root of the drive.
std::wstring AsFolder(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

std::optional<std::wstring> GetLocalAppDataFolder() {
  const wchar_t* pFolder = _wgetenv(L"LOCALAPPDATA");
  if (pFolder == nullptr) return std::nullopt;
  return AsFolder(pFolder);
}

// Nothing when the result does not fit in a path: a cut-off one would name some other folder.
std::optional<std::wstring> ExpandPath(const std::wstring& path) {
  wchar_t expanded[MAX_PATH];
  const DWORD needed = ExpandEnvironmentStringsW(path.c_str(), expanded, std::size(expanded));
  // The count includes the closing NUL, so a result equal to the buffer size still fits and only a
  // larger one is refused.
  if (needed == 0 || needed > std::size(expanded)) return std::nullopt;
  return expanded;
}

std::wstring SessionFolderName() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The name ends in a backslash, as Load and GetPerformanceStream append directly to the folder.
  // The process id keeps apart processes that start within the same second.
  return zev_format_wstring(L"%04d-%02d-%02d-%02d-%02d-%02d-pid(%d)\\", now.wYear, now.wMonth, now.wDay, now.wHour,
                            now.wMinute, now.wSecond, GetCurrentProcessId());
}

// Hosts run under all kinds of accounts: this tells somebody with a debugger where this one looks.
void AnnounceConfigFile(const std::wstring& path) {
  // The buffer is zeroed and its last element withheld from the call, so the text is terminated
  // whatever the call does.
  wchar_t program[MAX_PATH] = {};
  GetProcessImageFileNameW(GetCurrentProcess(), program, std::size(program) - 1);
  const std::wstring process = zev_format_wstring(L"PID=%d", GetCurrentProcessId());
  const wchar_t* const pieces[] = {L"************Executable file path is: '",
                                   program,
                                   L"\n",
                                   process.c_str(),
                                   L"\n",
                                   L"************Trace & dump config file path is: '",
                                   path.c_str(),
                                   L"'************\n"};
  for (const wchar_t* pPiece : pieces) OutputDebugStringW(pPiece);
}

std::optional<DWORD> ReadRegistryDword(HKEY key, const wchar_t* pName) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // A missing value and one of another registry type both give nothing, which lets the caller tell
  // them from a stored 0.
  if (RegGetValueW(key, nullptr, pName, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace

std::string ZEVMFTPerformanceRecord::ToString() const {
  // The fields must keep the order of the columns in kPerformanceHeader.
  return zev_format_string("%u,%I64d,%I64d,%I64d\r\n", frameNumber, submitTime, engineOutputTime, transformOutputTime);
}

ZEVMFTTraceConfig::ZEVMFTTraceConfig(const ZEVMFTDescriptor* pDescriptor)
    : m_Name(pDescriptor->GetRegistration().name) {
  m_pInstance = this;
}

ZEVMFTTraceConfig::~ZEVMFTTraceConfig() { m_pInstance = nullptr; }

bool ZEVMFTTraceConfig::EnsureLoaded() {
  if (m_pInstance == nullptr) return false;
  // A second thread waits here until the first has finished loading, and so does not see half-read
  // settings.
  ZEVLock lock(&m_pInstance->m_Lock);
  if (m_pInstance->m_bLoaded) return true;
  const bool tracing = m_pInstance->Load();
  // Set only after Load returns: should it throw, the next call tries again.
  m_pInstance->m_bLoaded = true;
  return tracing;
}

int32_t ZEVMFTTraceConfig::GetPollingInterval() noexcept {
  return m_pInstance != nullptr ? m_pInstance->m_PollingInterval : kDefaultPollingInterval;
}

bool ZEVMFTTraceConfig::IsPerformanceLogEnabled() noexcept {
  return m_pInstance != nullptr && m_pInstance->m_PerformanceLog;
}

bool ZEVMFTTraceConfig::Load() {
  // Evaluation stops at the first source that answers true, so settings from several sources are
  // not merged. If none answers, the file writer is switched off.
  if (!ReadConfigFile() && !ReadRegistry(HKEY_CURRENT_USER) && !ReadRegistry(HKEY_LOCAL_MACHINE) &&
      !ReadEnvironment()) {
    ZEVTraceEnableWriter(kFileWriter, false);
    return false;
  }
  if (!ChooseTraceFolder()) return false;

  // This relies on ChooseTraceFolder having left a backslash at the end.
  if (m_PerSessionDump) m_TraceFolder += SessionFolderName();
  zev_create_directory_tree(m_TraceFolder);
  ZEVTraceSetPath((m_TraceFolder + L"mft_trace.txt").c_str());
  ZEVTraceEnableWriter(kFileWriter, true);
  ZEVTraceSetWriterLevel(kFileWriter, m_DebugLevel);
  return true;
}

bool ZEVMFTTraceConfig::ChooseTraceFolder() {
  // A configured folder that cannot be expanded, or is too long, is treated like one that was not
  // given.
  if (const auto configured = m_TraceFolder.empty() ? std::nullopt : ExpandPath(m_TraceFolder)) {
    m_TraceFolder = AsFolder(*configured);
    return true;
  }
  const std::optional<std::wstring> appData = GetLocalAppDataFolder();
  m_TraceFolder = AsFolder(appData.value_or(L"") + m_Name);
  // Without LOCALAPPDATA there is no default place, and the false answer makes Load stop before it
  // creates a folder.
  return appData.has_value();
}

bool ZEVMFTTraceConfig::ReadConfigFile() {
  const std::optional<std::wstring> appData = GetLocalAppDataFolder();
  if (!appData) return false;
  const std::wstring path = *appData + m_Name + L".cfg";
  AnnounceConfigFile(path);

  ZEVDataStreamPtr pFile;
  if (ZEVOpenFileStream(path.c_str(), ZEV_STREAM_OPEN_READ, ZEV_STREAM_SHARE_READ, pFile.Receive()) != ZEV_OK) {
    return false;
  }
  // The buffer holds one byte more than the limit. A read that fills all 4096 bytes thus shows
  // that the file is too large, and it is refused whole instead of being cut off in the middle of
  // an entry.
  std::array<uint8_t, kMaxConfigFileSize + 1> bytes;
  size_t size = 0;
  if (pFile->Read(bytes.data(), bytes.size(), &size) != ZEV_OK || size > kMaxConfigFileSize) return false;
  // Lines ending in CR LF leave an empty entry between the two characters, which the parser passes
  // over.
  return ApplySettings(ParseKeyValueList(DecodeTextFile({bytes.data(), size}), L";\n\r"));
}

// A key that exists is a source even without values.
bool ZEVMFTTraceConfig::ReadRegistry(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyW(root, (std::wstring(L"Software\\QOR\\") + m_Name).c_str(), &key) != ERROR_SUCCESS) return false;
  // Closes the key on every way out, exceptions included.
  const UniqueKey closer(key, RegCloseKey);

  wchar_t folder[MAX_PATH];
  // The size is in bytes, not in characters.
  DWORD size = sizeof(folder);
  if (RegGetValueW(key, nullptr, L"TraceDirectory", RRF_RT_REG_SZ, nullptr, folder, &size) == ERROR_SUCCESS) {
    m_TraceFolder = folder;
  }
  const std::optional<DWORD> level = ReadRegistryDword(key, L"DebugLevel");
  // A key without DebugLevel sets level 0, not the kEveryLevel that the member starts with.
  // PerSessionDump is read only when a level is present and differs from kEveryLevel.
  m_DebugLevel = static_cast<int32_t>(level.value_or(0));
  if (level && m_DebugLevel != kEveryLevel) {
    m_PerSessionDump = ReadRegistryDword(key, L"PerSessionDump").value_or(0) != 0;
  }
  // Without a stored value the interval keeps what it had, while the performance log below is
  // switched off.
  m_PollingInterval = static_cast<int32_t>(ReadRegistryDword(key, L"PollingInterval").value_or(m_PollingInterval));
  m_PerformanceLog = ReadRegistryDword(key, L"PerformanceLog").value_or(0) != 0;
  return true;
}

bool ZEVMFTTraceConfig::ReadEnvironment() {
  const wchar_t* pText = _wgetenv(m_Name);
  return pText != nullptr && ApplySettings(ParseKeyValueList(pText, L";"));
}

// Answers whether there was any entry, known or not.
bool ZEVMFTTraceConfig::ApplySettings(const KeyValueList& settings) {
  for (const auto& [key, text] : settings) {
    // Decimal only: "65535" gives kEveryLevel, but "0xFFFF" stops at the x and gives 0, as does
    // text without a number. Trailing text is ignored, so "12ms" gives 12.
    const int32_t number = std::wcstol(text.c_str(), nullptr, 10);
    // Keys are compared exactly, case included, and unknown ones have no effect.
    if (key == L"DebugLevel") m_DebugLevel = number;
    if (key == L"PerSessionDump") m_PerSessionDump = number != 0;
    if (key == L"PollingInterval") m_PollingInterval = number;
    if (key == L"PerformanceLog") m_PerformanceLog = number != 0;
    if (key == L"TraceDirectory") m_TraceFolder = text;
  }
  return !settings.empty();
}

void ZEVMFTTraceConfig::WritePerformanceRecord(int32_t transformId, const ZEVMFTPerformanceRecord& record) noexcept
    try {
  if (m_pInstance == nullptr) return;
  if (const ZEVDataStreamPtr pStream = m_pInstance->GetPerformanceStream(transformId)) {
    const std::string line = record.ToString();
    pStream->Write(line.data(), line.size(), nullptr);
  }
} catch (...) {
  // The frame matters more than its line.
}

ZEVDataStreamPtr ZEVMFTTraceConfig::GetPerformanceStream(int32_t transformId) {
  // The lock covers finding and opening the stream. The caller writes its line after the lock is
  // released.
  ZEVLock lock(&m_Lock);
  // The lookup inserts a null entry for a new transform. If the file cannot be opened and the
  // entry stays null, the next record tries again.
  ZEVDataStreamPtr& pStream = m_PerformanceStreams[transformId];
  if (pStream != nullptr) return pStream;

  const std::wstring path = m_TraceFolder + zev_format_wstring(L"perf_trace%u.csv", transformId);
  if (ZEVOpenFileStream(path.c_str(), ZEV_STREAM_OPEN_WRITE, ZEV_STREAM_SHARE_READ, pStream.Receive()) == ZEV_OK) {
    // Written only right after opening, so the header comes before the first record and is not
    // repeated for later ones.
    pStream->Write(kPerformanceHeader.data(), kPerformanceHeader.size(), nullptr);
  }
  return pStream;
}

}  // namespace zev
