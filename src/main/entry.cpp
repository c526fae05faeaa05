#include "main/entry.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "audio/dump.hpp"
#include "main/cli.hpp"
#include "screenshot/bench.hpp"
#include "screenshot/icon.hpp"
#include "screenshot/scene_render.hpp"

namespace app {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

int not_built(const char* what) {
  std::fprintf(stderr, "%s is not built yet\n", what);
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return std::visit(Overloaded{
                        [](const cli::Game&) { return not_built("the windowed game"); },
                        [](const cli::Screenshot& shot) { screenshot::run(shot.path, shot.daylight, shot.scene); return 0; },
                        [](const cli::Icon& c) { screenshot::icon(c.path, c.size); return 0; },
                        [](const cli::DumpSound& dump) { return audio::dump_sound(dump.name, dump.path); },
                        [](const cli::Bench&) { screenshot::bench(); return 0; },
                    },
                    cli::parse(args));
}

}  // namespace app
