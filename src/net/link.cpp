#include "net/link.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace net::session {

size_t message_bytes(const protocol::Msg& msg) {
  size_t bytes = sizeof(Item);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        using Msg = protocol::Msg;
        if constexpr (std::is_same_v<T, Msg::Welcome>) bytes += m.edits.size() * sizeof(m.edits[0]);
        if constexpr (std::is_same_v<T, Msg::Entities>) {
          bytes += (m.animals.size() + m.monsters.size()) * sizeof(protocol::EntityState);
        }
        if constexpr (std::is_same_v<T, Msg::Chat>) bytes += m.text.size();
        if constexpr (std::is_same_v<T, Msg::Drops>) bytes += m.drops.size() * sizeof(protocol::DropState);
        if constexpr (std::is_same_v<T, Msg::Chest>) bytes += m.slots.size() * sizeof(protocol::SlotState);
      },
      msg.kind);
  return bytes;
}

ByteBudget::ByteBudget(size_t capacity) : state_(std::make_shared<State>()), capacity_(capacity) {}

bool ByteBudget::acquire(size_t bytes) const {
  std::unique_lock lock(state_->mutex);
  state_->room.wait(lock, [&] { return state_->closed || state_->held == 0 || bytes <= capacity_ - std::min(capacity_, state_->held); });
  if (state_->closed) return false;
  state_->held += bytes;
  return true;
}

void ByteBudget::release(size_t bytes) const {
  {
    std::lock_guard lock(state_->mutex);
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
