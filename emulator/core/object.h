// The base of every COM object of the emulator: counted, strict about methods it lacks and about calls after its
// death. Any thread may add and release references.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "emulator/ledger.h"
#include "emulator_stubs.h"

namespace zev::emulator {

using Microsoft::WRL::ComPtr;

// How a stub answers a method that its object does not override.
struct Unimplemented {
  template <class Result>
  static Result Answer(const char* call) {
    StopAtUnimplemented(call);
  }
};

// How a stub answers from the place where an object used to be.
struct Dead {
  template <class Result>
  static Result Answer(const char* call) {
    [[maybe_unused]] const HRESULT failure = Misuse(call, "called on an object after its last release");
    if constexpr (std::is_same_v<Result, HRESULT>) {
      return failure;
    } else {
      return Result();
    }
  }
};

// What an interface pointer leads back to when it is one of the emulator's.
class AnyObject {
 public:
  virtual ~AnyObject() = default;
  AnyObject(const AnyObject&) = delete;
  AnyObject& operator=(const AnyObject&) = delete;

  virtual IUnknown* Identity() = 0;

  // Null for a null pointer and for a foreign or dead object. No reference is added.
  static AnyObject* Behind(IUnknown* unknown);

 protected:
  static constexpr GUID kIID = {0x6B0F3C52, 0x91D4, 0x4E7A, {0xB3, 0x58, 0x2C, 0x0D, 0x7E, 0x41, 0xA9, 0x16}};

  explicit AnyObject(std::string_view kind) : m_live(kind) {}

  // Frees the memory of a destroyed object only after many more have died.
  static void Quarantine(void* memory);

 private:
  LiveObject m_live;
};

template <class T>
T* Resolve(IUnknown* unknown) {
  return dynamic_cast<T*>(AnyObject::Behind(unknown));
}

template <class First, class... Further>
class Object : public Stub<First, Unimplemented>, public Stub<Further, Unimplemented>..., public AnyObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == kIID) {
      *object = static_cast<AnyObject*>(this);
      return S_OK;
    }
    if (Hides(iid)) return E_NOINTERFACE;
    if (Stub<First, Dead>::Answers(iid)) return HandOutSelf<First>(object);

    HRESULT result = E_NOINTERFACE;
    (void)(QueryFurther<Further>(iid, object, result) || ...);
    return result;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return m_pWhole != nullptr ? m_pWhole->AddRef() : ++m_references; }

  ULONG STDMETHODCALLTYPE Release() override {
    if (m_pWhole != nullptr) return m_pWhole->Release();
    const ULONG references = --m_references;
    if (references == 0) Destroy();
    return references;
  }

  IUnknown* Identity() final { return static_cast<First*>(this); }

  // Leaves a stub behind each interface pointer, so that a late call is reported instead of running on freed memory.
  void Destroy() {
    void* memory = dynamic_cast<void*>(this);
    const std::array<void*, 1 + sizeof...(Further)> interfaces = {static_cast<First*>(this),
                                                                  static_cast<Further*>(this)...};
    this->~Object();
    auto place = interfaces.begin();
    new (*place) Stub<First, Dead>;
    (new (*++place) Stub<Further, Dead>, ...);
    Quarantine(memory);
  }

 protected:
  // An object with a `whole` is a `Part` of it and shares its reference count.
  explicit Object(std::string_view kind, IUnknown* whole = nullptr) : AnyObject(kind), m_pWhole(whole) {}

  [[nodiscard]] virtual bool Hides(REFIID /*iid*/) const { return false; }

 private:
  template <class Interface>
  HRESULT HandOutSelf(void** object) {
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  template <class Interface>
  bool QueryFurther(REFIID iid, void** object, HRESULT& result) {
    if (!Stub<Interface, Dead>::Answers(iid)) return false;
    result = Enter(Stub<Interface, Dead>::kQueryCall);
    if (SUCCEEDED(result)) result = HandOutSelf<Interface>(object);
    return true;
  }

  std::atomic<ULONG> m_references = 0;
  IUnknown* m_pWhole;
};

struct PartDeleter {
  void operator()(auto* part) const { part->Destroy(); }
};

// An object that lives exactly as long as another: the context of a device, the surface of a texture.
template <class T>
using Part = std::unique_ptr<T, PartDeleter>;

template <class T, class... Args>
Part<T> MakePart(Args&&... args) {
  return Part<T>(new T(std::forward<Args>(args)...));
}

template <class T, class... Args>
ComPtr<T> Make(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Stores a counted reference in an out parameter.
template <class T, class Interface>
HRESULT HandOut(T* object, Interface** out) {
  object->AddRef();
  *out = object;
  return S_OK;
}

template <class T, class Interface, class... Args>
HRESULT Create(Interface** out, Args&&... args) {
  return HandOut(Make<T>(std::forward<Args>(args)...).Get(), out);
}

// Clears the out parameters of a call, so that its caller finds nothing in them whichever way it fails.
template <class... Outs>
HRESULT ClearOut(std::string_view call, Outs*... outs) {
  if (((outs == nullptr) || ...)) return Misuse(call, "null out parameter");
  ((*outs = {}), ...);
  return S_OK;
}

}  // namespace zev::emulator
