// The books behind control.h, as every emulated API keeps them: calls, injected failures, misuse and live objects.
// Any thread may call anything here.
#pragma once

#include <windows.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "emulator/export.h"

namespace zev::emulator {

struct Argument {
  template <class T>
  requires std::integral<T> || std::is_enum_v<T> Argument(const char* argumentName, T argumentValue)
      : name(argumentName), value(static_cast<int64_t>(argumentValue)) {}

  const char* name;
  int64_t value;
};
using Arguments = std::initializer_list<Argument>;

// Counts and records a call. Answers S_OK, or the failure that a test has ordered for it.
[[nodiscard]] ZEV_EMULATOR_API HRESULT Enter(std::string_view call, Arguments arguments = {});

// Counts and records a call that has no way to fail.
ZEV_EMULATOR_API void Note(std::string_view call, Arguments arguments = {});

// Fails the running test. Answers E_INVALIDARG, so that a method can return it.
ZEV_EMULATOR_API HRESULT Misuse(std::string_view call, std::string_view what);

// Names the method and stops the process: going on would let a test pass on behaviour that nobody wrote.
[[noreturn]] ZEV_EMULATOR_API void StopAtUnimplemented(std::string_view call);

// Counts its owner as a live driver object. `kind` must outlive it.
class ZEV_EMULATOR_API LiveObject {
 public:
  explicit LiveObject(std::string_view kind);
  ~LiveObject();
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;

 private:
  std::string_view m_kind;
  uint32_t m_generation;
};

}  // namespace zev::emulator

#define ZEV_RETURN_IF_FAILED(call)                                       \
  do {                                                                   \
    if (const HRESULT failure = (call); FAILED(failure)) return failure; \
  } while (false)
