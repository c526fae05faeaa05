/*
 * Takes a mutex, turning the std::system_error of a failed lock into a fatal stop that passes on
 * name.
 */
#include "audio/lock.hpp"

#include <system_error>

#include "base/fatal.hpp"

namespace audio {

std::unique_lock<std::mutex> lock_or_die(std::mutex& mutex, const char* name) {
  try {
    return std::unique_lock<std::mutex>(mutex);
  } catch (const std::system_error&) {
    base::fatal::fatal(name);
  }
}

}  // namespace audio
