#include "mft/mf_library.h"

#include "base/process_wide.h"

namespace zev {
namespace {

// Outlives the descriptor and every other global object that holds something of Media Foundation's.
[[gnu::init_priority(kServicePriority)]] ProcessWide<MFPlatLibrary> g_library;

}  // namespace

bool MFPlatLibrary::Load() noexcept {
  if (!m_Platform) m_Platform = Library(L"mfplat.dll");
  if (m_Platform && !m_Renderer) m_Renderer = Library(L"evr.dll");
  if (!m_Renderer) {
    Unload();
    return false;
  }

  m_Platform.GetProc("MFTRegister", &MFTRegister.pFunction);
  m_Platform.GetProc("MFTUnregister", &MFTUnregister.pFunction);
  m_Platform.GetProc("MFCreateAttributes", &MFCreateAttributes.pFunction);
  m_Platform.GetProc("MFCreateMediaType", &MFCreateMediaType.pFunction);
  m_Platform.GetProc("MFCreateSample", &MFCreateSample.pFunction);
  m_Platform.GetProc("MFCreateDXGISurfaceBuffer", &MFCreateDXGISurfaceBuffer.pFunction);
  m_Platform.GetProc("MFCreateEventQueue", &MFCreateEventQueue.pFunction);
  m_Platform.GetProc("MFCreateMediaEvent", &MFCreateMediaEvent.pFunction);
  m_Platform.GetProc("MFCreateMemoryBuffer", &MFCreateMemoryBuffer.pFunction);
  m_Renderer.GetProc("MFCreateDXSurfaceBuffer", &MFCreateDXSurfaceBuffer.pFunction);
  m_Renderer.GetProc("MFCreateVideoSampleFromSurface", &MFCreateVideoSampleFromSurface.pFunction);
  return true;
}

void MFPlatLibrary::Unload() noexcept {
  static_cast<MFEntryPoints&>(*this) = {};
  m_Renderer = {};
  m_Platform = {};
}

const MFPlatLibrary& MFPlat() noexcept { return *g_library.Get(); }

}  // namespace zev
