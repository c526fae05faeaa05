#include "game/saver.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "base/assert.hpp"
#include "base/file_safety.hpp"
#include "base/thread_name.hpp"

namespace game::saver {

namespace {

bool write_replacing(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return base::file_safety::write_replacing(path, text).in_place;
}

}  // namespace

Saver::Saver(Write write, uint64_t max_bytes) {
  if (!write) write = write_replacing;
  worker = std::thread([jobs = jobs, results = results, write = std::move(write), max_bytes] {
    while (std::optional<Job> job = jobs.receive()) {
      const std::filesystem::path path = std::move(job->path);
      const std::optional<std::vector<uint8_t>> bytes = save::encode_within(job->data, max_bytes);
      // The snapshot goes before the slow part, the write and the flush: from here on a
      // change the game makes to a column copies nothing.
      job.reset();
      results.send(bytes && write(path, *bytes));
    }
  });
  base::thread_name::set(worker, "world-saver");
}

Saver::~Saver() { stop(); }

Saver::Saver(Saver&& other) noexcept
    : jobs(other.jobs), results(other.results), waiting(std::exchange(other.waiting, std::nullopt)),
      running(std::exchange(other.running, false)), worker(std::move(other.worker)) {}

Saver& Saver::operator=(Saver&& other) noexcept {
  if (this == &other) return *this;
  stop();
  jobs = other.jobs;
  results = other.results;
  waiting = std::exchange(other.waiting, std::nullopt);
  running = std::exchange(other.running, false);
  worker = std::move(other.worker);
  return *this;
}

void Saver::request(std::filesystem::path path, save::SaveData data) {
  QV_ASSERT(worker.joinable() && "a save asked of a saver that was moved from");
  Job job{std::move(path), std::move(data)};
  if (running) {
    waiting = std::move(job);  // an older waiting snapshot is dropped here, unwritten
    return;
  }
  start(std::move(job));
}

void Saver::start(Job job) {
  running = true;
  jobs.send(std::move(job));
}

void Saver::count(bool saved, Outcomes& outcomes) {
  running = false;
  ++(saved ? outcomes.saved : outcomes.failed);
  if (waiting) start(*std::exchange(waiting, std::nullopt));
}

Outcomes Saver::take_outcomes() {
  Outcomes outcomes;
  if (!worker.joinable()) return outcomes;
  for (bool saved : results.take_all()) count(saved, outcomes);
  return outcomes;
}

Outcomes Saver::finish() {
  Outcomes outcomes;
  if (!worker.joinable()) return outcomes;
  while (running) {
    const std::optional<bool> saved = results.receive();
    if (!saved) break;
    count(*saved, outcomes);
  }
  return outcomes;
}

void Saver::stop() {
  if (!worker.joinable()) return;
  (void)finish();
  jobs.close();
  worker.join();
}

}  // namespace game::saver
