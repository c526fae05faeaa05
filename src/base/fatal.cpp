#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace base::fatal {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(nullptr);
  // No exit handlers and no static destructors: the audio callbacks and the generation
  // workers end the program from their own threads while the others still run.
  std::_Exit(1);
}

}  // namespace base::fatal
