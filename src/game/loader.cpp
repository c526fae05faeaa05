/*
 * Runs save::load_from on a worker thread and passes the outcome through a channel that take
 * polls; the destructor joins the worker.
 */
#include "game/loader.hpp"

#include <system_error>
#include <utility>

#include "base/thread_name.hpp"

namespace game::loader {

Loader::Loader(std::filesystem::path path, uint64_t seed, StartThread start_thread) {
  if (!start_thread) start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  try {
    // `path` is copied, not moved, into the task because the handler below still needs it when the
    // thread cannot start.
    worker = start_thread([result = result, path, seed] { result.send(save::load_from(path, seed)); });
  } catch (const std::system_error&) {
    result.send(save::load_from(path, seed));
    return;
  }
  base::thread_name::set(worker, "world-loader");
}

Loader::~Loader() {
  if (worker.joinable()) worker.join();
}

std::optional<save::Loaded> Loader::take() { return result.try_receive(); }

}  // namespace game::loader
