// What the App's LAN tests share: joining a real loopback host (the hand-shake waits on
// the host's tick, so the join runs beside the test's own ticking), waiting for bytes
// that another thread reads while every side ticks as its game would, and a recording
// audio engine that tells which sounds began.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/engine.hpp"
#include "main/app.hpp"
#include "net/guest.hpp"

namespace app_test {

// What a guest link has reported so far, by kind: the last snapshot and list of thrown
// items, every gift, chest and word in order, the last goal and sleep news.
struct Heard {
  using Msg = net::protocol::Msg;
  std::optional<Msg::Entities> snapshot;
  std::optional<std::vector<net::protocol::DropState>> drops;
  std::vector<Msg::Give> gifts;
  std::vector<Msg::Chest> chests;
  std::optional<Msg::GoalStart> goal_start;
  std::optional<uint8_t> goal_result;
  std::optional<Msg::SleepState> sleep_state;

  void take(std::vector<net::session::GuestEvent> events) {
    using E = net::session::GuestEvent;
    for (E& event : events) {
      if (auto* m = std::get_if<E::Entities>(&event.kind)) snapshot = std::move(*m);
      if (auto* m = std::get_if<E::Drops>(&event.kind)) drops = std::move(m->drops);
      if (auto* m = std::get_if<E::Give>(&event.kind)) gifts.push_back(*m);
      if (auto* m = std::get_if<E::Chest>(&event.kind)) chests.push_back(std::move(*m));
      if (auto* m = std::get_if<E::GoalStart>(&event.kind)) goal_start = *m;
      if (auto* m = std::get_if<E::GoalResult>(&event.kind)) goal_result = m->winner;
      if (auto* m = std::get_if<E::SleepState>(&event.kind)) sleep_state = *m;
    }
  }
};

// Steps until the condition holds; the reads happen on reader threads, so a few
// milliseconds pass between tries. Gives up after half a minute of real time, which only
// a broken exchange needs.
template <class Step>
bool eventually(Step&& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (step()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return step();
}

// Ticks every side of the exchange, as each game ticks its own every frame, until the
// condition holds. One side alone is not enough: the host makes a newcomer's world, and
// everything queued behind it, only inside its own ticks, and a guest takes what came
// only inside its own; a test that ticks one side waits on how fast the other got on
// before the ticking began.
template <class Pred, class... Ticks>
bool ticking_until(Pred pred, Ticks&&... ticks) {
  return eventually([&] {
    (ticks(), ...);
    return pred();
  });
}

// A guest link to the host on the loopback port; tick_host runs the host meanwhile.
inline std::optional<net::session::Guest2Host> join(uint16_t port, const std::function<void()>& tick_host) {
  auto pending = std::async(std::launch::async, [port] {
    return net::session::Guest2Host::connect(net::socket::Address::loopback_v4(port), 0, test_net_options().guest);
  });
  while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) tick_host();
  auto result = pending.get();
  auto* joined = std::get_if<net::session::Joined>(&result);
  if (joined == nullptr) return std::nullopt;
  return std::move(joined->link);
}

// An output device that takes the engine's voices but never plays them, so the voice
// list shows every sound started.
struct HeldDevice : audio::Device {
  void start() override {}
};

inline void record_sounds(app::App& a) {
  a.audio = audio::Audio(1.0f, 1.0f, 1.0f, [](bool capture, audio::DeviceCallback, void*) -> std::unique_ptr<audio::Device> {
    if (capture) return nullptr;
    auto device = std::make_unique<HeldDevice>();
    device->rate = 8000;  // small, so the bank is made quickly
    device->channels = 1;
    return device;
  });
}

// The sounds started since record_sounds (the last 24), oldest first.
inline std::vector<int> sounds(app::App& a) {
  std::vector<int> ids;
  std::lock_guard lock(a.audio.shared->voices_mutex);
  for (const audio::Voice& v : a.audio.shared->voices) {
    for (size_t id = 0; id < a.audio.bank.size(); ++id) {
      if (a.audio.bank[id]->data() == v.samples.data()) ids.push_back(static_cast<int>(id));
    }
  }
  return ids;
}

inline size_t count_of(const std::vector<int>& ids, int id) {
  size_t n = 0;
  for (int i : ids) n += i == id ? 1 : 0;
  return n;
}

}  // namespace app_test
