// How the MJPEG decoder presents itself to COM and Media Foundation: its descriptor and its class factory. Any thread.
#pragma once

#include "mft/class_factory.h"
#include "mft/descriptor.h"

namespace zev {

class ZEVMjpegDecoderMFTDescriptor final : public ZEVMFTDescriptor {
 public:
  ZEVMjpegDecoderMFTDescriptor() noexcept;

  bool IsInputCompressed() const override { return true; }
  bool IsOutputCompressed() const override { return false; }
};

class MJpegClassFactory final : public ZEVMFTClassFactory {
 public:
  using ZEVMFTClassFactory::ZEVMFTClassFactory;

  // Also lets Media Foundation use hardware decoders at all. Others rely on that too, so unregistering leaves it.
  HRESULT RegisterServer(HMODULE module) noexcept override;

 private:
  ComPtr<ZEVAsyncMFT> CreateTransform() override;
};

}  // namespace zev
