// Encoded H.265 streams through the DLL, with FFmpeg's reading of them as the witness.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <ranges>

#include "decoder/dxva/buffer_pack.h"
#include "parsers/bitstream/start_codes.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/files.h"
#include "support/h265_writer.h"
#include "support/streams.h"

namespace zev::test::h265 {
namespace {

constexpr int kTypeOfFirstReserved = 41;  // and every type above it is reserved or unspecified

int TypeOf(ByteSpan unit) { return unit.front() >> 1 & 0x3F; }

// Some writers put the next picture into an IDR picture's sample too, behind units of reserved and unspecified types.
// FFmpeg shows the first picture of a sample only, so a copy of the next sample's picture leaves its account true.
void CopyNextPictureIntoSecondIdr(PacketFile& file) {
  const auto slicesOf = [](ByteSpan sample) {
    std::vector<ByteSpan> slices;
    while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(sample)) {
      if (!unit->empty() && TypeOf(*unit) < 32) slices.push_back(TrimTrailingZeros(*unit));
    }
    return slices;
  };
  const auto isIdr = [&](const Bytes& sample) {
    const int type = TypeOf(slicesOf(sample).at(0));
    return type == 19 || type == 20;
  };
  const auto idr = std::find_if(file.packets.begin() + 1, file.packets.end(), isIdr);
  ASSERT_LT(idr + 1, file.packets.end());
  const std::vector<ByteSpan> next = slicesOf(*(idr + 1));
  ASSERT_EQ(std::pair(1, 0x80), std::pair(TypeOf(next.at(0)), next[0][2] & 0x80))
      << "a TRAIL_R picture's first segment";

  *idr = Join({*idr, h265::NalUnit(kTypeOfFirstReserved, BitWriter().Bits(8, 0x5A)),
               h265::NalUnit(48, BitWriter().Bits(16, 0x1234))});
  for (const ByteSpan slice : next) *idr = Join({*idr, {0, 0, 0, 1}, Bytes(slice.begin(), slice.end())});
}

constexpr StreamRow kStreams[] = {
    "pyramid.h265",    {"pyramid.h265", "two_pictures_in_a_sample", CopyNextPictureIntoSecondIdr},
    "open_gop.mp4",    "leading.h265",
    "weighted.mp4",    "tools.h265",
    "bare.h265",       "matrices.h265",
    "444.h265",        "cropped.h265",
    "hrd_fields.h265", "wrap.h265",
    "rasl.mkv"};

// Streams that begin where a seek, an editor or a receiver that tunes in begins them: in a group of pictures, or at a
// key packet.
constexpr StreamRow kCutStreams[] = {"rasl_mid_gop.mkv", "rasl_mid_gop_mp4.mp4", "rasl_mid_gop_raw.h265",
                                     "rasl_at_key.mkv",  "rasl_at_key_raw.h265", "open_gop_mid_gop.mp4"};

// What FFmpeg read for one packet.
struct Witness {
  int64_t Type() const { return pSlice->Get("nal_unit_type"); }
  bool IsIdr() const { return Type() == 19 || Type() == 20; }

  const TracedUnit* pSps = nullptr;
  const TracedUnit* pPps = nullptr;
  const TracedUnit* pSlice = nullptr;  // the last
  size_t sliceCount = 0;
  int32_t orderCount = 0;
};

std::vector<Witness> WitnessesOf(const Stream& stream) {
  std::vector<Witness> witnesses(stream.file.packets.size());
  Witness current;
  for (const TracedUnit& unit : stream.units) {
    if (unit.title == "Sequence Parameter Set") current.pSps = &unit;
    if (unit.title == "Picture Parameter Set") current.pPps = &unit;
    if (unit.title != "Slice Segment Header") continue;
    current.pSlice = &unit;
    current.sliceCount = witnesses.at(unit.packet).sliceCount + 1;
    witnesses[unit.packet] = current;
  }
  // The encoder counts pictures in display order, from the IDR picture that is decoded before them.
  for (int32_t position = 0; const ProbedFrame& frame : stream.frames)
    witnesses.at(frame.packet).orderCount = position++;
  for (int32_t origin = 0; Witness & witness : witnesses) {
    if (witness.IsIdr()) origin = witness.orderCount;
    witness.orderCount -= origin;
  }
  return witnesses;
}

void ExpectSequenceParameters(const TracedUnit& sps, const DXVA_PicParams_HEVC& sent) {
  const int minCbSize = 8 << sent.log2_min_luma_coding_block_size_minus3;
  EXPECT_EQ(sps.Get("pic_width_in_luma_samples"), sent.PicWidthInMinCbsY * minCbSize);
  EXPECT_EQ(sps.Get("pic_height_in_luma_samples"), sent.PicHeightInMinCbsY * minCbSize);
  EXPECT_EQ(sps.Get("sps_max_dec_pic_buffering_minus1[0]"), sent.sps_max_dec_pic_buffering_minus1);
  EXPECT_EQ(sps.Get("log2_min_luma_transform_block_size_minus2"), sent.log2_min_transform_block_size_minus2);
  EXPECT_EQ(sps.Get("log2_diff_max_min_luma_transform_block_size"), sent.log2_diff_max_min_transform_block_size);
  EXPECT_TRACED(sps, sent, chroma_format_idc);
  EXPECT_TRACED(sps, sent, bit_depth_luma_minus8);
  EXPECT_TRACED(sps, sent, bit_depth_chroma_minus8);
  EXPECT_TRACED(sps, sent, log2_max_pic_order_cnt_lsb_minus4);
  EXPECT_TRACED(sps, sent, log2_min_luma_coding_block_size_minus3);
  EXPECT_TRACED(sps, sent, log2_diff_max_min_luma_coding_block_size);
  EXPECT_TRACED(sps, sent, max_transform_hierarchy_depth_inter);
  EXPECT_TRACED(sps, sent, max_transform_hierarchy_depth_intra);
  EXPECT_TRACED(sps, sent, num_short_term_ref_pic_sets);
  EXPECT_TRACED(sps, sent, scaling_list_enabled_flag);
  EXPECT_TRACED(sps, sent, amp_enabled_flag);
  EXPECT_TRACED(sps, sent, sample_adaptive_offset_enabled_flag);
  EXPECT_TRACED(sps, sent, pcm_enabled_flag);
  EXPECT_TRACED(sps, sent, long_term_ref_pics_present_flag);
  EXPECT_TRACED(sps, sent, sps_temporal_mvp_enabled_flag);
  EXPECT_TRACED(sps, sent, strong_intra_smoothing_enabled_flag);
}

void ExpectPictureSetParameters(const TracedUnit& pps, const DXVA_PicParams_HEVC& sent) {
  EXPECT_TRACED(pps, sent, num_ref_idx_l0_default_active_minus1);
  EXPECT_TRACED(pps, sent, init_qp_minus26);
  EXPECT_TRACED(pps, sent, dependent_slice_segments_enabled_flag);
  EXPECT_TRACED(pps, sent, sign_data_hiding_enabled_flag);
  EXPECT_TRACED(pps, sent, cabac_init_present_flag);
  EXPECT_TRACED(pps, sent, constrained_intra_pred_flag);
  EXPECT_TRACED(pps, sent, transform_skip_enabled_flag);
  EXPECT_TRACED(pps, sent, cu_qp_delta_enabled_flag);
  EXPECT_TRACED(pps, sent, diff_cu_qp_delta_depth);
  EXPECT_TRACED(pps, sent, pps_cb_qp_offset);
  EXPECT_TRACED(pps, sent, pps_cr_qp_offset);
  EXPECT_TRACED(pps, sent, weighted_pred_flag);
  EXPECT_TRACED(pps, sent, weighted_bipred_flag);
  EXPECT_TRACED(pps, sent, transquant_bypass_enabled_flag);
  EXPECT_TRACED(pps, sent, tiles_enabled_flag);
  EXPECT_TRACED(pps, sent, entropy_coding_sync_enabled_flag);
  EXPECT_TRACED(pps, sent, loop_filter_across_tiles_enabled_flag, 1);
  EXPECT_TRACED(pps, sent, pps_loop_filter_across_slices_enabled_flag);
  EXPECT_TRACED(pps, sent, pps_deblocking_filter_disabled_flag);
  EXPECT_TRACED(pps, sent, pps_beta_offset_div2);
  EXPECT_TRACED(pps, sent, pps_tc_offset_div2);
  EXPECT_TRACED(pps, sent, lists_modification_present_flag);
}

void ExpectPicture(const Witness& witness, const DXVA_PicParams_HEVC& sent) {
  EXPECT_EQ(witness.orderCount, +sent.CurrPicOrderCntVal);
  EXPECT_EQ(witness.Type() >= 16, +sent.IrapPicFlag);
  EXPECT_EQ(witness.IsIdr(), +sent.IdrPicFlag);
  EXPECT_EQ(witness.pSlice->Get("slice_type") == 2, +sent.IntraPicFlag);
}

// The encoder spells out every slice's set. Each of its pictures must be named by the index that it was decoded into.
void ExpectReferences(const Witness& witness, const DXVA_PicParams_HEVC& sent, const std::map<int, int>& orderCountAt) {
  const TracedUnit& slice = *witness.pSlice;
  uint8_t position = 0;
  for (const bool before : {true, false}) {
    Bytes used;
    int64_t orderCount = witness.orderCount;
    for (int i = 0; i < slice.Get(before ? "num_negative_pics" : "num_positive_pics"); ++i, ++position) {
      const std::string list = before ? "s0" : "s1";
      const std::string index = "[" + std::to_string(i) + "]";
      orderCount += (before ? -1 : 1) * (slice.Get("delta_poc_" + list + "_minus1" + index) + 1);
      if (slice.Get("used_by_curr_pic_" + list + "_flag" + index) != 0) used.push_back(position);
      EXPECT_EQ(orderCount, +sent.PicOrderCntValList[position]);
      EXPECT_EQ(orderCount, orderCountAt.at(sent.RefPicList[position].bPicEntry));
    }
    used.resize(8, 0xFF);
    EXPECT_THAT(used, ::testing::ElementsAreArray(before ? sent.RefPicSetStCurrBefore : sent.RefPicSetStCurrAfter));
  }
  EXPECT_EQ(position, sent.ucNumDeltaPocsOfRefRpsIdx);
  EXPECT_EQ(0xFF, sent.RefPicList[position].bPicEntry);
}

// Decoders skip units of reserved and unspecified types; such units go to the driver with the slices among which they
// came.
void ExpectSlices(const Witness& witness, const Bytes& packet, ByteSpan bitstream) {
  EXPECT_EQ(0u, FindStartCode(bitstream));
  size_t count = 0;
  while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(bitstream)) {
    EXPECT_FALSE(std::ranges::search(packet, *unit).empty());
    if (TypeOf(*unit) >= kTypeOfFirstReserved) continue;
    EXPECT_EQ(witness.Type(), TypeOf(*unit));
    ++count;
  }
  EXPECT_EQ(witness.sliceCount, count);
}

class H265Streams : public DriverTest, public ::testing::WithParamInterface<StreamRow> {};
using H265Stream = DriverTest;

INSTANTIATE_TEST_SUITE_P(, H265Streams, ::testing::ValuesIn(kStreams), StreamCaseName);

TEST_P(H265Streams, DriverGetsWhatTheHeadersSayAndPicturesComeInDisplayOrder) {
  const Stream stream = LoadStream("h265_", GetParam());
  const std::vector<Witness> witnesses = WitnessesOf(stream);
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    ASSERT_NO_FATAL_FAILURE(ExpectProbedPictures(stream, DecoderHarness(engine, ZEV_CODEC_H265).Decode(stream.file)));

    std::map<int, int> orderCountAt;
    for (size_t i = 0; const emulator::Submission& submission : emulator::RecordedSubmissions()) {
      SCOPED_TRACE("packet " + std::to_string(i));
      const Witness& witness = witnesses.at(i);
      ASSERT_EQ(3u, submission.buffers.size());
      const auto sent = dxva::StructureFrom<DXVA_PicParams_HEVC>(submission.buffers[0].bytes);
      const auto matrices = dxva::StructureFrom<DXVA_Qmatrix_HEVC>(submission.buffers[1].bytes);
      orderCountAt[sent.CurrPic.bPicEntry] = witness.orderCount;
      ExpectSequenceParameters(*witness.pSps, sent);
      ExpectPictureSetParameters(*witness.pPps, sent);
      ExpectPicture(witness, sent);
      ExpectReferences(witness, sent, orderCountAt);
      ExpectSlices(witness, stream.file.packets[i++], submission.buffers[2].bytes);
      EXPECT_EQ(sent.scaling_list_enabled_flag ? 91 : 0, matrices.ucScalingLists3[1][63]);
    }
  }
}

bool IsIrap(int64_t type) { return type >= 16 && type <= 23; }

// The packets that can be decoded from the start of the stream: from its first IRAP picture on, less the RASL pictures
// that belong to that one, as FFmpeg's trace tells their types. Before it, no picture is intra, so each predicts from
// a picture before the start or from one that does.
std::vector<int> DecodablePackets(const Stream& stream) {
  std::vector<const TracedUnit*> firstSlices(stream.file.packets.size());  // none where FFmpeg lacked the sets
  for (const TracedUnit& unit : stream.units) {
    if (unit.title == "Slice Segment Header" && firstSlices.at(unit.packet) == nullptr) {
      firstSlices[unit.packet] = &unit;
    }
  }
  std::vector<int> decodable;
  for (int irapCount = 0, packet = 0; const TracedUnit* pSlice : firstSlices) {
    const int64_t type = pSlice != nullptr ? pSlice->Get("nal_unit_type") : -1;
    irapCount += IsIrap(type);
    if (irapCount == 0 && pSlice != nullptr) {
      EXPECT_NE(2, pSlice->Get("slice_type")) << "packet " << packet;
    }
    if (irapCount > 1 || (irapCount == 1 && type != 8 && type != 9)) decodable.push_back(packet);
    ++packet;
  }
  return decodable;
}

// The packet of each submission, found by the bytes of its first segment.
std::vector<int> PacketsSent(const PacketFile& file, const std::vector<emulator::Submission>& submissions) {
  std::vector<int> packets;
  size_t packet = 0;
  for (const emulator::Submission& submission : submissions) {
    ByteSpan bitstream = submission.buffers.at(2).bytes;
    const ByteSpan first = TakeStartCodedUnit(bitstream).value_or(ByteSpan());
    while (packet < file.packets.size() &&
           (first.empty() || std::ranges::search(file.packets[packet], first).empty())) {
      ++packet;
    }
    packets.push_back(static_cast<int>(packet++));
  }
  return packets;
}

// Each reference that a picture uses names the index into which a picture of that order count was decoded.
void ExpectUsedReferencesDecoded(const std::vector<emulator::Submission>& submissions) {
  std::map<int, int32_t> orderCountAt;
  for (size_t i = 0; i < submissions.size(); ++i) {
    SCOPED_TRACE("submission " + std::to_string(i));
    const auto sent = dxva::StructureFrom<DXVA_PicParams_HEVC>(submissions[i].buffers.at(0).bytes);
    for (const ByteSpan set :
         {ByteSpan(sent.RefPicSetStCurrBefore), ByteSpan(sent.RefPicSetStCurrAfter), ByteSpan(sent.RefPicSetLtCurr)}) {
      for (const uint8_t position : set | std::views::filter([](uint8_t entry) { return entry != 0xFF; })) {
        const auto decoded = orderCountAt.find(sent.RefPicList[position].Index7Bits);
        ASSERT_NE(orderCountAt.end(), decoded) << "a reference that was never decoded";
        EXPECT_EQ(decoded->second, sent.PicOrderCntValList[position]);
      }
    }
    orderCountAt[sent.CurrPic.Index7Bits] = sent.CurrPicOrderCntVal;
  }
}

class H265CutStreams : public DriverTest, public ::testing::WithParamInterface<StreamRow> {};

INSTANTIATE_TEST_SUITE_P(, H265CutStreams, ::testing::ValuesIn(kCutStreams), StreamCaseName);

// FFmpeg shows the pictures before the first IRAP picture too, decoded from stand-ins for references that it never
// had. A driver makes garbage of them, so they go nowhere; from that IRAP picture on, FFmpeg shows exactly what
// can be decoded.
TEST_P(H265CutStreams, OnlyPicturesWhoseReferencesWereDecodedReachTheDriver) {
  const Stream stream = LoadStream("h265_", GetParam());
  const std::vector<int> decodable = DecodablePackets(stream);
  ASSERT_FALSE(decodable.empty());
  ASSERT_LT(decodable.size(), stream.file.packets.size()) << "the cut leaves out no picture";
  std::vector<int> shown;  // in display order
  for (const ProbedFrame& frame : stream.frames) {
    if (std::ranges::binary_search(decodable, frame.packet)) {
      shown.push_back(frame.packet);
    } else {
      EXPECT_LT(frame.packet, decodable.front()) << "FFmpeg shows a picture that cannot be decoded";
    }
  }
  ASSERT_EQ(decodable.size(), shown.size()) << "FFmpeg leaves out a picture that can be decoded";

  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    const std::vector<OutputPicture> pictures = DecoderHarness(engine, ZEV_CODEC_H265).Decode(stream.file);
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    const std::vector<int> sent = PacketsSent(stream.file, submissions);
    ASSERT_EQ(decodable, sent);
    ExpectUsedReferencesDecoded(submissions);
    ASSERT_EQ(shown, PacketsOf(pictures));
    for (const OutputPicture& picture : pictures) {
      const auto submission = std::ranges::find(sent, picture.packet) - sent.begin();
      EXPECT_EQ(submissions.at(submission).number, picture.stamp) << "packet " << picture.packet;
    }
  }
}

// After a seek to a CRA picture of an open group of pictures, its skipped leading pictures refer to pictures that the
// decoder never had: they must not reach the driver, and every picture that does finds each reference that it uses.
TEST_F(H265Stream, SeekToAnOpenGroupOfPicturesSkipsWhatRefersToBeforeIt) {
  const Stream stream = LoadStream("h265_open_gop.mp4");
  const std::vector<Witness> witnesses = WitnessesOf(stream);
  const auto isCra = [](const Witness& witness) { return witness.Type() == 21; };
  const auto last = std::find_if(witnesses.rbegin(), witnesses.rend(), isCra);
  ASSERT_NE(witnesses.rend(), last);
  const auto cra = static_cast<int>(witnesses.rend() - last - 1);

  std::vector<int> decodable;  // the packets from the CRA picture on, less the pictures that it leads and skips
  for (int packet = cra; packet < static_cast<int>(witnesses.size()); ++packet) {
    const int64_t type = witnesses[packet].Type();
    if (type != 8 && type != 9) decodable.push_back(packet);
  }
  ASSERT_LT(decodable.size(), witnesses.size() - cra) << "the stream has no skipped pictures";
  std::vector<int> shown;  // in display order
  for (const ProbedFrame& frame : stream.frames) {
    if (std::ranges::count(decodable, frame.packet) != 0) shown.push_back(frame.packet);
  }

  constexpr size_t kPlayed = 3;  // packets before the seek
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    DecoderHarness decoder(engine, ZEV_CODEC_H265);
    emulator::StartRecording();
    const std::vector<OutputPicture> pictures =
        decoder.Decode(stream.file, {.from = kPlayed, .to = static_cast<size_t>(cra)});

    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(kPlayed + decodable.size(), submissions.size());
    for (size_t i = 0; i < decodable.size(); ++i) {
      SCOPED_TRACE("packet " + std::to_string(decodable[i]));
      const auto sent = dxva::StructureFrom<DXVA_PicParams_HEVC>(submissions[kPlayed + i].buffers[0].bytes);
      EXPECT_EQ(witnesses[decodable[i]].orderCount, sent.CurrPicOrderCntVal);
      for (const ByteSpan set : {ByteSpan(sent.RefPicSetStCurrBefore), ByteSpan(sent.RefPicSetStCurrAfter),
                                 ByteSpan(sent.RefPicSetLtCurr)}) {
        for (const uint8_t position : set | std::views::filter([](uint8_t entry) { return entry != 0xFF; })) {
          EXPECT_NE(0x7F, sent.RefPicList[position].Index7Bits);
        }
      }
    }
    std::vector<int> packets = PacketsOf(pictures);
    std::erase_if(packets, [&](int packet) { return packet < cra; });
    EXPECT_EQ(shown, packets);
  }
}

}  // namespace
}  // namespace zev::test::h265
