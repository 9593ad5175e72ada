// The H.264 parser proper: from extradata and samples to one record for each coded picture. It reads headers only, and
// drops every NAL unit that is damaged. Plain C++; one thread at a time.
#pragma once

#include <optional>
#include <vector>

#include "parsers/bitstream/byte_span.h"
#include "parsers/bitstream/record_output.h"
#include "parsers/h264/mp4_to_annex_b.h"
#include "parsers/h264/nal_unit.h"
#include "parsers/h264/parameter_sets.h"
#include "parsers/h264/picture_assembler.h"
#include "parsers/h264/random_access.h"
#include "parsers/h264/sei.h"
#include "zev/result.h"
#include "zev/types.h"

namespace zev::h264 {

class Parser {
 public:
  // A stereo parser writes ZEVParsedDataH264MVC for every view; the other ZEVParsedDataH264 for the base view.
  explicit Parser(bool isMVC) : m_isMVC(isMVC) {}

  // Keeps the parameter sets of an avcC record or of Annex B extradata. It does not disturb an input at hand.
  void ReadExtraData(ByteSpan extradata);

  // The sample replaces what is left of the last one, and must live until ParsePicture has answered ZEV_OK. With excess
  // header elimination a slice runs to the end of the sample, and the record gets it without start code and headers.
  void SetInput(ByteSpan sample, bool eliminateExcessHeaders = false);

  // Writes the input's next picture, if it has one. ZEV_REPEAT when input is left after it; ZEV_OUT_OF_MEMORY when the
  // output has no room, in which case the next call tries the same picture again. Pictures that may predict from
  // before the start of the stream give no record, but for those that later ones predict from (RandomAccess).
  ZEV_RESULT ParsePicture(RecordOutput& output);

  // Whether the picture that ParsePicture wrote last is to be shown. One that is not is decoded only for the pictures
  // that predict from it: it lies between a recovery point and the picture that it names.
  bool IsPictureShown() const { return m_admission == Admission::Shown; }

  // The next sample does not continue the earlier ones, as after a seek: the stream starts anew. The parameter sets
  // stay, for a stream need not repeat them at every random access point.
  void Flush() {
    m_randomAccess.Reset();
    m_sei.recoveryPoint.reset();  // of a picture before the flush
  }

  ZEVRect GetCropRect() const { return m_pActiveSps ? CropRect(*m_pActiveSps) : m_lastCrop; }
  int32_t GetDPBSize() const { return DpbSize((m_pActiveSps ? m_pActiveSps : m_sets.Sps(0)).get()); }

 private:
  // What a NAL unit means for the picture at hand.
  enum class Boundary { None, AfterUnit, BeforeUnit };

  bool CollectPicture();
  bool AdmitsPicture();
  void ReadUntilBoundary();
  Boundary HandleUnit(const NalUnit& unit);
  Boundary HandleSlice(NalUnit unit);
  void HandleParameterSet(const NalUnit& unit);
  void HandleSei(const NalUnit& unit);
  void HandlePrefix(const NalUnit& unit);
  void HandlePartitionA(const NalUnit& unit);
  void HandlePartitionBOrC(const NalUnit& unit);
  ExpGolombReader HeaderReader(const NalUnit& unit);
  template <typename Record>
  bool WriteRecord(RecordOutput& output);

  const bool m_isMVC;
  H264Mp4ToAnnexB m_converter;
  ParameterSets m_sets;
  PictureAssembler m_assembler;
  std::vector<uint8_t> m_scratch;

  ByteSpan m_rest;  // of the input, in Annex B form
  bool m_eliminateExcessHeaders = false;

  SpsPtr m_pActiveSps;
  int32_t m_lastPpsId = 0;
  ZEVRect m_lastCrop = {};
  SeiValues m_sei;
  std::optional<RecoveryPoint> m_pictureRecoveryPoint;  // of the picture at hand
  RandomAccess m_randomAccess;
  Admission m_admission = Admission::Shown;  // of the picture at hand
  int32_t m_baseViewId = 0;
  std::optional<uint32_t> m_partitionedSliceId;  // while the B and C partitions of a slice may follow
};

}  // namespace zev::h264
