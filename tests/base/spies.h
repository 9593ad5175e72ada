// Ways to watch the base layer from outside.
#pragma once

#include <string>

#include "base/interface_impl.h"

namespace zev::test {

// Collects what this process writes to the debugger output.
class DebugOutputSpy {
 public:
  DebugOutputSpy();
  ~DebugOutputSpy();

  // The text since the last call.
  std::string Take();

 private:
  void* m_handler;
};

// An interface without operations, to hang a mix-in on.
class Featureless : public virtual ZEVInterface {};

// A counted object that says when it is destroyed.
class Mortal : public ZEVInterfaceImpl<ZEVInterface> {
 public:
  explicit Mortal(int* pDeaths = nullptr) : m_pDeaths(pDeaths) {}
  ~Mortal() override {
    if (m_pDeaths != nullptr) ++*m_pDeaths;
  }

  ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
    return ZEVQueryInterfaces<>(this, iid, ppInterface);
  }

 private:
  int* m_pDeaths;
};

}  // namespace zev::test
