// The open in-world screen: the one place the overlay number changes.
#include "main/app.hpp"

namespace app {

void App::set_overlay(uint8_t next) {
  const uint8_t before = overlay;
  overlay = next;
  if ((before == 1 || before == 2) && next != before) {
    // The craft grid and the stack on the cursor go back into the bag; what does not
    // fit is thrown in front of the player rather than lost.
    for (const auto& [item, count] : inventory.return_floating()) drop_items(item, count);
    open_chest.reset();
  }
  set_cursor_grab(next == 0);
}

}  // namespace app
