// The program entry: runs one command-line tool, or the game.
#pragma once

namespace app {

// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace app
