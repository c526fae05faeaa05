// Large pages for the command-line tools' heap. A tool that renders one frame fills a
// few hundred megabytes of fresh memory once (columns, meshes, the GL driver's copies of
// them) and exits; on small pages every 4 KiB of that is a page fault of its own, which
// on a virtual machine cost the tool about as much as generating the columns.
#pragma once
#include <cstddef>

namespace screenshot {

// Asks the system to back the next `bytes` of the main thread's heap with large pages
// where it can: the heap is grown by that much at once and kept grown, and the grown
// range is advised as such. Changes no result, only how memory is faulted in; does
// nothing where the system has no such advice. Call once, before the big allocations.
void prefer_large_heap_pages(size_t bytes);

}  // namespace screenshot
