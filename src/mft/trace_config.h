// The diagnostic settings of the process, and the performance files that they switch on. Any thread.
//
// The settings come from the first of these that has any, where NAME is the transform's registered name:
//   %LOCALAPPDATA%\NAME.cfg, HKEY_CURRENT_USER\Software\QOR\NAME, the same key of the machine, the variable NAME.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/sync.h"
#include "mft/descriptor.h"
#include "mft/settings_text.h"
#include "zev/data_stream.h"

namespace zev {

// One delivered frame. The times are ticks of the framework clock.
struct ZEVMFTPerformanceRecord {
  std::string ToString() const;

  uint32_t frameNumber;
  int64_t submitTime;
  int64_t engineOutputTime;
  int64_t transformOutputTime;
};

// The static operations go to the one object of the module, and answer the defaults when there is none.
class ZEVMFTTraceConfig {
 public:
  // Reads nothing yet: this runs under the loader lock.
  explicit ZEVMFTTraceConfig(const ZEVMFTDescriptor* pDescriptor);
  ~ZEVMFTTraceConfig();

  // The first call reads the settings, sets the trace up and answers whether it now goes to a file.
  static bool EnsureLoaded();

  static int32_t GetPollingInterval() noexcept;
  static bool IsPerformanceLogEnabled() noexcept;

  // A record that cannot be written is lost without a word.
  static void WritePerformanceRecord(int32_t transformId, const ZEVMFTPerformanceRecord& record) noexcept;

 private:
  static constexpr int32_t kEveryLevel = 0xFFFF;
  static constexpr int32_t kDefaultPollingInterval = 1;

  bool Load();
  bool ReadConfigFile();
  bool ReadRegistry(HKEY root);
  bool ReadEnvironment();
  bool ApplySettings(const KeyValueList& settings);
  bool ChooseTraceFolder();
  ZEVDataStreamPtr GetPerformanceStream(int32_t transformId);

  static inline ZEVMFTTraceConfig* m_pInstance = nullptr;

  ZEVCriticalSection m_Lock;  // guards the loading and the streams; the settings do not change afterwards
  const wchar_t* const m_Name;
  bool m_bLoaded = false;
  std::wstring m_TraceFolder;
  int32_t m_DebugLevel = kEveryLevel;
  bool m_PerSessionDump = false;
  int32_t m_PollingInterval = kDefaultPollingInterval;
  bool m_PerformanceLog = false;
  std::map<int32_t, ZEVDataStreamPtr> m_PerformanceStreams;
};

}  // namespace zev
