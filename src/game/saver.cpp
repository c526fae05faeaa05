/*
 * One save holds the slot at a time: request starts a job or parks it in waiting, and its outcome
 * comes back through results. count is where the slot frees and the parked job starts, so a parked
 * save moves on only when take_outcomes or finish is called. Moves and destruction go through
 * stop, which drains the saves first.
 */
#include "game/saver.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "base/assert.hpp"
#include "base/thread_name.hpp"

namespace game::saver {

Saver::Saver(Write write, StartThread start_thread, uint64_t max_bytes) : max_bytes(max_bytes) {
  if (!write) write = [](const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return save::write_file(path, bytes).in_place;
  };
  if (!start_thread) start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  try {
    // The channels are captured by copy, and this is not captured at all, so the thread goes on
    // working when the Saver object is moved.
    worker = start_thread([jobs = jobs, results = results, write, max_bytes] {
      while (std::optional<Job> job = jobs.receive()) {
        const std::filesystem::path path = std::move(job->path);
        const std::optional<std::vector<uint8_t>> bytes = save::encode_within(job->data, max_bytes);
        // The snapshot goes before the slow part, the write and the flush: from here on a
        // change the game makes to a column copies nothing.
        job.reset();
        // Each job sends exactly one result, false without calling write when encoding gave no
        // bytes; finish counts on that to end.
        results.send(bytes && write(path, *bytes));
      }
    });
  } catch (const std::system_error&) {
    // The thread's body took its own copy of write, so the original is still whole here.
    on_game_thread = std::move(write);
    return;
  }
  base::thread_name::set(worker, "world-saver");
}

Saver::~Saver() { stop(); }

Saver::Saver(Saver&& other) noexcept
    : jobs(other.jobs), results(other.results), waiting(std::exchange(other.waiting, std::nullopt)),
      running(std::exchange(other.running, false)), worker(std::move(other.worker)),
      on_game_thread(std::exchange(other.on_game_thread, std::nullopt)), max_bytes(other.max_bytes) {}

Saver& Saver::operator=(Saver&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the members are replaced: assigning to a std::thread that is still joinable
  // terminates the program.
  stop();
  jobs = other.jobs;
  results = other.results;
  waiting = std::exchange(other.waiting, std::nullopt);
  running = std::exchange(other.running, false);
  worker = std::move(other.worker);
  on_game_thread = std::exchange(other.on_game_thread, std::nullopt);
  max_bytes = other.max_bytes;
  return *this;
}

void Saver::request(std::filesystem::path path, save::SaveData data) {
  QV_ASSERT(has_writer() && "a save asked of a saver that was moved from");
  Job job{std::move(path), std::move(data)};
  if (running) {
    waiting = std::move(job);  // an older waiting snapshot is dropped here, unwritten
    return;
  }
  start(std::move(job));
}

void Saver::start(Job job) {
  running = true;
  if (on_game_thread) {
    // Its outcome comes back as a thread's would, at the next look at the outcomes.
    const std::optional<std::vector<uint8_t>> bytes = save::encode_within(job.data, max_bytes);
    results.send(bytes && (*on_game_thread)(job.path, *bytes));
    return;
  }
  jobs.send(std::move(job));
}

void Saver::count(bool saved, Outcomes& outcomes) {
  running = false;
  ++(saved ? outcomes.saved : outcomes.failed);
  // The exchange empties waiting before start sets running again, so the job cannot be started
  // twice.
  if (waiting) start(*std::exchange(waiting, std::nullopt));
}

Outcomes Saver::take_outcomes() {
  Outcomes outcomes;
  if (!has_writer()) return outcomes;
  for (bool saved : results.take_all()) count(saved, outcomes);
  return outcomes;
}

Outcomes Saver::finish() {
  Outcomes outcomes;
  if (!has_writer()) return outcomes;
  // With one save running and one waiting this goes round twice: counting the first starts the
  // second, which sets running again.
  while (running) {
    const std::optional<bool> saved = results.receive();
    if (!saved) break;
    count(*saved, outcomes);
  }
  return outcomes;
}

void Saver::stop() {
  if (!has_writer()) return;
  (void)finish();
  if (!worker.joinable()) return;
  // Closing ends the worker's receive loop; join would otherwise wait forever.
  jobs.close();
  worker.join();
}

}  // namespace game::saver
