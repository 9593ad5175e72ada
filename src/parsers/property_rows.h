// Rows for the property tables of the stream parser and the decoder.
#pragma once

#include "base/property_storage_ex_impl.h"
#include "zev/codec_id.h"

namespace zev {

// The empty entry ends the list, as EnumProperty passes a pointer without a length. A new codec
// goes before it.
inline constexpr ZEVPropertyEnumEntry kCodecNames[] = {
    {ZEV_CODEC_UNKNOWN, L"UNKNOWN"},
    {ZEV_CODEC_MPEG2, L"MPEG2"},
    {ZEV_CODEC_MPEG1, L"MPEG1"},
    {ZEV_CODEC_MPEG4, L"MPEG4"},
    {ZEV_CODEC_WMV3, L"WMV3"},
    {ZEV_CODEC_VC1, L"VC1"},
    {ZEV_CODEC_H264, L"H264"},
    {ZEV_CODEC_H264VLDMVC, L"H264VLDMVC"},
    {ZEV_CODEC_MJPEG, L"MJPEG"},
    {ZEV_CODEC_H265, L"H265"},
    {},
};

inline constexpr int32_t kAccessRead = ZEV_PROPERTY_ACCESS_READ;
inline constexpr int32_t kAccessReadWrite = ZEV_PROPERTY_ACCESS_READ_WRITE;
inline constexpr int32_t kAccessFull = ZEV_PROPERTY_ACCESS_FULL;

// A bool or a rectangle.
template <typename T>
ZEVPropertyInfoImpl PlainProperty(const wchar_t* pName, const wchar_t* pDescription, T initial, int32_t access) {
  // The row's type follows from the initial value: false makes a bool row, ZEVRect{} a rectangle.
  // The two empty values stand where RangeProperty puts its limits.
  return {pName, pDescription, ZEVVariantView(initial).type, 0, initial, {}, {}, access};
}

// A number or a size, from 0 to `max`.
template <typename T>
ZEVPropertyInfoImpl RangeProperty(const wchar_t* pName, const wchar_t* pDescription, T initial, T max, int32_t access) {
  // Initial value and maximum must have the same type, or T cannot be deduced: 0 and 16 give an
  // int row that runs from 0 to 16.
  return {pName, pDescription, ZEVVariantView(initial).type, 0, initial, T{}, max, access};
}

inline ZEVPropertyInfoImpl EnumProperty(const wchar_t* pName, const wchar_t* pDescription, int32_t initial,
                                        const ZEVPropertyEnumEntry* pValues, int32_t access) {
  // The type is fixed here and not taken from the int32_t initial value. The list of entries takes
  // the place of limits.
  return {pName, pDescription, ZEV_VARIANT_INT64, 0, initial, {}, {}, access, pValues};
}

inline ZEVPropertyInfoImpl InterfaceProperty(const wchar_t* pName, const wchar_t* pDescription, int32_t access) {
  // A bare nullptr has a type of its own; this constant gives the initial value and both limits
  // the type of an interface pointer.
  constexpr ZEVInterface* kNull = nullptr;
  return {pName, pDescription, ZEV_VARIANT_INTERFACE, 0, kNull, kNull, kNull, access};
}

}  // namespace zev
