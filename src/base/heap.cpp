#include "base/heap.hpp"

#ifdef _WIN32
#include <malloc.h>

#include "base/windows.hpp"
#else
#include <malloc.h>
#endif

namespace base::heap {

#ifdef _WIN32
// The C runtime's heap hands its free blocks back to the process heap, which decommits
// what it can of its free pages.
void give_back() {
  (void)_heapmin();
  (void)::HeapCompact(::GetProcessHeap(), 0);
}
#else
// glibc keeps freed memory at the top of each arena and in its free lists; trimming
// releases both to the system (free pages inside the heap included).
void give_back() { (void)malloc_trim(0); }
#endif

}  // namespace base::heap
