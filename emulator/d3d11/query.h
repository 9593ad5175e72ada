// The Direct3D 11 event query; the immediate context issues and polls it.
#pragma once

#include "emulator/core/gpu.h"
#include "emulator/core/object.h"

namespace zev::emulator {

class Query11 final : public Object<ID3D11Query>, public Fence {
 public:
  explicit Query11(Gpu& gpu) : Object("ID3D11Query"), Fence(gpu) {}
};

}  // namespace zev::emulator
