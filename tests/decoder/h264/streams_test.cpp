// Encoded H.264 streams through the DLL, with FFmpeg's reading of them as the witness.
#include <windows.h>
#include <dxva.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "decoder/dxva/buffer_pack.h"
#include "parsers/bitstream/start_codes.h"
#include "support/decoder_harness.h"
#include "support/driver_test.h"
#include "support/h264_parser_rig.h"
#include "support/streams.h"

namespace zev::test::h264 {
namespace {

using ::testing::Each;

// Some writers leave the avcC record without parameter sets and send them in the samples, before each IDR picture.
void MoveSetsInBand(PacketFile& file) {
  const Bytes record = file.extradata;
  const size_t lengthSize = (record.at(4) & 3) + 1;
  Bytes sets;
  ByteSpan rest = ByteSpan(record).subspan(5);
  for (const uint8_t countMask : {0x1F, 0xFF}) {  // the sequence parameter sets, then the picture parameter sets
    ASSERT_FALSE(rest.empty());
    const int count = rest.front() & countMask;
    rest = rest.subspan(1);
    for (int i = 0; i < count; ++i) {
      const std::optional<ByteSpan> set = TakeLengthPrefixedUnit(rest, 2);
      ASSERT_TRUE(set.has_value());
      sets = Join({sets, BitWriter().Bits(8 * static_cast<int>(lengthSize), set->size()).Data(),
                   Bytes(set->begin(), set->end())});
    }
  }
  const auto isIdr = [&](ByteSpan sample) {
    while (const std::optional<ByteSpan> unit = TakeLengthPrefixedUnit(sample, lengthSize)) {
      if (!unit->empty() && (unit->front() & 0x1F) == 5) return true;
    }
    return false;
  };
  for (Bytes& packet : file.packets) {
    if (isIdr(packet)) packet.insert(packet.begin(), sets.begin(), sets.end());
  }
  file.extradata = {record[0], record[1], record[2], record[3], record[4], 0xE0, 0};
}

constexpr StreamRow kStreams[] = {
    "baseline.h264",  "pyramid.h264",      "open_gop.mp4",         {"open_gop.mp4", "sets_in_band", MoveSetsInBand},
    "top_first.h264", "bottom_first.mp4",  "weighted.h264",        "matrices.h264",
    "444.h264",       "cropped.h264",      "window.mp4",           "hrd.h264",
    "wrap.h264",      "recovery.mkv",      "recovery_ip.h264",     "closed_groups.mp4",
    "no_idr.h264",    "intra_refresh.mp4", "recovery_then_idr.mp4"};

// What FFmpeg read for one packet, each of which holds one frame.
struct Witness {
  const TracedUnit& Slice() const { return *slices.back(); }
  bool IsIdr() const { return Slice().Get("nal_unit_type") == 5; }

  const TracedUnit* pSps = nullptr;
  const TracedUnit* pPps = nullptr;
  const TracedUnit* pTiming = nullptr;
  std::vector<const TracedUnit*> slices;
  std::pair<int32_t, int32_t> orderCounts;
};

std::vector<Witness> WitnessesOf(const Stream& stream) {
  std::vector<Witness> witnesses(stream.file.packets.size());
  Witness current;
  for (const TracedUnit& unit : stream.units) {
    if (unit.title == "Sequence Parameter Set") current.pSps = &unit;
    if (unit.title == "Picture Parameter Set") current.pPps = &unit;
    if (unit.title == "Picture Timing") current.pTiming = &unit;
    if (unit.title != "Slice Header") continue;
    if (unit.Get("first_mb_in_slice") == 0) current.slices.clear();
    current.slices.push_back(&unit);
    witnesses.at(unit.packet) = current;
  }
  // The encoder counts fields in display order from each IDR picture on.
  int32_t count = 0;
  for (const ProbedFrame& frame : stream.frames) {
    Witness& witness = witnesses.at(frame.packet);
    count = witness.IsIdr() ? 0 : count + 2;
    witness.orderCounts = {count + (frame.interlaced && !frame.topFieldFirst),
                           count + (frame.interlaced && frame.topFieldFirst)};
  }
  return witnesses;
}

void ExpectSequenceParameters(const TracedUnit& sps, const DXVA_PicParams_H264& sent) {
  EXPECT_EQ(sps.Get("pic_width_in_mbs_minus1"), sent.wFrameWidthInMbsMinus1);
  EXPECT_EQ((sps.Get("pic_height_in_map_units_minus1") + 1) * (2 - sps.Get("frame_mbs_only_flag")),
            sent.wFrameHeightInMbsMinus1 + 1);
  EXPECT_EQ(sps.Get("max_num_ref_frames"), sent.num_ref_frames);
  EXPECT_EQ(sps.Get("mb_adaptive_frame_field_flag"), +sent.MbaffFrameFlag);
  const std::map<int64_t, int> profileClasses = {{66, 0}, {77, 1}, {100, 2}, {244, 1}};
  EXPECT_EQ(profileClasses.at(sps.Get("profile_idc")) * 64 + sps.Get("level_idc"), sent.Reserved8BitsA);
  EXPECT_TRACED(sps, sent, chroma_format_idc, 1);
  EXPECT_TRACED(sps, sent, frame_mbs_only_flag);
  EXPECT_TRACED(sps, sent, bit_depth_luma_minus8);
  EXPECT_TRACED(sps, sent, bit_depth_chroma_minus8);
  EXPECT_TRACED(sps, sent, log2_max_frame_num_minus4);
  EXPECT_TRACED(sps, sent, pic_order_cnt_type);
  EXPECT_TRACED(sps, sent, log2_max_pic_order_cnt_lsb_minus4);
  EXPECT_TRACED(sps, sent, direct_8x8_inference_flag);
}

void ExpectPictureSetParameters(const TracedUnit& pps, const DXVA_PicParams_H264& sent) {
  EXPECT_EQ(pps.Get("num_ref_idx_l0_default_active_minus1"), sent.num_ref_idx_l0_active_minus1);
  EXPECT_EQ(pps.Get("num_ref_idx_l1_default_active_minus1"), sent.num_ref_idx_l1_active_minus1);
  EXPECT_EQ(pps.Get("bottom_field_pic_order_in_frame_present_flag"), sent.pic_order_present_flag);
  EXPECT_TRACED(pps, sent, constrained_intra_pred_flag);
  EXPECT_TRACED(pps, sent, weighted_pred_flag);
  EXPECT_TRACED(pps, sent, weighted_bipred_idc);
  EXPECT_TRACED(pps, sent, transform_8x8_mode_flag);
  EXPECT_TRACED(pps, sent, pic_init_qs_minus26);
  EXPECT_TRACED(pps, sent, pic_init_qp_minus26);
  EXPECT_TRACED(pps, sent, chroma_qp_index_offset);
  EXPECT_TRACED(pps, sent, second_chroma_qp_index_offset, pps.Get("chroma_qp_index_offset"));
  EXPECT_TRACED(pps, sent, entropy_coding_mode_flag);
  EXPECT_TRACED(pps, sent, deblocking_filter_control_present_flag);
  EXPECT_TRACED(pps, sent, redundant_pic_cnt_present_flag);
}

void ExpectPictureParameters(const Witness& witness, const DXVA_PicParams_H264& sent) {
  ExpectSequenceParameters(*witness.pSps, sent);
  ExpectPictureSetParameters(*witness.pPps, sent);
  EXPECT_TRACED(witness.Slice(), sent, frame_num);
  EXPECT_TRACED(witness.Slice(), sent, field_pic_flag);
  EXPECT_EQ(witness.Slice().Get("nal_ref_idc") != 0, +sent.RefPicFlag);
  EXPECT_EQ(witness.Slice().Get("slice_type") % 5 == 2, +sent.IntraPicFlag);
  EXPECT_EQ(witness.orderCounts, std::pair(+sent.CurrFieldOrderCnt[0], +sent.CurrFieldOrderCnt[1]));
  EXPECT_EQ(std::tuple(1, 1, 0), std::tuple(+sent.MbsConsecutiveFlag, +sent.ContinuationFlag, +sent.Reserved8BitsB));
}

// Whether the memory operations of a picture name only frames that were decoded. After a start elsewhere than at an
// IDR picture they may also unmark frames from before it, which the decoder never had.
enum class Marking { OfDecodedFrames, OfAnyFrames };

// FFmpeg does not show its list. But the list must hold every frame that a slice names and as many as it uses, may
// hold no more than the stream allows, and must describe each as it was itself submitted.
void ExpectReferences(const Witness& witness, const DXVA_PicParams_H264& sent,
                      const std::map<int, DXVA_PicParams_H264>& referencesByOrderCount,
                      Marking marking = Marking::OfDecodedFrames) {
  std::set<int64_t> frameNums;
  for (int i = 0; i < 16 && sent.RefFrameList[i].bPicEntry != 0xFF; ++i) {
    const DXVA_PicParams_H264& reference = referencesByOrderCount.at(+sent.FieldOrderCntList[i][0]);
    EXPECT_EQ(reference.CurrPic.bPicEntry, sent.RefFrameList[i].bPicEntry);
    EXPECT_EQ(+reference.frame_num, +sent.FrameNumList[i]);
    frameNums.insert(sent.FrameNumList[i]);
  }
  EXPECT_EQ((1u << 2 * frameNums.size()) - 1, +sent.UsedForReferenceFlags);
  EXPECT_LE(frameNums.size(), witness.IsIdr() ? 0 : sent.num_ref_frames);

  const TracedUnit& slice = witness.Slice();
  const bool namesEachOnce = !sent.IntraPicFlag && slice.Get("ref_pic_list_modification_flag_l0") == 0;
  if (namesEachOnce) {
    EXPECT_GT(std::ssize(frameNums), slice.Get("num_ref_idx_l0_active_minus1", sent.num_ref_idx_l0_active_minus1));
  }
  const int64_t frameNumMask = (16 << sent.log2_max_frame_num_minus4) - 1;
  int64_t predicted = 0;
  int64_t direction = 0;
  for (const auto& [name, value] : slice.elements) {
    if (name.starts_with("ref_pic_list_modification_flag")) predicted = sent.frame_num;
    if (name == "modification_of_pic_nums_idc") direction = value == 0 ? -1 : 1;
    if (name == "abs_diff_pic_num_minus1") {
      predicted += direction * (value + 1);
      EXPECT_TRUE(frameNums.contains(predicted & frameNumMask));
    }
    if (name == "difference_of_pic_nums_minus1" && marking == Marking::OfDecodedFrames) {
      EXPECT_TRUE(frameNums.contains((sent.frame_num - value - 1) & frameNumMask));
    }
  }
}

// The slices follow each other without a gap, and each is found in the packet.
void ExpectSlices(const Witness& witness, const Bytes& packet, const Bytes& control, const Bytes& bitstream) {
  ASSERT_EQ(witness.slices.size() * sizeof(DXVA_Slice_H264_Short), control.size());
  size_t offset = 0;
  for (size_t i = 0; i < witness.slices.size(); ++i) {
    const auto slice = dxva::StructureFrom<DXVA_Slice_H264_Short>(ByteSpan(control).subspan(10 * i));
    ASSERT_EQ(offset, +slice.BSNALunitDataLocation);
    ASSERT_LE(offset + slice.SliceBytesInBuffer, bitstream.size());
    const ByteSpan unit =
        TrimTrailingZeros(ByteSpan(bitstream).subspan(offset, slice.SliceBytesInBuffer)).subspan(i == 0 ? 3 : 4);
    EXPECT_EQ(witness.slices[i]->Get("nal_unit_type"), unit[0] & 0x1F);
    const auto found = std::ranges::search(packet, unit);
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(i + 1 == witness.slices.size(), found.end() == packet.end());
    offset += slice.SliceBytesInBuffer;
  }
  EXPECT_EQ(bitstream.size(), offset);
}

class H264Streams : public DriverTest, public ::testing::WithParamInterface<StreamRow> {
 protected:
  const Stream m_stream = LoadStream("h264_", GetParam());
  const std::vector<Witness> m_witnesses = WitnessesOf(m_stream);
};

INSTANTIATE_TEST_SUITE_P(, H264Streams, ::testing::ValuesIn(kStreams), StreamCaseName);

TEST_P(H264Streams, DriverGetsWhatTheHeadersSayAndPicturesComeInDisplayOrder) {
  for (const Engine engine : kEngines) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    emulator::StartRecording();
    const std::vector<OutputPicture> pictures = DecoderHarness(engine, ZEV_CODEC_H264).Decode(m_stream.file);
    const std::vector<emulator::Submission> submissions = emulator::RecordedSubmissions();
    ASSERT_EQ(m_witnesses.size(), submissions.size());
    ASSERT_NO_FATAL_FAILURE(ExpectProbedPictures(m_stream, pictures));

    for (size_t i = 0; i < pictures.size(); ++i) {
      const ProbedFrame& frame = m_stream.frames[i];
      const ZEV_FRAME_TYPE interleaved =
          frame.topFieldFirst ? ZEV_FRAME_INTERLEAVED_TOP_FIRST : ZEV_FRAME_INTERLEAVED_BOTTOM_FIRST;
      EXPECT_EQ(frame.interlaced ? interleaved : ZEV_FRAME_PROGRESSIVE, pictures[i].frameType);
    }

    std::map<int, DXVA_PicParams_H264> references;
    for (size_t i = 0; i < submissions.size(); ++i) {
      SCOPED_TRACE("packet " + std::to_string(i));
      const std::vector<emulator::SubmittedBuffer>& buffers = submissions[i].buffers;
      ASSERT_EQ(4u, buffers.size());
      const auto sent = dxva::StructureFrom<DXVA_PicParams_H264>(buffers[0].bytes);
      ExpectPictureParameters(m_witnesses[i], sent);
      ExpectReferences(m_witnesses[i], sent, references);
      ExpectSlices(m_witnesses[i], m_stream.file.packets[i], buffers[2].bytes, buffers[3].bytes);
      if (sent.RefPicFlag) references[+sent.CurrFieldOrderCnt[0]] = sent;
    }
  }
}

void ExpectVui(const TracedUnit& sps, const ZEVH264VuiParameters& vui) {
  EXPECT_TRACED(sps, vui, aspect_ratio_idc);
  EXPECT_TRACED(sps, vui, sar_width);
  EXPECT_TRACED(sps, vui, sar_height);
  EXPECT_TRACED(sps, vui, overscan_appropriate_flag);
  EXPECT_TRACED(sps, vui, video_format);
  EXPECT_TRACED(sps, vui, video_full_range_flag);
  EXPECT_TRACED(sps, vui, colour_primaries);
  EXPECT_TRACED(sps, vui, transfer_characteristics);
  EXPECT_TRACED(sps, vui, matrix_coefficients, 2);
  EXPECT_TRACED(sps, vui, chroma_sample_loc_type_bottom_field);
  EXPECT_TRACED(sps, vui, num_units_in_tick);
  EXPECT_TRACED(sps, vui, time_scale);
  EXPECT_TRACED(sps, vui.nalHrd, bit_rate_value_minus1[0]);
  EXPECT_TRACED(sps, vui.nalHrd, cpb_size_value_minus1[0]);
  EXPECT_TRACED(sps, vui.nalHrd, initial_cpb_removal_delay_length_minus1);
  EXPECT_TRACED(sps, vui, log2_max_mv_length_vertical);
  EXPECT_TRACED(sps, vui, max_num_reorder_frames);
  EXPECT_TRACED(sps, vui, max_dec_frame_buffering);
}

void ExpectSliceValues(const Witness& witness, const ZEVH264Slice& slice) {
  const TracedUnit& traced = witness.Slice();
  EXPECT_TRACED(traced, slice, first_mb_in_slice);
  EXPECT_TRACED(traced, slice, disable_deblocking_filter_idc);
  EXPECT_EQ(traced.Get("slice_type") % 5, slice.slice_type);
  EXPECT_EQ(2 * traced.Get("slice_alpha_c0_offset_div2"), slice.FilterOffsetA);
  EXPECT_EQ(2 * traced.Get("slice_beta_offset_div2"), slice.FilterOffsetB);
  EXPECT_EQ(26 + witness.pPps->Get("pic_init_qp_minus26") + traced.Get("slice_qp_delta"), slice.SliceQPY);
  if (!traced.Has("luma_log2_weight_denom")) return;
  EXPECT_TRACED(traced, slice.weights, luma_log2_weight_denom);
  EXPECT_EQ(traced.Get("luma_weight_l0[0]"), slice.weights.luma[0][0].weight);
  EXPECT_EQ(traced.Get("luma_offset_l0[1]"), slice.weights.luma[1][0].offset);
  EXPECT_EQ(traced.Get("chroma_weight_l0[0][1]"), slice.weights.chroma[0][0][1].weight);
}

TEST_P(H264Streams, RecordHoldsWhatTheDriverIsNotSent) {
  ParserRig rig;
  rig.parser.ReadExtraData(m_stream.file.extradata);
  for (size_t i = 0; i < m_witnesses.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const Witness& witness = m_witnesses[i];
    const ZEVParsedDataH264& record = rig.Parse(m_stream.file.packets[i]);
    ExpectVui(*witness.pSps, record.sps.vui);
    ExpectSliceValues(witness, record.slices[0]);
    EXPECT_TRACED(witness.Slice(), record, nal_ref_idc);
    EXPECT_TRACED(witness.Slice(), record, direct_spatial_mv_pred_flag, record.direct_spatial_mv_pred_flag);
    EXPECT_EQ(witness.pTiming ? witness.pTiming->Get("pic_struct") : 0, record.pic_struct);
  }
}

// The streams whose groups begin at IDR pictures, at recovery points, or at I pictures alone.
constexpr StreamRow kStartingStreams[] = {"open_gop.mp4",     "recovery.mkv",      "recovery_then_idr.mp4",
                                          "recovery_ip.h264", "closed_groups.mp4", "no_idr.h264",
                                          "intra_refresh.mp4"};

// What a decoder that starts at a packet may start at, by FFmpeg's reading of each packet's headers.
struct StartWitness {
  bool isIdr = false;
  bool isIntra = false;
  bool isReference = false;
  int64_t frameNum = 0;
  std::optional<int64_t> recoveryFrameCount;  // of a recovery point in the packet
};

std::vector<StartWitness> StartWitnessesOf(const Stream& stream) {
  std::vector<StartWitness> witnesses(stream.file.packets.size());
  for (const TracedUnit& unit : stream.units) {
    if (unit.packet < 0) continue;
    StartWitness& witness = witnesses.at(unit.packet);
    if (unit.title == "Recovery Point") witness.recoveryFrameCount = unit.Get("recovery_frame_cnt");
    if (unit.title != "Slice Header" || unit.Get("first_mb_in_slice") != 0) continue;
    witness.isIdr = unit.Get("nal_unit_type") == 5;
    witness.isIntra = unit.Get("slice_type") % 5 == 2;
    witness.isReference = unit.Get("nal_ref_idc") != 0;
    witness.frameNum = unit.Get("frame_num");
  }
  return witnesses;
}

// The rule, in packets: the stream starts at its first IDR picture from `cut` on, or at the reference picture that a
// recovery point names, counted in frame_num, whichever comes first; when neither has come, at an I picture, where
// FFmpeg would show nothing at all. Nothing when it does not start.
std::optional<int> StartAfter(const std::vector<StartWitness>& witnesses, int cut, int64_t maxFrameNum) {
  std::optional<int64_t> named;
  for (int packet = cut; packet < std::ssize(witnesses); ++packet) {
    const StartWitness& witness = witnesses[packet];
    if (witness.recoveryFrameCount && !named) named = (witness.frameNum + *witness.recoveryFrameCount) % maxFrameNum;
    if (witness.isIdr || (witness.isReference && witness.frameNum == named) || (witness.isIntra && !named)) {
      return packet;
    }
  }
  return std::nullopt;
}

// The packets that a decoder that starts at `cut` decodes but never shows (H.264 D.2.8): from the first recovery point
// on, up to the packet at which the stream starts. None where it starts at an IDR or I picture that comes first.
std::vector<int> HiddenAfter(const std::vector<StartWitness>& witnesses, int cut, std::optional<int> start) {
  std::vector<int> hidden;
  for (int packet = cut; packet < start.value_or(static_cast<int>(witnesses.size())); ++packet) {
    if (!hidden.empty() || witnesses[packet].recoveryFrameCount) hidden.push_back(packet);
  }
  return hidden;
}

// The packet of the file that holds a submitted picture's first slice.
int PacketOf(const emulator::Submission& submission, const PacketFile& file) {
  const auto slice = dxva::StructureFrom<DXVA_Slice_H264_Short>(submission.buffers.at(2).bytes);
  const ByteSpan unit =
      TrimTrailingZeros(ByteSpan(submission.buffers.at(3).bytes).subspan(0, slice.SliceBytesInBuffer)).subspan(3);
  const auto holds = [&](const Bytes& packet) { return !std::ranges::search(packet, unit).empty(); };
  return static_cast<int>(std::ranges::find_if(file.packets, holds) - file.packets.begin());
}

// The packets from `cut` on; those of Annex B take the parameter sets of the first packet along.
PacketFile CutAt(const PacketFile& file, int cut) {
  PacketFile rest = file;
  rest.packets.erase(rest.packets.begin(), rest.packets.begin() + cut);
  if (!file.extradata.empty()) return rest;
  Bytes sets;
  ByteSpan first = file.packets.at(0);
  while (const std::optional<ByteSpan> unit = TakeStartCodedUnit(first)) {
    const int type = unit->empty() ? 0 : unit->front() & 0x1F;
    if (type == 7 || type == 8) sets = Join({sets, {0, 0, 0, 1}, Bytes(unit->begin(), unit->end())});
  }
  rest.packets.at(0).insert(rest.packets[0].begin(), sets.begin(), sets.end());
  return rest;
}

class H264Starts : public DriverTest, public ::testing::WithParamInterface<StreamRow> {};

INSTANTIATE_TEST_SUITE_P(, H264Starts, ::testing::ValuesIn(kStartingStreams), StreamCaseName);

// A cut, or a seek, in the middle of a group or at its first packet: whatever may predict from a picture before the
// start never reaches the driver, but for the pictures from a recovery point to the one that it names, which are
// decoded and not shown; and the rest comes out in FFmpeg's order, predicting only from pictures decoded since the
// start. Cut at each of the first two groups that begin after the stream's first picture, at its packet and one after
// it, and 15 packets before the next; and right after the first picture.
TEST_P(H264Starts, PicturesThatMayPredictFromBeforeTheStartAreLeftOut) {
  const Stream stream = LoadStream("h264_", GetParam());
  const std::vector<StartWitness> witnesses = StartWitnessesOf(stream);
  const std::vector<Witness> headers = WitnessesOf(stream);
  const auto sps = std::ranges::find(stream.units, "Sequence Parameter Set", &TracedUnit::title);
  ASSERT_NE(stream.units.end(), sps);
  const int64_t maxFrameNum = int64_t{16} << sps->Get("log2_max_frame_num_minus4");

  std::vector<int> groups;  // the packets after the first at which a group begins
  for (int packet = 1; packet < std::ssize(witnesses) && groups.size() < 2; ++packet) {
    const StartWitness& witness = witnesses[packet];
    if (witness.isIdr || witness.isIntra || witness.recoveryFrameCount) groups.push_back(packet);
  }
  ASSERT_EQ(2u, groups.size());
  std::set<int> cuts = {1, groups[0], groups[0] + 1, groups[1] + 1};
  if (groups[1] > 15) cuts.insert(groups[1] - 15);

  constexpr size_t kPlayed = 3;  // packets before the seek
  for (const int cut : cuts) {
    SCOPED_TRACE("cut at packet " + std::to_string(cut));
    std::vector<int> shown;  // from the first picture on, in display order
    const std::optional<int> start = StartAfter(witnesses, cut, maxFrameNum);
    if (start) {
      const auto first = std::ranges::find(stream.frames, *start, &ProbedFrame::packet);
      for (auto frame = first; frame != stream.frames.end(); ++frame) {
        if (frame->packet >= *start) shown.push_back(frame->packet);
      }
    }
    const std::vector<int> hidden = HiddenAfter(witnesses, cut, start);
    std::vector<int> decoded = hidden;  // in decode order, one picture for each packet
    decoded.insert(decoded.end(), shown.begin(), shown.end());
    std::ranges::sort(decoded);

    for (const Engine engine : kEngines) {
      SCOPED_TRACE(::testing::PrintToString(engine));
      emulator::StartRecording();
      const PacketFile cutFile = CutAt(stream.file, cut);
      std::vector<int> packets = PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264).Decode(cutFile));
      for (int& packet : packets) packet += cut;
      EXPECT_EQ(shown, packets);

      std::vector<int> sent;
      std::map<int, DXVA_PicParams_H264> references;  // those decoded since the start
      for (const emulator::Submission& submission : emulator::RecordedSubmissions()) {
        const int packet = cut + PacketOf(submission, cutFile);
        SCOPED_TRACE("packet " + std::to_string(packet));
        const auto parameters = dxva::StructureFrom<DXVA_PicParams_H264>(submission.buffers.at(0).bytes);
        if (std::ranges::find(shown, packet) != shown.end()) {
          ExpectReferences(headers.at(packet), parameters, references, Marking::OfAnyFrames);
        }
        if (parameters.RefPicFlag) references[+parameters.CurrFieldOrderCnt[0]] = parameters;
        sent.push_back(packet);
      }
      EXPECT_EQ(decoded, sent) << "the pictures sent: those shown, and those that a recovery point hides";

      if (cut <= static_cast<int>(kPlayed)) continue;  // the seek goes on from the packets played
      emulator::StartRecording();
      packets = PacketsOf(DecoderHarness(engine, ZEV_CODEC_H264)
                              .Decode(stream.file, {.from = kPlayed, .to = static_cast<size_t>(cut)}));
      std::erase_if(packets, [&](int packet) { return packet < cut; });
      EXPECT_EQ(shown, packets);
      EXPECT_EQ(kPlayed + decoded.size(), emulator::RecordedSubmissions().size());
    }
  }
}

using H264Matrices = DriverTest;

TEST_F(H264Matrices, ReachTheDriverInRasterOrder) {
  emulator::StartRecording();
  DecoderHarness(Engine::Direct3D11, ZEV_CODEC_H264).Decode(LoadStream("h264_matrices.h264").file);
  const auto sent = dxva::StructureFrom<DXVA_Qmatrix_H264>(emulator::RecordedSubmissions().at(0).buffers.at(1).bytes);
  Bytes given(16);  // to the encoder, for every 4x4 list
  std::iota(given.begin(), given.end(), 10);
  EXPECT_THAT(sent.bScalingLists4x4, Each(::testing::ElementsAreArray(given)));
  EXPECT_THAT(sent.bScalingLists8x8, Each(Each(16)));
}

}  // namespace
}  // namespace zev::test::h264
