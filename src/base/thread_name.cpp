#include "base/thread_name.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#endif
#include <pthread.h>

namespace base::thread_name {

#ifdef _WIN32
// Windows keeps the name in UTF-16 on the thread itself, where debuggers and crash dumps
// read it; the mingw thread library's own name is seen nowhere outside the program. The
// call is looked up rather than linked: Windows before 10 (1607) lacks it, and a program
// importing it would not start there at all.
namespace {

using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);

Describe describer() {
  static const Describe found = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC address = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<Describe>(reinterpret_cast<void*>(address));
  }();
  return found;
}

void describe(HANDLE thread, const std::string& name) {
  const Describe set_description = describer();
  if (set_description == nullptr || thread == nullptr) return;
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
  if (size <= 0) return;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), size) <= 0) return;
  (void)set_description(thread, wide.c_str());
}

}  // namespace

void set(std::thread& thread, const std::string& name) {
  // std::thread holds a winpthreads handle; the Windows thread handle is inside it.
  describe(static_cast<HANDLE>(pthread_gethandle(thread.native_handle())), name);
}

void set_current(const std::string& name) { describe(::GetCurrentThread(), name); }

#else

void set(std::thread& thread, const std::string& name) {
  // Longer names are refused whole: keep the first 15 bytes.
  (void)pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

void set_current(const std::string& name) { (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

#endif

}  // namespace base::thread_name
