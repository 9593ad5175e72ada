/*
 * Turns a packet file's description into a decoder or parser that is ready for input.
 * CreateDecoder and CreateParser differ only in the export and role they hand to CreateComponent,
 * which loads the DLL, makes the component, sets its properties and runs Init last. Check turns a
 * failed call into an exception, so a half-configured component is not returned. A device, where
 * one is wanted, has to be on the context beforehand, as nothing here adds one.
 */
#include "examples/pictures_host/components.h"

#include <windows.h>

#include <map>
#include <stdexcept>
#include <string>

#include "settings.h"

namespace example {
namespace {

using namespace zev;

ZEV_CODEC_ID CodecId(const PacketFile& video) {
  const std::map<std::string, ZEV_CODEC_ID> codecs = {{"mjpeg", ZEV_CODEC_MJPEG},      {"mpeg1video", ZEV_CODEC_MPEG1},
                                                      {"mpeg2video", ZEV_CODEC_MPEG2}, {"mpeg4", ZEV_CODEC_MPEG4},
                                                      {"wmv3", ZEV_CODEC_WMV3},        {"vc1", ZEV_CODEC_VC1},
                                                      {"h264", ZEV_CODEC_H264},        {"hevc", ZEV_CODEC_H265}};
  // Names match exactly, case included: "h264" is found, while "H264" throws.
  const auto found = codecs.find(video.codec);
  if (found == codecs.end()) throw std::runtime_error("there is no decoder for " + video.codec);
  return found->second;
}

// The device that the context offers, whose engine the decoder takes, in a user's words.
std::string OnDevice(ZEVContext* pContext) {
  // Direct3D 11 is named if the context has both; with neither, as in parse-only mode, the text is
  // empty.
  if (pContext->GetDX11(ZEV_DX11_0) != nullptr) return " on Direct3D 11";
  if (pContext->GetDX9(ZEV_DX9) != nullptr) return " on Direct3D 9";
  return "";
}

ZEVComponentPtr CreateComponent(const char* exportName, const char* role, ZEVContext* pContext,
                                const PacketFile& video) {
  // Never freed: surfaces and records that the DLL made may live as long as the process.
  static const HMODULE module = LoadLibraryW(kModuleFileName);
  const auto create =
      reinterpret_cast<ZEVCreateComponentFunction>(reinterpret_cast<void*>(GetProcAddress(module, exportName)));
  // Also reached when the DLL loads but has no export of that name.
  if (create == nullptr) throw std::runtime_error("the DLL could not be loaded");

  ZEVComponentPtr component;
  // CodecId throws for an unknown codec before create is called.
  Check(create(pContext, CodecId(video), component.Receive()), exportName);
  Check(component->SetProperty(ZEV_VIDEO_CODEC_ID, CodecId(video)), "setting the codec");
  if (!video.extradata.empty()) {
    Check(component->SetProperty(ZEV_VIDEO_EXTRA_DATA, Wrap(pContext, video.extradata)), "setting the extradata");
  }
  // A driver may have no profile for the codec on this device, or none for the size.
  const std::string setUp = "the " + std::string(role) + " could not be set up for " + video.codec + " at " +
                            std::to_string(video.width) + "x" + std::to_string(video.height) + OnDevice(pContext) +
                            ": Init";
  // A failure reads, for example, "the decoder could not be set up for h264 at 1920x1080 on
  // Direct3D 11: Init answered" and then the result's name.
  Check(component->Init(ZEV_SURFACE_NV12, video.width, video.height), setUp.c_str());
  return component;
}

}  // namespace

void Check(ZEV_RESULT result, const char* what) {
  // Other codes throw even if they are no failure, so callers that expect ZEV_REPEAT or ZEV_EOF
  // must sort them out first.
  if (result == ZEV_OK) return;
  // Each wide character is narrowed to one char, which keeps ASCII text intact.
  const std::wstring_view name = ZEVGetResultText(result);
  throw std::runtime_error(std::string(what) + " answered " + std::string(name.begin(), name.end()));
}

ZEVContextPtr CreateContext() {
  ZEVContextPtr context;
  Check(ZEVCreateContext(context.Receive()), "ZEVCreateContext");
  return context;
}

ZEVComponentPtr CreateDecoder(ZEVContext* pContext, const PacketFile& video) {
  return CreateComponent("ZEVCreateComponentInt", "decoder", pContext, video);
}

ZEVComponentPtr CreateParser(ZEVContext* pContext, const PacketFile& video) {
  return CreateComponent("ZEVCreateComponentVSP", "parser", pContext, video);
}

ZEVBufferPtr Wrap(ZEVContext* pContext, std::span<const uint8_t> bytes) {
  ZEVBufferPtr buffer;
  Check(
      pContext->CreateBufferFromHostNative(const_cast<uint8_t*>(bytes.data()), bytes.size(), buffer.Receive(), nullptr),
      "CreateBufferFromHostNative");
  return buffer;
}

}  // namespace example
