// The crash test's build of the game: the game itself, with an autosave period of
// QV_TEST_AUTOSAVE_SECONDS in place of its own, so that kills land across many autosaves
// in a short run. Linked before the game's libraries, this definition is the one taken;
// the shipped game has no way to change its period at all.
#include "main/frame_steps.hpp"

namespace app {

float autosave_period() { return QV_TEST_AUTOSAVE_SECONDS; }

}  // namespace app
