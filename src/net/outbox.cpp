#include "net/outbox.hpp"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/thread_name.hpp"
#include "net/link.hpp"

namespace net::session {
namespace {

// What the writer takes at once of the small frames behind the greeting, written in one
// call: a tick's poses and snapshots go out together, not one system call each.
constexpr size_t BATCH = 64 * 1024;

}  // namespace

Frame Frame::of(const protocol::Msg& msg) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  append_frame(*bytes, msg);
  return Frame{std::move(bytes), protocol::NEWEST_PLACES[msg.kind.index()]};
}

// Shared by the main thread and the writer, under `mutex`.
struct Outbox::State {
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Bytes> greeting;  // made pieces, served before anything else
  bool greeted = false;        // every piece is made: `later` may go once `greeting` is empty
  std::deque<Bytes> later;
  uint64_t later_taken = 0;  // frames of `later` the writer has taken, counted from the start
  // Where in `later` (counted from the start) each newest-only kind's newest frame was put.
  std::array<std::optional<uint64_t>, protocol::NEWEST_KINDS> replaceable{};
  size_t greeting_bytes = 0, later_bytes = 0;  // waiting, not yet taken
  size_t writing = 0;                          // taken and not yet written
  bool closed = false;
  bool failed = false;

  // The next bytes to write, oldest first; empty once closed.
  std::vector<Bytes> take() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return closed || !greeting.empty() || (greeted && !later.empty()); });
    std::vector<Bytes> batch;
    if (closed) return batch;
    if (!greeting.empty()) {
      batch.push_back(std::move(greeting.front()));
      greeting.pop_front();
      greeting_bytes -= batch.back()->size();
      writing = batch.back()->size();
      return batch;
    }
    size_t bytes = 0;
    while (!later.empty() && (batch.empty() || bytes + later.front()->size() <= BATCH)) {
      bytes += later.front()->size();
      batch.push_back(std::move(later.front()));
      later.pop_front();
      ++later_taken;
    }
    later_bytes -= bytes;
    writing = bytes;
    return batch;
  }

  void written(bool ok) {
    std::lock_guard lock(mutex);
    writing = 0;
    if (!ok) failed = true;
  }
};

namespace {

void run_writer(socket::TcpStream& stream, Outbox::State& state) {
  std::vector<uint8_t> joined;
  for (;;) {
    std::vector<Outbox::State::Bytes> batch = state.take();
    if (batch.empty()) return;
    std::span<const uint8_t> bytes(*batch.front());
    if (batch.size() > 1) {
      joined.clear();
      for (const auto& frame : batch) joined.insert(joined.end(), frame->begin(), frame->end());
      bytes = joined;
    }
    const bool ok = !protocol::write_all(stream, bytes);
    state.written(ok);
    if (!ok) return;
  }
}

}  // namespace

std::optional<Outbox> Outbox::open(socket::TcpStream stream, uint8_t id, Greeting greeting, size_t max_bytes) {
  auto state = std::make_shared<State>();
  try {
    std::thread thread([stream = std::move(stream), id, state]() mutable {
      base::thread_name::set_current("net-writer-" + std::to_string(id));
      run_writer(stream, *state);
      // The handle closes here; the main thread's own handle ends the connection.
    });
    thread.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return Outbox(std::move(state), std::move(greeting), max_bytes);
}

Outbox& Outbox::operator=(Outbox&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
    greeting_ = std::move(other.greeting_);
    max_bytes_ = other.max_bytes_;
  }
  return *this;
}

Outbox::~Outbox() { close(); }

void Outbox::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->greeting.clear();  // whatever waited goes with the guest, at once
    state_->later.clear();
    state_->greeting_bytes = state_->later_bytes = 0;
  }
  state_->ready.notify_all();
  state_.reset();
}

bool Outbox::push(const Frame& frame) {
  const size_t size = frame.bytes->size();
  {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.failed) return false;
    if (frame.replaces) {
      std::optional<uint64_t>& place = s.replaceable[*frame.replaces];
      if (place && *place >= s.later_taken) {
        auto& waiting = s.later[static_cast<size_t>(*place - s.later_taken)];
        s.later_bytes = s.later_bytes - waiting->size() + size;
        waiting = frame.bytes;
        return true;  // the writer is woken for it already
      }
    }
    if (s.later_bytes > 0 && s.later_bytes + size > max_bytes_) return false;
    if (frame.replaces) s.replaceable[*frame.replaces] = s.later_taken + s.later.size();
    s.later.push_back(frame.bytes);
    s.later_bytes += size;
    if (!s.greeted) return true;  // it waits behind the greeting
  }
  state_->ready.notify_one();
  return true;
}

void Outbox::feed(const voxel::world::EditMap& edits, const clock::Clock& clock) {
  if (!greeting_) return;
  bool finished = false;
  const clock::Instant start = clock();
  for (bool first = true; first || clock() - start < GREETING_TIME_PER_TICK; first = false) {
    if (greeting_->done()) {
      finished = true;
      break;
    }
    {
      std::lock_guard lock(state_->mutex);
      if (state_->greeting_bytes >= GREETING_AHEAD) break;
    }
    std::vector<uint8_t> piece = greeting_->next(edits, GREETING_PIECE);
    if (piece.empty()) continue;  // a Welcome still being made
    {
      std::lock_guard lock(state_->mutex);
      state_->greeting_bytes += piece.size();
      state_->greeting.push_back(std::make_shared<const std::vector<uint8_t>>(std::move(piece)));
    }
    state_->ready.notify_one();
  }
  if (!finished) return;
  greeting_.reset();
  {
    std::lock_guard lock(state_->mutex);
    state_->greeted = true;
  }
  state_->ready.notify_one();
}

bool Outbox::failed() const {
  std::lock_guard lock(state_->mutex);
  return state_->failed;
}

size_t Outbox::queued_bytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->greeting_bytes + state_->later_bytes + state_->writing;
}

}  // namespace net::session
