#include "spies.h"

#include <windows.h>
#include <utility>

namespace zev::test {
namespace {

std::string g_debugOutput;

// Without a debugger, OutputDebugString raises an exception that carries the text, and handles it itself.
LONG WINAPI OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_C)) {
    g_debugOutput += reinterpret_cast<const char*>(record.ExceptionInformation[1]);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugOutputSpy::DebugOutputSpy() : m_handler(AddVectoredExceptionHandler(1, OnException)) { g_debugOutput.clear(); }
DebugOutputSpy::~DebugOutputSpy() { RemoveVectoredExceptionHandler(m_handler); }
std::string DebugOutputSpy::Take() { return std::exchange(g_debugOutput, {}); }

}  // namespace zev::test
