// The DXGI adapter. For any thread.
#pragma once

#include "emulator/control.h"
#include "emulator/core/object.h"

namespace zev::emulator {

// Holds its Adapter by value, so its answers do not depend on the factory that made it.
class DxgiAdapter final : public Object<IDXGIAdapter1> {
 public:
  explicit DxgiAdapter(Adapter adapter);

  // The reference points into this object, so it must not outlive it.
  [[nodiscard]] const Adapter& Hardware() const { return m_adapter; }

  HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override;
  HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* description) override;

 private:
  Adapter m_adapter;
};

}  // namespace zev::emulator
