// Leaks on purpose, after a GL window has come and gone, so the sanitizer build can show
// that its leak check still reports a leak of the game's own code: the suppressions for
// Mesa's and SDL's lasting allocations, and the driver held in memory for them, must hide
// nothing of ours. The test passes only when the report names canary_leak.
#include <SDL.h>

#include <cstdio>

#include "../offscreen_window.hpp"

namespace {

// Out of line, so the report's stack names it; the empty asm keeps the compiler from
// leaving the allocation out, and nothing keeps its address.
[[gnu::noinline]] void canary_leak() {
  int* lost = new int[32]{1};
  asm volatile("" : : "r"(lost) : "memory");
}

}  // namespace

int main() {
  {
    gfx_test::OffscreenWindow offscreen;
    if (!offscreen.window) std::printf("no window: %s\n", offscreen.skip_reason.c_str());
  }
  canary_leak();
  return 0;
}
