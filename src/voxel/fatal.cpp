/*
 * Ends the process with status 1 after printing a message that needs no terminating null.
 */
#include "voxel/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace voxel::fatal {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace voxel::fatal
