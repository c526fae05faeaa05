// The names of this process's threads as the system's tools show them, for tests of the
// threads the game names.
#pragma once
#include <set>
#include <string>

#ifdef _WIN32
#include "base/windows.hpp"
#include <tlhelp32.h>
#else
#include <filesystem>
#include <fstream>
#endif

namespace test_threads {

#ifdef _WIN32
// A multiset, so threads with the same name are each counted.
inline std::multiset<std::string> thread_names() {
  using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  // Looked up at run time because older Windows versions lack this function; without it the result
  // is empty.
  const auto read_description = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(kernel ? ::GetProcAddress(kernel, "GetThreadDescription") : nullptr));
  std::multiset<std::string> names;
  if (read_description == nullptr) return names;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    // The snapshot covers the threads of the whole system.
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
    const HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    // A thread may have ended since the snapshot.
    if (thread == nullptr) continue;
    PWSTR wide = nullptr;
    if (SUCCEEDED(read_description(thread, &wide)) && wide != nullptr) {
      // Given -1 as the length, the size includes the closing NUL, so the string gets one
      // character less and the NUL lands on its own terminator.
      const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
      std::string name(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
      if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, name.data(), size, nullptr, nullptr);
      names.insert(name);
      ::LocalFree(wide);
    }
    ::CloseHandle(thread);
  }
  ::CloseHandle(snapshot);
  return names;
}
#else
inline std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  // Linux has one folder here for each thread.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // The kernel keeps at most 15 characters of a name, so longer ones appear cut.
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}
#endif

}  // namespace test_threads
