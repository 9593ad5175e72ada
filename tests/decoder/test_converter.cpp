// A component module for the loader's tests. Its converter hands each input back, with all that it was told as
// properties.
#include "base/property_storage_ex_impl.h"
#include "parsers/property_rows.h"
#include "zev/component.h"

namespace zev {
namespace {

// Stands in for a real converter by marking its input instead of converting it. The exported
// factory creates it with an id, Init notes the input format, and further properties can be set
// from outside. SubmitInput writes them onto the input and holds it until QueryOutput gives the
// same object back.
class Converter final : public ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<ZEVComponent>> {
 public:
  explicit Converter(int32_t id) {
    // The rows are members, so they are complete only once the constructor body runs; Id is one of
    // them and is set after they are registered.
    SetPropertiesInfo(m_rows, std::size(m_rows));
    SetProperty(L"Id", id);
  }

  ZEV_RESULT ZEV_CALL Init(ZEV_SURFACE_FORMAT format, int32_t /*width*/, int32_t /*height*/) override {
    return SetProperty(L"InputFormat", format);
  }
  ZEV_RESULT ZEV_CALL SubmitInput(ZEVData* pData) override {
    // There is room for one input: another submitted before QueryOutput takes its place.
    m_pHeld = pData;
    return AddTo(pData, true, false);
  }
  ZEV_RESULT ZEV_CALL QueryOutput(ZEVData** ppData) override {
    *ppData = m_pHeld.Detach();
    // Detach leaves nothing held, so a second call without new input also answers ZEV_OK, but with
    // null.
    return ZEV_OK;
  }
  ZEV_RESULT ZEV_CALL Reinit(int32_t /*width*/, int32_t /*height*/) override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Terminate() override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Drain() override { return ZEV_OK; }
  ZEV_RESULT ZEV_CALL Flush() override { return ZEV_OK; }
  ZEVContext* ZEV_CALL GetContext() override { return nullptr; }
  ZEV_RESULT ZEV_CALL SetOutputDataCallback(ZEVOutputDataCallback* /*pCallback*/) override {
    return ZEV_NOT_IMPLEMENTED;
  }

 private:
  static ZEVPropertyInfoImpl Number(const wchar_t* pName) { return RangeProperty(pName, pName, 0, 1000, kAccessFull); }

  const ZEVPropertyInfoImpl m_rows[5] = {Number(L"Id"), Number(L"InputFormat"), Number(L"OutputFormat"),
                                         Number(L"MemoryType"), Number(L"ColorProfile")};
  ZEVDataPtr m_pHeld;
};

}  // namespace

// Detach hands the only reference to the caller, so the object outlives the temporary pointer.
extern "C" __declspec(dllexport) ZEV_RESULT
    ZEVCreateComponentInt(ZEVContext* /*pContext*/, int32_t id, ZEVComponent** ppComponent) {
  *ppComponent = ZEVMakeObject<Converter>(id).Detach();
  return ZEV_OK;
}

}  // namespace zev
