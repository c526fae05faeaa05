// A world file read and decoded off the game thread. A long-played world's file holds
// millions of edits: reading it and building its edit map takes longer than many frames,
// and the title screen goes on drawing meanwhile. One load per Loader; the game looks for
// its outcome once a frame.
// When no thread can be started (the system's limit reached), the file is read on the
// game thread, at once: a slower click, never a world that does not open.
// Event-loop thread only, apart from the loader's own thread.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "base/channel.hpp"
#include "game/save.hpp"

namespace game::loader {

// Starts the loader's thread running `body`; throws std::system_error when none can be
// had, as std::thread does. Tests give one that fails.
using StartThread = std::function<std::thread(std::function<void()> body)>;

class Loader {
 public:
  // Starts loading the world of `seed` from `path`, as save::load_from does: a file that
  // does not load is moved aside on the loader's thread.
  Loader(std::filesystem::path path, uint64_t seed, StartThread start_thread = {});
  // Waits for the load: a damaged file is moved aside before the data folder is let go.
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // What the file held, once the load has ended; none while it runs, and none after the
  // one time it was given.
  std::optional<save::Loaded> take();

 private:
  base::channel::Channel<save::Loaded> result;
  std::thread worker;
};

}  // namespace game::loader
