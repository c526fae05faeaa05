/*
 * Parses the command line into one command and visits it, so exactly one tool or the game runs and
 * its result becomes the exit status.
 */
#include "main/entry.hpp"

#include <memory>
#include <string>
#include <vector>

#include "audio/dump.hpp"
#include "base/variant.hpp"
#include "main/app.hpp"
#include "main/cli.hpp"
#include "main/platform.hpp"
#include "main/update_glue.hpp"
#include "screenshot/bench.hpp"
#include "screenshot/icon.hpp"
#include "screenshot/scene_render.hpp"

namespace app {

namespace {

int play() {
  // The platform is handed over as a function, so it is not made until play_game calls it.
  return play_game([] { return platform::make_sdl_platform(); }, update::Config::for_this_build());
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The screenshot, icon and bench tools return 0 once they come back; the game and the sound dump
  // pass on their own status.
  return std::visit(base::variant::Overloaded{
                        [](const cli::Game&) { return play(); },
                        [](const cli::Screenshot& shot) { screenshot::run(shot.path, shot.daylight, shot.scene); return 0; },
                        [](const cli::Icon& c) { screenshot::icon(c.path, c.size); return 0; },
                        [](const cli::DumpSound& dump) { return audio::dump_sound(dump.name, dump.path); },
                        [](const cli::Bench&) { screenshot::bench(); return 0; },
                    },
                    cli::parse(args));
}

}  // namespace app
