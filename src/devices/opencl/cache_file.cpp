#include "devices/opencl/cache_file.h"

#include "base/check.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = nullptr;

enum class Tag : uint8_t { Discarded = 0x00, Key = 0x33, Binary = 0x66 };

#pragma pack(push, 1)
struct RecordHeader {
  Tag tag;
  uint32_t size;
};

// What precedes each binary.
struct BinaryPrefix {
  RecordHeader keyHeader;
  uint64_t key;
  RecordHeader binaryHeader;
};
#pragma pack(pop)
static_assert(sizeof(RecordHeader) == 5 && sizeof(BinaryPrefix) == 18);

}  // namespace

CacheFile::CacheFile(const std::wstring& path, Access access) {
  const bool write = access == Access::Write;
  HANDLE file = CreateFileW(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                            write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  m_file.reset(file);
  // Without knowing where the records end, a writer would cut good ones off.
  if (!Scan()) m_file.reset();
}

bool CacheFile::Scan() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_file.get(), &size)) return false;
  const auto fileSize = static_cast<uint64_t>(size.QuadPart);

  std::optional<uint64_t> key;
  while (fileSize - m_end >= sizeof(RecordHeader)) {
    RecordHeader header;
    if (!ReadAt(m_end, &header, sizeof(header))) return false;
    if (header.tag == Tag::Key && header.size != sizeof(uint64_t)) {
      ZEV_REPORT(Condition, 0, L"size == sizeof(key)");
      header.size = sizeof(uint64_t);
    }
    const uint64_t payload = m_end + sizeof(header);
    if (header.size > fileSize - payload) break;

    if (header.tag == Tag::Key) {
      if (!ReadAt(payload, &key.emplace(), sizeof(uint64_t))) return false;
    } else if (header.tag == Tag::Binary && key && header.size != 0) {  // an empty one would hide its successors
      m_entries.push_back({*key, payload, header.size});
    }
    m_end = payload + header.size;
  }
  return true;
}

std::optional<std::vector<uint8_t>> CacheFile::Load(const Entry& entry) {
  std::vector<uint8_t> binary(entry.size);
  if (!ReadAt(entry.offset, binary.data(), entry.size)) return std::nullopt;
  return binary;
}

std::optional<CacheFile::Entry> CacheFile::Append(uint64_t key, std::span<const uint8_t> binary) {
  // A record that an earlier writer left unfinished would swallow the new ones as its missing bytes.
  if (!DropTail()) return std::nullopt;

  const Entry entry{key, m_end + sizeof(BinaryPrefix), static_cast<uint32_t>(binary.size())};
  const BinaryPrefix prefix{{Tag::Key, sizeof(key)}, key, {Tag::Binary, entry.size}};
  if (!WriteAt(m_end, &prefix, sizeof(prefix)) || !WriteAt(entry.offset, binary.data(), entry.size)) {
    DropTail();
    return std::nullopt;
  }
  m_end = entry.offset + entry.size;
  return entry;
}

bool CacheFile::Discard(uint64_t key) {
  const Tag tag = Tag::Discarded;
  for (const Entry& entry : m_entries) {
    if (entry.key == key && !WriteAt(entry.offset - sizeof(RecordHeader), &tag, sizeof(tag))) return false;
  }
  return m_file != nullptr;
}

bool CacheFile::Seek(uint64_t offset) {
  const LARGE_INTEGER position{.QuadPart = static_cast<LONGLONG>(offset)};
  return m_file && SetFilePointerEx(m_file.get(), position, nullptr, FILE_BEGIN);
}

bool CacheFile::ReadAt(uint64_t offset, void* pData, uint32_t size) {
  DWORD done = 0;
  return Seek(offset) && ReadFile(m_file.get(), pData, size, &done, nullptr) && done == size;
}

bool CacheFile::WriteAt(uint64_t offset, const void* pData, uint32_t size) {
  DWORD done = 0;
  return Seek(offset) && WriteFile(m_file.get(), pData, size, &done, nullptr) && done == size;
}

bool CacheFile::DropTail() { return Seek(m_end) && SetEndOfFile(m_file.get()); }

}  // namespace zev
