// One message of every kind, with values that show a field out of place (distinct bytes,
// negative coordinates, fractions): shared by the protocol tests, the benchmarks and the
// fuzzers' seed corpus.
#pragma once
#include <vector>

#include "net/protocol.hpp"

namespace net::testing {

inline std::vector<protocol::Msg> sample_messages() {
  using protocol::Msg;
  return {
      Msg{Msg::Hello{4, 0x00123451}},
      Msg{Msg::Welcome{2, 0x0102030405060708ull, true, 123.5f, {{-5, 64, 7, 3}, {1000000, 0, -1000000, 82}}}},
      Msg{Msg::SetBlock{-17, 255, 33, 12}},
      Msg{Msg::PlayerState{1, 0x00543210, 1.5f, 70.25f, -3.75f, 0.5f, -0.25f, 0x04030201}},
      Msg{Msg::Entities{300.0f, {{1, 2, 3, 0.5f, 4}, {-1, -2, -3, -0.5f, 5}}, {{9, 8, 7, 1.25f, 6}}}},
      Msg{Msg::PlayerLeft{3}},
      Msg{Msg::QuickMsg{2, 5}},
      Msg{Msg::Chat{1, "Szia, árvíztűrő tükörfúrógép!"}},
      Msg{Msg::Ping{2, 10.5f, 64.0f, -20.25f}},
      Msg{Msg::Reject{2}},
      Msg{Msg::Sleep{1, true}},
      Msg{Msg::SleepState{1, 3}},
      Msg{Msg::Drops{{{70000, 1.0f, 2.0f, 3.0f, 256 + 12, 64}, {7, -1.0f, 0.5f, 9.0f, 8, 1}}}},
      Msg{Msg::DropItem{300, 3, {1.0f, 2.0f, 3.0f}, {0.25f, -0.5f, 0.75f}}},
      Msg{Msg::Give{2, 203, 1}},
      Msg{Msg::ChestSlot{-4, 60, 9, 26, 0xFFFF, 100000}},
      Msg{Msg::Chest{-4, 60, 9, {{0, 5, 12}, {26, 256 + 3, 64}}}},
      Msg{Msg::GoalStart{256 + 17, 32, 300, 2}},
      Msg{Msg::GoalDone{3}},
      Msg{Msg::GoalResult{0}},
  };
}

}  // namespace net::testing
