/*
 * Loads an encoded stream together with the text that FFmpeg's tools printed about it. One path
 * gives three files: the packets, the list of pictures and the trace of the headers, and the two
 * texts are parsed into structures that a test can compare with its own results. Problems are
 * reported through EXPECT, so a loader still returns what it has.
 */
#include "support/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "support/files.h"

namespace zev::test {
namespace {

std::vector<ProbedFrame> ParseFrames(const std::string& text) {
  std::vector<ProbedFrame> frames;
  std::istringstream in(text);
  ProbedFrame frame = {};
  // A picture is stored only when all six fields parse. A bad field in mid-list, such as a 2 for a
  // bool, ends the loop early, and the check below then finds text left over.
  while (in >> frame.packet >> frame.width >> frame.height >> frame.type >> frame.interlaced >> frame.topFieldFirst) {
    frames.push_back(frame);
  }
  EXPECT_TRUE(in.eof()) << "ffprobe's list breaks off after " << frames.size() << " pictures";
  return frames;
}

// An element's line reads "POSITION NAME BITS = VALUE"; any other line opens a packet or a syntax structure.
std::vector<TracedUnit> ParseUnits(const std::string& text) {
  std::vector<TracedUnit> units;
  std::istringstream in(text);
  // The first "Packet:" line makes this 0, so units ahead of it keep -1.
  int packet = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line == "Extradata") continue;
    if (line.starts_with("Packet:")) {
      ++packet;
    } else if (!std::isdigit(static_cast<unsigned char>(line[0]))) {
      units.push_back({packet, line, {}});
    } else if (!units.empty()) {
      // In "12  level_idc  00011110 = 30" the name starts at the first non-space after the
      // position and ends at the next space; the value follows the last '='.
      const size_t name = line.find_first_not_of(' ', line.find(' '));
      units.back().elements.emplace_back(line.substr(name, line.find(' ', name) - name),
                                         std::stoll(line.substr(line.rfind('=') + 1)));
    }
  }
  return units;
}

// The predicate refers to `name` without copying it, so it must not outlive the caller's string.
auto Named(const std::string& name) {
  return [&name](const auto& element) { return element.first == name; };
}

}  // namespace

int64_t TracedUnit::Get(const std::string& name, int64_t inferred) const {
  // If an element is repeated in the unit, the first one counts.
  const auto found = std::find_if(elements.begin(), elements.end(), Named(name));
  return found == elements.end() ? inferred : found->second;
}

bool TracedUnit::Has(const std::string& name) const {
  return std::any_of(elements.begin(), elements.end(), Named(name));
}

std::filesystem::path StreamPath(std::string_view name) {
  // A program at out/bin/test.exe finds its streams in out/streams.
  return ProgramPath().parent_path().parent_path() / "streams" / name;
}

Stream LoadStream(std::string_view name) {
  const std::wstring path = StreamPath(name);
  Stream stream = {PacketFile::Parse(ReadBytes(path + L".packets")), ParseFrames(ReadText(path + L".frames")),
                   ParseUnits(ReadText(path + L".headers"))};
  EXPECT_FALSE(stream.frames.empty()) << name << " has no picture";
  return stream;
}

Stream LoadStream(std::string_view prefix, const StreamRow& row) {
  Stream stream = LoadStream(std::string(prefix) + row.file);
  // Only the packets can be rewritten here; the pictures and units stay as FFmpeg listed them.
  if (row.rewrite != nullptr) row.rewrite(stream.file);
  return stream;
}

std::string StreamCaseName(const ::testing::TestParamInfo<StreamRow>& info) {
  const std::string_view file = info.param.file;
  // The name is cut at the first dot, since GoogleTest allows no dots in case names: "main.264"
  // with the writer "Avcc" becomes "main_Avcc". Names must also be unique within a table.
  const std::string name(file.substr(0, file.find('.')));
  return info.param.writer != nullptr ? name + "_" + info.param.writer : name;
}

void PrintTo(const StreamRow& row, std::ostream* pStream) {
  *pStream << row.file;
  if (row.writer != nullptr) *pStream << " (" << row.writer << ")";
}

}  // namespace zev::test
