// pictures_host PACKETS d3d11|d3d9|parse-only OUT
//
// Sends a video of any supported codec through the DLL's decoder, or only through its stream parser, and writes a line
// "PACKET WIDTH HEIGHT" to OUT for each picture or record. (Not to standard output, where some parsers leave remarks.)
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "examples/pictures_host/components.h"

namespace example {
namespace {

using namespace zev;

// A component passes every property of an input on to what it makes of it.
constexpr wchar_t kPacketNumber[] = L"PacketNumber";

class PictureLister {
 public:
  PictureLister(ZEVComponentPtr component, std::ostream& out) : m_pComponent(std::move(component)), m_out(out) {}

  // A packet that is refused does not end the list. Answers whether all were taken.
  bool List(const PacketFile& video) {
    bool allTaken = true;
    for (size_t number = 0; number < video.packets.size(); ++number) {
      if (video.packets[number].empty()) continue;
      const ZEVBufferPtr packet = Wrap(m_pComponent->GetContext(), video.packets[number]);
      Check(packet->SetProperty(kPacketNumber, static_cast<int64_t>(number)), "numbering the packet");
      if (const ZEV_RESULT result = Submit(packet); result != ZEV_OK && result != ZEV_NEED_MORE_INPUT) {
        std::fprintf(stderr, "packet %zu: %ls\n", number, ZEVGetResultText(result));
        allTaken = false;
      }
    }
    Drain();
    return allTaken;
  }

 private:
  ZEV_RESULT Submit(ZEVData* pPacket) {
    ZEV_RESULT result = m_pComponent->SubmitInput(pPacket);
    if (result == ZEV_RESOLUTION_CHANGED) {
      ZEVSize size = {};
      Drain();
      Check(m_pComponent->GetProperty(ZEV_VIDEO_DECODER_CURRENT_SIZE, &size), "reading the new size");
      Check(m_pComponent->Reinit(size.width, size.height), "Reinit");
      result = m_pComponent->SubmitInput(pPacket);
    }
    // ZEV_REPEAT: there is more in the same packet, for which taking the output makes room.
    while (TakeOutput() && result == ZEV_REPEAT) result = m_pComponent->SubmitInput(nullptr);
    return result;
  }

  void Drain() {
    Check(m_pComponent->Drain(), "Drain");
    TakeOutput();
  }

  // Answers whether there was any.
  bool TakeOutput() {
    for (bool any = false;; any = true) {
      ZEVDataPtr output;
      const ZEV_RESULT result = m_pComponent->QueryOutput(output.Receive());
      if (result != ZEV_REPEAT && result != ZEV_EOF) Check(result, "QueryOutput");
      if (output == nullptr) return any;

      int64_t number = 0;
      Check(output->GetProperty(kPacketNumber, &number), "reading the packet's number");
      const ZEVSize size = VisibleSize(output);
      m_out << number << ' ' << size.width << ' ' << size.height << '\n';
    }
  }

  ZEVSize VisibleSize(ZEVData* pOutput) {
    if (const ZEVSurfacePtr surface(pOutput); surface != nullptr) {
      ZEVPlane* pLuma = surface->GetPlaneAt(0);
      return {pLuma->GetWidth(), pLuma->GetHeight()};
    }
    ZEVRect crop = {};
    Check(m_pComponent->GetProperty(ZEV_VIDEO_CROP_RECT, &crop), "reading the crop");
    return {crop.Width(), crop.Height()};
  }

  const ZEVComponentPtr m_pComponent;
  std::ostream& m_out;
};

bool ListPictures(const PacketFile& video, std::wstring_view mode, std::ostream& out) {
  // The decoder takes the engine for whichever device its context has.
  const ZEVContextPtr context = CreateContext();
  if (mode == L"d3d11") Check(context->InitDX11(nullptr, ZEV_DX11_0), "InitDX11");
  if (mode == L"d3d9") Check(context->InitDX9(nullptr), "InitDX9");
  const auto create = mode == L"parse-only" ? CreateParser : CreateDecoder;
  return PictureLister(create(context, video), out).List(video);
}

}  // namespace
}  // namespace example

int wmain(int argc, wchar_t** argv) try {
  if (argc != 4) throw std::runtime_error("usage: pictures_host PACKETS d3d11|d3d9|parse-only OUT");
  const auto video = zev::PacketFile::Load(argv[1]);
  if (!video) throw std::runtime_error("the packets could not be read");

  std::ofstream out(std::filesystem::path(argv[3]), std::ios::binary);
  const bool allTaken = example::ListPictures(*video, argv[2], out);
  if (!out.flush()) throw std::runtime_error("the list could not be written");
  return allTaken ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "error: %s\n", error.what());
  return 1;
}
