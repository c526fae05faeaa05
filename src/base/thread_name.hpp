// A name for a thread, shown by the system's tools (top, a debugger, a crash dump), so a
// busy or stuck thread tells what it is. Each platform keeps thread names its own way; the
// C++ library has no word for them.
#pragma once
#include <string>
#include <thread>

namespace base::thread_name {

// Names `thread`, which must not have been detached yet. Linux keeps at most 15 bytes of
// it; a name that cannot be set is left out (the thread runs the same without one).
void set(std::thread& thread, const std::string& name);
// Names the calling thread.
void set_current(const std::string& name);

}  // namespace base::thread_name
