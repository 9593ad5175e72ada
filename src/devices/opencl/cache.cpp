/*
 * Stores binaries by key in files on disk, one file for each stream name, in a folder under the
 * application data. A stream indexes its file once, when it is built, and then serves reads,
 * writes and discards under its own lock. A binary is returned only if both the index and the file
 * still list its entry. Read answers ZEV_OK even when it finds nothing and leaves the vector as it
 * was, so callers must look at the vector.
 */
#include "devices/opencl/cache.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/check.h"
#include "base/interface_impl.h"
#include "base/os.h"
#include "base/sync.h"
#include "devices/opencl/cache_file.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = nullptr;

// The file is open only during an operation, because other processes use it too.
class ZEVCacheStreamImpl : public ZEVInterfaceImpl<ZEVCacheStream> {
 public:
  // m_path must stay declared before m_index, whose initializer opens that path. Entries that
  // other processes append later are not seen by this stream.
  explicit ZEVCacheStreamImpl(std::wstring path)
      : m_path(std::move(path)), m_index(CacheFile(m_path, CacheFile::Access::Read).Entries()) {
    std::erase_if(m_index, [](const CacheFile::Entry& entry) { return entry.key == 0; });  // 0 stands for no key
  }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<>(this, iid, ppInterface);
  }

  ZEV_RESULT ZEV_CALL Read(uint64_t key, std::vector<uint8_t>& binary) override try {
    ZEVLock lock(&m_lock);
    // A miss is settled from memory, without opening the file.
    if (std::ranges::count(m_index, key, &CacheFile::Entry::key) == 0) return ZEV_OK;

    // The file may have been cut or replaced since it was indexed, so an entry counts only if it is still there.
    CacheFile file(m_path, CacheFile::Access::Read);
    for (const CacheFile::Entry& entry : file.Entries()) {
      // Compares the whole entry, not just the key. If a key occurs twice and the first entry
      // fails to load, the loop goes on to the next.
      if (entry.key != key || std::ranges::count(m_index, entry) == 0) continue;
      if (auto loaded = file.Load(entry)) {
        binary = std::move(*loaded);
        break;
      }
    }
    return ZEV_OK;
  } catch (...) {
    return ZEV_OK;  // a binary too large to hold is as good as none
  }

  ZEV_RESULT ZEV_CALL Write(uint64_t key, const void* pData, uint32_t size) override try {
    ZEV_CHECK_POINTER(pData);
    ZEVLock lock(&m_lock);
    const auto entry =
        CacheFile(m_path, CacheFile::Access::Write).Append(key, {static_cast<const uint8_t*>(pData), size});
    if (!entry) return ZEV_FAIL;
    // Indexed only after the append succeeded, so a failed write leaves nothing to look up.
    m_index.push_back(*entry);
    return ZEV_OK;
  } catch (...) {
    return ZEVResultFromException();
  }

  ZEV_RESULT ZEV_CALL Discard(uint64_t key) override try {
    ZEVLock lock(&m_lock);
    // The index goes first: even if the file cannot be changed, this stream stops returning the
    // binary.
    std::erase_if(m_index, [key](const CacheFile::Entry& entry) { return entry.key == key; });
    return CacheFile(m_path, CacheFile::Access::Write).Discard(key) ? ZEV_OK : ZEV_FAIL;
  } catch (...) {
    return ZEVResultFromException();
  }

 private:
  const std::wstring m_path;  // empty, which opens nothing, when there is no cache folder
  std::vector<CacheFile::Entry> m_index;
  ZEVCriticalSection m_lock;
};

std::wstring FindCacheFolder() {
  wchar_t appData[1024];
  return zev_get_app_data_folder(appData, std::size(appData)) ? std::wstring(appData) + L"cl.cache" : L"";
}

}  // namespace

ZEVCache* ZEVCacheImpl::Get() {
  static ZEVCacheImpl cache;
  return &cache;
}

ZEV_RESULT ZEVCacheImpl::OpenStream(const wchar_t* name, ZEVCacheStream** ppStream) try {
  ZEV_CHECK_POINTER(name);
  ZEV_CHECK_POINTER(ppStream);
  std::wstring path = zev_get_cl_cache_folder();
  // Without a folder the stream is still created, and its reads simply find nothing.
  if (!path.empty()) {
    zev_create_directory_tree(path);
    path.append(L"\\").append(name);
  }
  *ppStream = ZEVMakeObject<ZEVCacheStreamImpl>(std::move(path)).Detach();
  return ZEV_OK;
} catch (...) {
  return ZEVResultFromException();
}

// The folder is looked up once, and the pointer stays valid because the string is static.
const wchar_t* zev_get_cl_cache_folder() {
  static const std::wstring kFolder = FindCacheFolder();
  return kFolder.c_str();
}

// On 64 bits, "OpenCL 3.0" and "GPU/0" give "Version 3.0.GPU_0.x64.cache". The width keeps 32-bit
// and 64-bit processes in separate files.
std::wstring MakeCacheFileName(std::wstring platformVersion, const std::wstring& deviceName) {
  constexpr std::wstring_view kWord = L"OpenCL";
  constexpr std::wstring_view kReplacement = L"Version";
  for (size_t at = 0; (at = platformVersion.find(kWord, at)) != std::wstring::npos; at += kReplacement.size()) {
    platformVersion.replace(at, kWord.size(), kReplacement);
  }
  constexpr std::wstring_view kWidth = sizeof(void*) == 4 ? L".x86" : L".x64";
  std::wstring name = platformVersion + L"." + deviceName + std::wstring(kWidth) + L".cache";
  // A separator left in the name would make it a path into another folder.
  std::ranges::replace(name, L'\\', L'_');
  std::ranges::replace(name, L'/', L'_');
  return name;
}

}  // namespace zev
