// One message of every kind, with values that show a field out of place (distinct bytes,
// negative coordinates, fractions): shared by the protocol tests, the benchmarks and the
// fuzzers' seed corpus. The list is made from Msg::Kind itself, one sample a kind, so a
// kind without its sample does not build.
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "net/protocol.hpp"

namespace net::testing {

namespace samples {

using protocol::Msg;
template <typename T>
using Of = std::type_identity<T>;

inline Msg::Hello sample(Of<Msg::Hello>) { return {4, 0x00123451}; }
inline Msg::Welcome sample(Of<Msg::Welcome>) {
  return {2, 0x0102030405060708ull, true, 123.5f, {{-5, 64, 7, 3}, {1000000, 0, -1000000, 82}}};
}
inline Msg::SetBlock sample(Of<Msg::SetBlock>) { return {-17, 255, 33, 12}; }
inline Msg::PlayerState sample(Of<Msg::PlayerState>) { return {1, 0x00543210, 1.5f, 70.25f, -3.75f, 0.5f, -0.25f, 0x04030201}; }
inline Msg::Entities sample(Of<Msg::Entities>) {
  return {300.0f, {{1, 2, 3, 0.5f, 4}, {-1, -2, -3, -0.5f, 5}}, {{9, 8, 7, 1.25f, 6}}};
}
inline Msg::PlayerLeft sample(Of<Msg::PlayerLeft>) { return {3}; }
inline Msg::QuickMsg sample(Of<Msg::QuickMsg>) { return {2, 5}; }
inline Msg::Chat sample(Of<Msg::Chat>) { return {1, "Szia, árvíztűrő tükörfúrógép!"}; }
inline Msg::Ping sample(Of<Msg::Ping>) { return {2, 10.5f, 64.0f, -20.25f}; }
inline Msg::Reject sample(Of<Msg::Reject>) { return {2}; }
inline Msg::Sleep sample(Of<Msg::Sleep>) { return {1, true}; }
inline Msg::SleepState sample(Of<Msg::SleepState>) { return {1, 3}; }
inline Msg::Drops sample(Of<Msg::Drops>) { return {{{70000, 1.0f, 2.0f, 3.0f, 256 + 12, 64}, {7, -1.0f, 0.5f, 9.0f, 8, 1}}}; }
inline Msg::DropItem sample(Of<Msg::DropItem>) { return {300, 3, {1.0f, 2.0f, 3.0f}, {0.25f, -0.5f, 0.75f}}; }
inline Msg::Give sample(Of<Msg::Give>) { return {2, 203, 1}; }
inline Msg::ChestSlot sample(Of<Msg::ChestSlot>) { return {-4, 60, 9, 26, 0xFFFF, 100000}; }
inline Msg::Chest sample(Of<Msg::Chest>) { return {-4, 60, 9, {{0, 5, 12}, {26, 256 + 3, 64}}}; }
inline Msg::GoalStart sample(Of<Msg::GoalStart>) { return {256 + 17, 32, 300, 2}; }
inline Msg::GoalDone sample(Of<Msg::GoalDone>) { return {3}; }
inline Msg::GoalResult sample(Of<Msg::GoalResult>) { return {0}; }

}  // namespace samples

// In the order of Msg::Kind: sample i has tag i + 1.
inline std::vector<protocol::Msg> sample_messages() {
  using protocol::Msg;
  return []<size_t... I>(std::index_sequence<I...>) {
    return std::vector<Msg>{Msg{samples::sample(samples::Of<std::variant_alternative_t<I, Msg::Kind>>{})}...};
  }(std::make_index_sequence<std::variant_size_v<Msg::Kind>>{});
}

}  // namespace net::testing
