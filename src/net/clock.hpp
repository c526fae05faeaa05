// The monotonic clock of the LAN code. Sessions and discovery take it as a value, so tests
// step time themselves instead of sleeping through beacon periods and hand-shake deadlines.
#pragma once
#include <chrono>
#include <functional>

namespace net::clock {

using Instant = std::chrono::steady_clock::time_point;
using Clock = std::function<Instant()>;

inline Instant steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace net::clock
