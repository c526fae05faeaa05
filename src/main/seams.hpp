// The App's places for the LAN listener and the voice link, held as the values they are
// while those are not part of the game yet: no voice link and a listener that has heard
// no game. Each type keeps only what the frame reads of it, so the real ones drop in here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app::seam {

struct VoiceLink {};   // the voice chat link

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
