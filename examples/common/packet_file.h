// A video as tools/split_packets.py leaves it: the container's facts, the extradata and the packets. Plain C++.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zev {

struct PacketFile {
  // Nothing when the file cannot be read.
  static std::optional<PacketFile> Load(const std::filesystem::path& path);

  // Takes any bytes at all, as a fuzzer hands them over: a chunk that is cut short ends with the data.
  static PacketFile Parse(std::span<const uint8_t> data);

  std::string codec;  // FFmpeg's name for it
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rateNumerator = 0;
  uint32_t rateDenominator = 0;
  std::vector<uint8_t> extradata;
  std::vector<std::vector<uint8_t>> packets;
};

}  // namespace zev
