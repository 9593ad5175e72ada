#include "decoder/io_caps.h"

#include <algorithm>

namespace zev {
namespace {

template <typename T>
using FlaggedList = std::vector<std::pair<T, bool>>;

template <typename T>
void StoreIfAsked(T* pOut, T value) {
  if (pOut != nullptr) *pOut = value;
}

template <typename T>
ZEV_RESULT GetEntry(const FlaggedList<T>& list, int32_t index, T* pValue, bool* pNative) {
  if (index < 0 || index >= std::ssize(list)) return ZEV_INVALID_ARG;
  StoreIfAsked(pValue, list[index].first);
  StoreIfAsked(pNative, list[index].second);
  return ZEV_OK;
}

template <typename T>
void Populate(FlaggedList<T>& list, std::initializer_list<T> values, bool native) {
  for (const T value : values) {
    if (std::ranges::count(list, value, &std::pair<T, bool>::first) == 0) list.emplace_back(value, native);
  }
}

}  // namespace

ZEV_RESULT ZEVIOCapsImpl::QueryInterface(const GUID& iid, void** ppInterface) {
  return ZEVQueryInterfaces<>(this, iid, ppInterface);
}

void ZEVIOCapsImpl::GetWidthRange(int32_t* pMinWidth, int32_t* pMaxWidth) {
  StoreIfAsked(pMinWidth, m_smallest.width);
  StoreIfAsked(pMaxWidth, m_largest.width);
}

void ZEVIOCapsImpl::GetHeightRange(int32_t* pMinHeight, int32_t* pMaxHeight) {
  StoreIfAsked(pMinHeight, m_smallest.height);
  StoreIfAsked(pMaxHeight, m_largest.height);
}

ZEV_RESULT ZEVIOCapsImpl::GetFormatAt(int32_t index, ZEV_SURFACE_FORMAT* pFormat, bool* pNative) {
  return GetEntry(m_formats, index, pFormat, pNative);
}

ZEV_RESULT ZEVIOCapsImpl::GetMemoryTypeAt(int32_t index, ZEV_MEMORY_TYPE* pType, bool* pNative) {
  return GetEntry(m_memoryTypes, index, pType, pNative);
}

void ZEVIOCapsImpl::SetResolution(ZEVSize smallest, ZEVSize largest) {
  m_smallest = smallest;
  m_largest = largest;
}

void ZEVIOCapsImpl::PopulateSurfaceFormats(std::initializer_list<ZEV_SURFACE_FORMAT> formats, bool native) {
  Populate(m_formats, formats, native);
}

void ZEVIOCapsImpl::PopulateMemoryTypes(std::initializer_list<ZEV_MEMORY_TYPE> types, bool native) {
  Populate(m_memoryTypes, types, native);
}

}  // namespace zev
