// A description of one side of a component, filled by a derived class's constructor and constant after it. Any thread.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "base/interface_impl.h"
#include "zev/caps.h"

namespace zev {

class ZEVIOCapsImpl : public ZEVInterfaceImpl<ZEVIOCaps> {
 public:
  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override;

  void ZEV_CALL GetWidthRange(int32_t* pMinWidth, int32_t* pMaxWidth) override;
  void ZEV_CALL GetHeightRange(int32_t* pMinHeight, int32_t* pMaxHeight) override;
  int32_t ZEV_CALL GetVerticalAlignment() override { return m_verticalAlignment; }
  int32_t ZEV_CALL GetFormatCount() override { return static_cast<int32_t>(m_formats.size()); }
  ZEV_RESULT ZEV_CALL GetFormatAt(int32_t index, ZEV_SURFACE_FORMAT* pFormat, bool* pNative) override;
  int32_t ZEV_CALL GetMemoryTypeCount() override { return static_cast<int32_t>(m_memoryTypes.size()); }
  ZEV_RESULT ZEV_CALL GetMemoryTypeAt(int32_t index, ZEV_MEMORY_TYPE* pType, bool* pNative) override;
  bool ZEV_CALL IsInterlacedSupported() override { return m_interlacedSupported; }

 protected:
  void SetResolution(ZEVSize smallest, ZEVSize largest);
  void SetVerticalAlignment(int32_t alignment) { m_verticalAlignment = alignment; }
  void SetInterlacedSupported(bool supported) { m_interlacedSupported = supported; }

  // A value that is listed already keeps its place and its flag.
  void PopulateSurfaceFormats(std::initializer_list<ZEV_SURFACE_FORMAT> formats, bool native);
  void PopulateMemoryTypes(std::initializer_list<ZEV_MEMORY_TYPE> types, bool native);

 private:
  ZEVSize m_smallest = {-1, -1};
  ZEVSize m_largest = {-1, -1};
  int32_t m_verticalAlignment = -1;
  bool m_interlacedSupported = false;
  std::vector<std::pair<ZEV_SURFACE_FORMAT, bool>> m_formats;  // each with whether it is native
  std::vector<std::pair<ZEV_MEMORY_TYPE, bool>> m_memoryTypes;
};

}  // namespace zev
