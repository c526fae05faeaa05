/*
 * Counts what a message costs in memory and keeps a locked tally of such bytes, so that a reader
 * thread blocks once too much waits for the main thread. The count released must be the count
 * acquired, or the tally drifts. Copies of a budget share one state, so closing one wakes and
 * refuses the waiters on every copy.
 */
#include "net/link.hpp"

#include <algorithm>
#include <variant>

namespace net::session {

namespace {

using protocol::Msg;

// What each kind owns past its record: its lists and its text. Every kind says so, one
// without either too, so a new kind cannot be counted as its record alone.
size_t owned_bytes(const Msg::Hello&) { return 0; }
size_t owned_bytes(const Msg::Welcome& m) { return m.edits.size() * sizeof(voxel::world::WorldEdit); }
size_t owned_bytes(const Msg::SetBlock&) { return 0; }
size_t owned_bytes(const Msg::PlayerState&) { return 0; }
size_t owned_bytes(const Msg::Entities& m) {
  return (m.animals.size() + m.monsters.size()) * sizeof(protocol::EntityState);
}
size_t owned_bytes(const Msg::PlayerLeft&) { return 0; }
size_t owned_bytes(const Msg::QuickMsg&) { return 0; }
size_t owned_bytes(const Msg::Chat& m) { return m.text.size(); }
size_t owned_bytes(const Msg::Ping&) { return 0; }
size_t owned_bytes(const Msg::Reject&) { return 0; }
size_t owned_bytes(const Msg::Sleep&) { return 0; }
size_t owned_bytes(const Msg::SleepState&) { return 0; }
size_t owned_bytes(const Msg::Drops& m) { return m.drops.size() * sizeof(protocol::DropState); }
size_t owned_bytes(const Msg::DropItem&) { return 0; }
size_t owned_bytes(const Msg::Give&) { return 0; }
size_t owned_bytes(const Msg::ChestSlot&) { return 0; }
size_t owned_bytes(const Msg::Chest& m) { return m.slots.size() * sizeof(protocol::SlotState); }
size_t owned_bytes(const Msg::GoalStart&) { return 0; }
size_t owned_bytes(const Msg::GoalDone&) { return 0; }
size_t owned_bytes(const Msg::GoalResult&) { return 0; }

}  // namespace

size_t message_bytes(const protocol::Msg& msg) {
  return sizeof(Item) + std::visit([](const auto& m) { return owned_bytes(m); }, msg.kind);
}

ByteBudget::ByteBudget(size_t capacity) : state_(std::make_shared<State>()), capacity_(capacity) {}

bool ByteBudget::acquire(size_t bytes) const {
  std::unique_lock lock(state_->mutex);
  // Comparing with the room left avoids a sum that could overflow, and the min keeps the
  // subtraction from wrapping while an oversized message is held. With a capacity of 100 and 70
  // held, 30 bytes pass and 31 wait; with 130 held, the room is 0.
  state_->room.wait(lock, [&] { return state_->closed || state_->held == 0 || bytes <= capacity_ - std::min(capacity_, state_->held); });
  if (state_->closed) return false;
  state_->held += bytes;
  return true;
}

void ByteBudget::release(size_t bytes) const {
  {
    std::lock_guard lock(state_->mutex);
    // A release may come after close has set the tally to 0; the clamp keeps the unsigned count
    // from wrapping.
    state_->held -= std::min(bytes, state_->held);
  }
  state_->room.notify_all();
}

void ByteBudget::close() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->held = 0;  // whatever waited is thrown away with the link
  }
  state_->room.notify_all();
}

size_t ByteBudget::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

}  // namespace net::session
