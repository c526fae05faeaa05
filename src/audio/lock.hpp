// Locks for the state the game thread shares with the audio callbacks. A lock that
// cannot be taken ends the program with the lock's name: the sound state behind it
// can no longer be trusted.
#pragma once
#include <mutex>

namespace audio {

std::unique_lock<std::mutex> lock_or_die(std::mutex& mutex, const char* name);

}  // namespace audio
