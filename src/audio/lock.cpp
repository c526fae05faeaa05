#include "audio/lock.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace audio {

void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  // The audio threads call this too, where running exit handlers would be unsafe.
  std::abort();
}

std::unique_lock<std::mutex> lock_or_die(std::mutex& mutex, const char* name) {
  try {
    return std::unique_lock<std::mutex>(mutex);
  } catch (const std::system_error&) {
    fatal(name);
  }
}

}  // namespace audio
