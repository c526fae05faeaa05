#include "screenshot/heap_pages.hpp"

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#endif

namespace screenshot {

#if defined(__linux__)

void prefer_large_heap_pages(size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  constexpr size_t kProbe = size_t{16} << 20;
  if (bytes > static_cast<size_t>(INT_MAX) / 2) bytes = static_cast<size_t>(INT_MAX) / 2;
  // Blocks up to the largest size the allocator allows come from the one heap, and what
  // is freed stays in it: otherwise large blocks are mapped (and faulted) one by one,
  // and a freed top is handed back only to be faulted in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes) * 2) == 0) return;
  // The next growth of the heap takes the whole reserve at once (address space only;
  // nothing is touched), and it stays as the heap's free top that later blocks are cut from.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return;
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(sbrk(0));
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
  // Only the heap is advised, from the probe (cut from its old free top) to its new end:
  // where the heap could not grow, the probe came from a mapping of its own, and
  // everything is left as it was.
  if (top <= bottom || top <= first || top - first < kProbe) return;
  const uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = top & ~(kLargePage - 1);
  // Advice only: where it is refused, the pages are simply small.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

#else

void prefer_large_heap_pages(size_t) {}

#endif

}  // namespace screenshot
