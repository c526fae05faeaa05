// A many-producer channel between threads: send, blocking receive, take everything
// queued, close. Both ends share one reference-counted state, so a detached thread may
// outlive the side that made the channel; it sees the channel closed and stops.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace base::channel {

template <typename T>
class Channel {
 public:
  Channel() : state_(std::make_shared<State>()) {}

  // False once the channel is closed: the value is dropped.
  bool send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }
  // Waits for a value; none once the channel is closed (what was queued is dropped).
  std::optional<T> receive() const {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->closed || !state_->queue.empty(); });
    if (state_->closed) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  // The next queued value without waiting.
  std::optional<T> try_receive() const {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  // Everything queued so far, oldest first, without waiting.
  std::deque<T> take_all() const {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->queue, {});
  }
  // The oldest `most` values queued (all of them when fewer wait), without waiting.
  std::deque<T> take_up_to(size_t most) const {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.size() <= most) return std::exchange(state_->queue, {});
    std::deque<T> taken(std::make_move_iterator(state_->queue.begin()),
                        std::make_move_iterator(state_->queue.begin() + static_cast<std::ptrdiff_t>(most)));
    state_->queue.erase(state_->queue.begin(), state_->queue.begin() + static_cast<std::ptrdiff_t>(most));
    return taken;
  }
  // How many values are queued now.
  size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }
  // Wakes every waiting receiver; later sends are refused.
  void close() const {
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
      dropped.swap(state_->queue);
    }
    state_->ready.notify_all();
  }
  bool closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace base::channel
