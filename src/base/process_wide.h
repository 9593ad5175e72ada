// The holder for objects that live as long as the module, and that other static objects or threads may use.
#pragma once

namespace zev {

// Arguments for [[gnu::init_priority]]. A static object with one is built before, and destroyed after, every static
// object that has a higher one or none.
inline constexpr int kTracePriority = 101;
inline constexpr int kMonitorPriority = 102;  // the performance monitor and its logger
inline constexpr int kServicePriority = 103;

// For static destructors: true when this module is a DLL being freed by a process that lives on.
bool IsModuleUnloading() noexcept;

// Destroys its object when the DLL is unloaded, but not when the process exits. By then other threads either still
// run and may use the object, or were killed and may have left it half changed; and the system frees everything.
//
//   [[gnu::init_priority(kServicePriority)]] ProcessWide<Registry> g_registry;
template <typename T>
class ProcessWide {
 public:
  ProcessWide() : m_object() {}
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;
  ~ProcessWide() {
    if (IsModuleUnloading()) m_object.~T();
  }

  T* Get() noexcept { return &m_object; }
  T* operator->() noexcept { return &m_object; }

 private:
  union {
    T m_object;
  };
};

}  // namespace zev
