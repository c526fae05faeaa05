// The App's place for the LAN listener, held as the value it is while it is not part of
// the game yet: a listener that has heard no game. It keeps only what the frame reads of
// it, so the real one drops in here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app::seam {

// A LAN game heard by the discovery listener.
struct FoundGame {
  bool adventure = false;
  uint8_t icon = 0;
  uint32_t protocol_version = 0;
};
inline constexpr uint32_t PROTOCOL_VERSION = 4;

struct Listener {
  std::vector<FoundGame> entries;  // in the order heard
  // Forgets stale games and reads new beacons, ignoring the one of own_port.
  void tick(std::optional<uint16_t> /*own_port*/) {}
};

}  // namespace app::seam
