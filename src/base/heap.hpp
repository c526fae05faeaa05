// Memory the program has freed, given back to the system. The C library keeps freed memory
// for the next allocation, so after a long-played world is left the title would go on
// holding the hundreds of megabytes the world used, for the rest of the run.
#pragma once

namespace base::heap {

// Returns the free memory of the heap to the system where the platform allows it; a few
// milliseconds at most, so it is called once something big was let go, never a frame.
void give_back();

}  // namespace base::heap
