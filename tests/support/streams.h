// The streams that FFmpeg encodes at build time (zev_add_stream), with FFmpeg's own account of them as the witness.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "examples/common/packet_file.h"

// EXPECT_TRACED(unit, holder, name [, inferred]): the field has the value of the unit's element of the same name.
#define EXPECT_TRACED(unit, holder, name, ...) \
  EXPECT_EQ((unit).Get(#name __VA_OPT__(, ) __VA_ARGS__), int64_t{(holder).name}) << #name

namespace zev::test {

// A picture as ffprobe lists it.
struct ProbedFrame {
  int packet;
  int width;
  int height;
  char type;  // I, P, B or S
  bool interlaced;
  bool topFieldFirst;
};

// One syntax structure as the trace_headers filter prints it.
struct TracedUnit {
  // Names carry their indices, as in "delta_scale[3]". Answers `inferred` for an element that the stream leaves out.
  int64_t Get(const std::string& name, int64_t inferred = 0) const;
  bool Has(const std::string& name) const;

  int packet;                                             // -1 in the extradata
  std::string title;                                      // "Sequence Parameter Set", "Slice Header", ...
  std::vector<std::pair<std::string, int64_t>> elements;  // in stream order
};

struct Stream {
  PacketFile file;
  std::vector<ProbedFrame> frames;  // in display order
  std::vector<TracedUnit> units;    // in stream order; none for a codec that the filter does not know
};

std::filesystem::path StreamPath(std::string_view name);

// Fails the case when the stream is missing or has no picture.
Stream LoadStream(std::string_view name);

// A row of a table of streams: an encoded stream as FFmpeg stored it, or the same pictures as another writer stores
// them. A rewrite must leave FFmpeg's account of the stream true.
struct StreamRow {
  constexpr StreamRow(const char* pFile) : file(pFile) {}  // NOLINT(google-explicit-constructor): a table of names
  constexpr StreamRow(const char* pFile, const char* pWriter, void (*pRewrite)(PacketFile&))
      : file(pFile), writer(pWriter), rewrite(pRewrite) {}

  const char* file;
  const char* writer = nullptr;  // a name for the other writer's way
  void (*rewrite)(PacketFile&) = nullptr;
};

// The row's stream of the codec whose files begin with `prefix`.
Stream LoadStream(std::string_view prefix, const StreamRow& row);

// Names a case whose parameter is a row.
std::string StreamCaseName(const ::testing::TestParamInfo<StreamRow>& info);
void PrintTo(const StreamRow& row, std::ostream* pStream);

}  // namespace zev::test
