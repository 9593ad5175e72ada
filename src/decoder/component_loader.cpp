#include "decoder/component_loader.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/check.h"
#include "base/file_path_parser.h"
#include "base/library.h"
#include "zev/exports.h"

namespace zev {
namespace {

constexpr wchar_t kTraceScope[] = L"ComponentLoader";

constexpr int32_t kNoCodec = 1000;

struct ComponentRow {
  std::wstring_view name;
  const wchar_t* pModule;
  int32_t id;
  const char* pExport = "ZEVCreateComponentInt";
};

constexpr ComponentRow kComponents[] = {
    {L"ZEVVideoEncoderTRX_AVC", L"trx", ZEV_CODEC_H264},
    {L"ZEVVideoEncoderTRX_SVC", L"trx", ZEV_CODEC_H264_SVC},
    {L"ZEVVideoEncoderHW_AVC", L"trx", ZEV_CODEC_UNKNOWN},
    {L"ZEVVideoDecoderKOB_MPEG2", L"kob", ZEV_CODEC_MPEG2},
    {L"ZEVVideoDecoderKOB_MPEG4", L"kob", ZEV_CODEC_MPEG4},
    {L"ZEVVideoDecoderKOB_WMV3", L"kob", ZEV_CODEC_WMV3},
    {L"ZEVVideoDecoderKOB_VC1", L"kob", ZEV_CODEC_VC1},
    {L"ZEVVideoDecoderKOB_H264_AVC", L"kob", ZEV_CODEC_H264},
    {L"ZEVVideoDecoderKOB_H264_MVC", L"kob", ZEV_CODEC_H264VLDMVC},
    {L"ZEVVideoDecoderKOB_H264_SVC", L"kob", ZEV_CODEC_H264_SVC},
    {L"ZEVVideoDecoderKOB_MJPEG", L"kob", ZEV_CODEC_MJPEG},
    {L"ZEVVideoDecoderHW_H265_HEVC", L"kob", ZEV_CODEC_H265},
    {L"ZEVVideoDecoderHW_KOB", L"kob", ZEV_CODEC_UNKNOWN},
    {L"ZEVVideoConverter", L"vc", kNoCodec},
    {L"ZEVVideoProcessor", L"vp", kNoCodec},
    {L"ZEVVideoStreamParser", L"kob", ZEV_CODEC_UNKNOWN, "ZEVCreateComponentVSP"},
    {L"ZEVVideoCompositor", L"vcomp", kNoCodec},
    {L"ZEVVideoStitch", L"stitch", kNoCodec},
};

// Looks beside the core module (beside the executable when that is not loaded), beside the executable, and then
// wherever the system looks.
Library LoadComponentModule(const wchar_t* pShortName) {
  const std::wstring fileName = L"zev-component-" + std::wstring(pShortName) + kModuleSuffix;
  const HMODULE coreModule = GetModuleHandleW((std::wstring(L"zev-core") + kModuleSuffix).c_str());
  std::wstring triedPaths;
  for (const std::wstring& neighbour : {zev_get_module_path(coreModule), zev_get_exe_path(), std::wstring()}) {
    const std::wstring path = ZEVFilePathParser(neighbour).GetDirectory() + fileName;
    if (Library module(path.c_str()); module) return module;
    triedPaths += path + L'\n';
  }
  ZEV_TRACE(ZEV_TRACE_ERROR, L"zev_load_library() failed with following paths: %s", triedPaths.c_str());
  return {};
}

}  // namespace

ZEV_RESULT ZEVCreateComponent(ZEVContext* pContext, const wchar_t* pName, ZEVComponent** ppComponent) {
  ZEV_CHECK_POINTER(pName);
  ZEV_CHECK_POINTER(ppComponent);
  const ComponentRow* pRow = std::ranges::find(kComponents, std::wstring_view(pName), &ComponentRow::name);
  if (pRow == std::end(kComponents)) return ZEV_NOT_SUPPORTED;

  Library module = LoadComponentModule(pRow->pModule);
  ZEV_CHECK(module, ZEV_FAIL, L"Cannot load %s component", pRow->pModule);
  const auto create = module.GetProc<ZEVCreateComponentFunction>(pRow->pExport);
  ZEV_CHECK(create != nullptr, ZEV_FAIL, L"The %s component has no export %hs", pRow->pModule, pRow->pExport);
  module.Detach();  // nothing tells us when the last of its objects has gone
  return create(pContext, pRow->id, ppComponent);
}

}  // namespace zev
