// The game's autosave period, alone in its file: the crash test's build of the game
// links a definition of its own, and the linker then takes nothing from here, which
// only holds while this file defines nothing else.
#include "main/frame_steps.hpp"

namespace app {

float autosave_period() { return AUTOSAVE_PERIOD; }

}  // namespace app
