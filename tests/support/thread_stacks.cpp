/*
 * Walks the stacks of the process's other threads with dbghelp and prints one line for each call.
 * PrintThreadStacks lists the threads, takes each one's registers during a short suspension, and
 * hands them to PrintStack, which unwinds from there. Names come from dbghelp where it has them,
 * and otherwise from the COFF symbol table in the module's file. The dbghelp session lasts for one
 * call of PrintThreadStacks, and the frames must be printed within it.
 */
#include "support/thread_stacks.h"

// clang-format off: dbghelp needs the types of windows.h, and tlhelp32 those of both
#include <windows.h>
#include <dbghelp.h>
#include <tlhelp32.h>
// clang-format on

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zev::test {
namespace {

// Bounds the output for a runaway recursion or a damaged stack.
constexpr int kMaxFrames = 48;

#ifdef _WIN64
constexpr DWORD kMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr DWORD kMachine = IMAGE_FILE_MACHINE_I386;
#endif

// StackWalk64 starts from these three registers, and the addresses are marked flat, not segmented.
STACKFRAME64 FirstFrame(const CONTEXT& context) {
  STACKFRAME64 frame{};
#ifdef _WIN64
  frame.AddrPC.Offset = context.Rip;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrFrame.Offset = context.Rbp;
#else
  frame.AddrPC.Offset = context.Eip;
  frame.AddrStack.Offset = context.Esp;
  frame.AddrFrame.Offset = context.Ebp;
#endif
  frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
  return frame;
}

// The list is complete before the first thread is suspended. The calling thread is left out,
// because suspending itself would stop it for good.
std::vector<DWORD> OtherThreads() {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{.dwSize = sizeof(entry)};
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId()) {
      ids.push_back(entry.th32ThreadID);
    }
  }
  CloseHandle(snapshot);
  return ids;
}

// The context is taken while the thread is held, and the stack is read after it runs again: nothing here may
// allocate while another thread is stopped, for that thread could hold the heap's lock. A thread that hangs stays where
// it is, which is all this is for.
bool CaptureContext(HANDLE thread, CONTEXT& context) {
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  // The flags choose what GetThreadContext fills in. On x64 the control part brings Rip and Rsp
  // and the integer part Rbp, and FirstFrame needs all three.
  context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  const bool captured = GetThreadContext(thread, &context) != FALSE;
  // Runs even when the context could not be read, or the thread would stay suspended.
  ResumeThread(thread);
  return captured;
}

// The functions of a module as its file's COFF symbol table has them, which is where the tool chain leaves the names of
// code built without debugging information; dbghelp reads only the latter.
class CoffSymbols {
 public:
  // The demangled name of the function that holds the address, and how far into it the address lies.
  std::string Name(DWORD64 moduleBase, DWORD64 address) {
    const auto& functions = m_modules.try_emplace(moduleBase, Read(moduleBase)).first->second;
    // upper_bound finds the first function beyond the address, and one step back is the one that
    // holds it. With functions at 0x1000 and 0x1400, the address 0x1410 gives the second with
    // "+0x10". An address below the first function has no name.
    auto after = std::ranges::upper_bound(functions, address, {}, &Function::address);
    if (after == functions.begin()) return {};
    --after;
    char offset[24];
    std::snprintf(offset, sizeof(offset), "+0x%llx", static_cast<unsigned long long>(address - after->address));
    return Demangled(after->name) + offset;
  }

 private:
  struct Function {
    DWORD64 address;
    std::string name;
  };

  // Takes the headers from the loaded module but the symbols from its file, since the table is not
  // mapped into memory and its pointer is an offset in the file. A module without a table, or a
  // file that cannot be read in full, gives an empty list.
  static std::vector<Function> Read(DWORD64 moduleBase) {
    std::vector<Function> functions;
    auto* pBase = reinterpret_cast<BYTE*>(moduleBase);
    const IMAGE_NT_HEADERS* pHeaders = ImageNtHeader(pBase);
    if (pHeaders == nullptr || pHeaders->FileHeader.PointerToSymbolTable == 0) return functions;
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(reinterpret_cast<HMODULE>(pBase), path.data(), MAX_PATH));
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const DWORD count = pHeaders->FileHeader.NumberOfSymbols;
    // IMAGE_SYMBOL is packed to the 18 bytes of a record in the file, so the table can be read
    // straight into the vector.
    std::vector<IMAGE_SYMBOL> symbols(count);
    file.seekg(pHeaders->FileHeader.PointerToSymbolTable);
    file.read(reinterpret_cast<char*>(symbols.data()), static_cast<std::streamsize>(count * sizeof(IMAGE_SYMBOL)));
    if (!file) return functions;
    const std::string strings(std::istreambuf_iterator<char>(file), {});  // the string table follows the symbols

    const IMAGE_SECTION_HEADER* pSections = IMAGE_FIRST_SECTION(pHeaders);
    // Auxiliary records take up places in the same table and are no symbols themselves: a symbol
    // with two of them is followed by the next one three places on.
    for (DWORD i = 0; i < count; i += 1 + symbols[i].NumberOfAuxSymbols) {
      const IMAGE_SYMBOL& symbol = symbols[i];
      const int section = symbol.SectionNumber;
      // Section numbers start at 1; zero and negative ones mark symbols that lie in no section,
      // such as undefined or absolute ones.
      if (!ISFCN(symbol.Type) || section < 1 || section > pHeaders->FileHeader.NumberOfSections) continue;
      std::string name;
      // A name of up to eight characters sits in the record, without a terminator when it has all
      // eight. For a longer one the first four bytes are zero and the next four are an offset into
      // the string table. That offset counts the table's own size field, which `strings` therefore
      // keeps at its front.
      if (symbol.N.Name.Short != 0) {
        name.assign(reinterpret_cast<const char*>(symbol.N.ShortName),
                    strnlen(reinterpret_cast<const char*>(symbol.N.ShortName), 8));
      } else if (symbol.N.Name.Long < strings.size()) {
        name = strings.c_str() + symbol.N.Name.Long;
      }
      // A symbol's value is relative to its section. A module at 0x400000 with a section at 0x1000
      // and a value of 0x20 gives 0x401020, which matches addresses in the running process.
      functions.push_back({moduleBase + pSections[section - 1].VirtualAddress + symbol.Value, std::move(name)});
    }
    // Name searches by bisection and relies on this order.
    std::ranges::sort(functions, {}, &Function::address);
    return functions;
  }

  static std::string Demangled(const std::string& name) {
    // 32-bit names carry one more underscore in front.
    const char* pMangled = sizeof(void*) == 4 && name.starts_with("__Z") ? name.c_str() + 1 : name.c_str();
    int status = 0;
    char* pDemangled = abi::__cxa_demangle(pMangled, nullptr, nullptr, &status);
    // A name that is not mangled fails to demangle and is returned as it was, underscore included.
    // The pointer is then null, which free accepts.
    std::string result = status == 0 ? pDemangled : name;
    std::free(pDemangled);
    return result;
  }

  std::map<DWORD64, std::vector<Function>> m_modules;
};

// Prints module, function and source line as far as each is known. An address outside every module
// leaves BaseOfImage at 0, so the COFF table is not tried for it.
void PrintFrame(std::FILE* pOut, CoffSymbols& coff, int number, DWORD64 address) {
  HANDLE process = GetCurrentProcess();
  IMAGEHLP_MODULE64 module{.SizeOfStruct = sizeof(module)};
  if (!SymGetModuleInfo64(process, address, &module)) module.ModuleName[0] = '\0';
  // SYMBOL_INFO ends in the start of the name, so the buffer holds room for the longest name
  // behind the structure.
  alignas(SYMBOL_INFO) std::array<char, sizeof(SYMBOL_INFO) + MAX_SYM_NAME> symbolSpace{};
  auto* pSymbol = reinterpret_cast<SYMBOL_INFO*>(symbolSpace.data());
  pSymbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  pSymbol->MaxNameLen = MAX_SYM_NAME;
  DWORD64 offset = 0;
  std::fprintf(pOut, "  #%-2d %p %s!", number, reinterpret_cast<void*>(address), module.ModuleName);
  if (SymFromAddr(process, address, &offset, pSymbol)) {
    std::fprintf(pOut, "%s+0x%llx", pSymbol->Name, static_cast<unsigned long long>(offset));
  } else if (module.BaseOfImage != 0) {
    std::fputs(coff.Name(module.BaseOfImage, address).c_str(), pOut);
  }
  IMAGEHLP_LINE64 line{.SizeOfStruct = sizeof(line)};
  DWORD column = 0;
  if (SymGetLineFromAddr64(process, address, &column, &line))
    std::fprintf(pOut, " %s:%lu", line.FileName, line.LineNumber);
  std::fputc('\n', pOut);
}

// The context is passed by value because StackWalk64 changes it from frame to frame.
void PrintStack(std::FILE* pOut, CoffSymbols& coff, HANDLE thread, CONTEXT context) {
  STACKFRAME64 frame = FirstFrame(context);
  for (int number = 0; number < kMaxFrames; ++number) {
    if (!StackWalk64(kMachine, GetCurrentProcess(), thread, &frame, &context, nullptr, SymFunctionTableAccess64,
                     SymGetModuleBase64, nullptr) ||
        frame.AddrPC.Offset == 0) {
      break;
    }
    PrintFrame(pOut, coff, number, frame.AddrPC.Offset);
  }
}

}  // namespace

void PrintThreadStacks(std::FILE* pOut) {
  // The options are set before SymInitialize, which loads the list of modules at once; deferred
  // loading puts off reading their symbols until an address needs them.
  SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
  const bool symbols = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  CoffSymbols coff;
  for (DWORD id : OtherThreads()) {
    HANDLE thread =
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    // The thread may have ended since the list was made.
    if (thread == nullptr) continue;
    std::fprintf(pOut, "Thread %lu:\n", id);
    CONTEXT context{};
    if (!CaptureContext(thread, context)) {
      std::fputs("  (its context cannot be read)\n", pOut);
    } else if (symbols) {
      // If dbghelp did not start, only the thread's id is printed.
      PrintStack(pOut, coff, thread, context);
    }
    CloseHandle(thread);
  }
  if (symbols) SymCleanup(GetCurrentProcess());
  // Brings the text out of the buffer even if the process is ended abruptly afterwards.
  std::fflush(pOut);
}

}  // namespace zev::test
