// The program-binary cache: device binaries kept on disk between processes, one file for each driver and GPU. Any
// thread. It only saves time, so a file that is missing, busy or damaged just has fewer binaries to give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zev/interface.h"

namespace zev {

class ZEVCacheStream : public virtual ZEVInterface {
 public:
  // The earliest sound binary under the key. Without one, `binary` stays as it is and the result is still ZEV_OK.
  virtual ZEV_RESULT ZEV_CALL Read(uint64_t key, std::vector<uint8_t>& binary) = 0;

  virtual ZEV_RESULT ZEV_CALL Write(uint64_t key, const void* pData, uint32_t size) = 0;

  // Strikes out every binary under the key, so that the next one written takes their place.
  virtual ZEV_RESULT ZEV_CALL Discard(uint64_t key) = 0;
};
using ZEVCacheStreamPtr = ZEVInterfacePtr_T<ZEVCacheStream>;

class ZEVCache {
 public:
  // A stream on the file of that name in the cache folder. It knows the binaries that are there now, and its own.
  virtual ZEV_RESULT ZEV_CALL OpenStream(const wchar_t* name, ZEVCacheStream** ppStream) = 0;
  virtual ~ZEVCache() = default;
};

class ZEVCacheImpl final : public ZEVCache {
 public:
  static ZEVCache* Get();

  ZEV_RESULT ZEV_CALL OpenStream(const wchar_t* name, ZEVCacheStream** ppStream) override;
};

// Empty without an application-data folder. Nothing is cached then: the binaries are code, and must not be taken from
// whatever the current folder happens to be.
const wchar_t* zev_get_cl_cache_folder();

// The name holds the address width as well: a 32-bit and a 64-bit process may both use one device, and neither can use
// the other's binaries. Files named without it, which both widths shared, are left alone.
std::wstring MakeCacheFileName(std::wstring platformVersion, const std::wstring& deviceName);

}  // namespace zev
