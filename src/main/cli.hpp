// The command line: which of the four tool modes to run, with its arguments, or the game.
// Options are searched in a fixed order, not by position; numbers are read as config.txt
// reads them (base::parse), and unparsable values take defaults.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace app::cli {

struct Game {};
struct Screenshot {
  std::string path = "screenshot.png";
  float daylight = 1.0f;
  std::string scene = "none";
};
struct Icon {
  std::string path = "icon.png";
  uint32_t size = 1024;
};
struct DumpSound {
  std::string name = "rain";
  std::string path = "sound.wav";
};
struct Bench {};

using Command = std::variant<Game, Screenshot, Icon, DumpSound, Bench>;

// args holds every item of the command line, the program's own path first.
Command parse(const std::vector<std::string>& args);

}  // namespace app::cli
