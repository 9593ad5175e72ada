#include "devices/opencl/cache_file.h"

#include "base/check.h"
#include "devices/opencl/fnv1a64.h"

namespace zev {
namespace {

constexpr const wchar_t* kTraceScope = nullptr;

enum class Tag : uint8_t { Discarded = 0x00, Key = 0x33, Binary = 0x66, Digest = 0x64 };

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

// What follows it.
struct DigestRecord {
  RecordHeader header;
  uint64_t digest;
};
#pragma pack(pop)
static_assert(sizeof(RecordHeader) == 5 && sizeof(BinaryPrefix) == 18 && sizeof(DigestRecord) == 13);

// The key takes part, so that a binary cannot pass for that of a damaged key.
uint64_t DigestOf(uint64_t key, std::span<const uint8_t> binary) {
  return Fnv1a64().Add({reinterpret_cast<const uint8_t*>(&key), sizeof(key)}).Add(binary).Value();
}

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
  bool followsBinary = false;  // the last record was a binary, and it is indexed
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
    } else if (header.tag == Tag::Digest && header.size == sizeof(uint64_t) && followsBinary) {
      // It vouches for the binary right before it, and for no other.
      if (!ReadAt(payload, &m_entries.back().digest.emplace(), sizeof(uint64_t))) return false;
    }
    followsBinary = header.tag == Tag::Binary && key && header.size != 0;  // an empty one would hide its successors
    if (followsBinary) m_entries.push_back({*key, payload, header.size, std::nullopt});
    m_end = payload + header.size;
  }
  return true;
}

std::optional<std::vector<uint8_t>> CacheFile::Load(const Entry& entry) {
  if (!entry.digest) return std::nullopt;
  std::vector<uint8_t> binary(entry.size);
  if (!ReadAt(entry.offset, binary.data(), entry.size)) return std::nullopt;
  if (DigestOf(entry.key, binary) != *entry.digest) return std::nullopt;
  return binary;
}

std::optional<CacheFile::Entry> CacheFile::Append(uint64_t key, std::span<const uint8_t> binary) {
  // A record that an earlier writer left unfinished would swallow the new ones as its missing bytes.
  if (!DropTail()) return std::nullopt;

  const Entry entry{key, m_end + sizeof(BinaryPrefix), static_cast<uint32_t>(binary.size()), DigestOf(key, binary)};
  const BinaryPrefix prefix{{Tag::Key, sizeof(key)}, key, {Tag::Binary, entry.size}};
  const DigestRecord digest{{Tag::Digest, sizeof(uint64_t)}, *entry.digest};
  const uint64_t digestOffset = entry.offset + entry.size;
  if (!WriteAt(m_end, &prefix, sizeof(prefix)) || !WriteAt(entry.offset, binary.data(), entry.size) ||
      !WriteAt(digestOffset, &digest, sizeof(digest))) {
    DropTail();
    return std::nullopt;
  }
  m_end = digestOffset + sizeof(digest);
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
