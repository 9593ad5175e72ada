/*
 * Reads a whole packet file into memory and cuts it up: a text line of facts, then chunks, each a
 * 32-bit size followed by that many bytes. The first chunk is the extradata and the rest are
 * packets. Parse hands one span to TakeChunk again and again, which shortens it from the front.
 */
#include "examples/common/packet_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zev {
namespace {

std::vector<uint8_t> TakeChunk(std::span<const uint8_t>& data) {
  uint32_t size = 0;
  // Fewer than four stray bytes are dropped, so every call on data that is not empty shortens it
  // and Parse's loop ends.
  if (data.size() < sizeof(size)) {
    data = {};
    return {};
  }
  std::memcpy(&size, data.data(), sizeof(size));
  // A chunk that claims 100 bytes when 10 are left takes those 10.
  const auto chunk = data.subspan(sizeof(size), std::min<size_t>(size, data.size() - sizeof(size)));
  data = data.subspan(sizeof(size) + chunk.size());
  return {chunk.begin(), chunk.end()};
}

}  // namespace

std::optional<PacketFile> PacketFile::Load(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;

  std::vector<uint8_t> data(size);
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return Parse(data);
}

PacketFile PacketFile::Parse(std::span<const uint8_t> data) {
  PacketFile file;
  const auto lineEnd = std::find(data.begin(), data.end(), '\n');
  if (lineEnd == data.end()) return file;
  std::istringstream(std::string(data.begin(), lineEnd)) >> file.codec >> file.width >> file.height >>
      file.rateNumerator >> file.rateDenominator;

  data = {lineEnd + 1, data.end()};
  file.extradata = TakeChunk(data);
  while (!data.empty()) file.packets.push_back(TakeChunk(data));
  return file;
}

}  // namespace zev
