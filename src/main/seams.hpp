// The App's places for the LAN sessions, the LAN listener and the voice link, held as
// the values they are while those libraries are not part of the game yet: no host, no
// guest and no voice link (every world runs as single play) and a listener that has
// heard no game. Each type keeps only what the frame reads of it, so the real ones drop
// in here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app::seam {

struct Host {};        // the LAN host session of the open world
struct Guest2Host {    // the link to another machine's world
  bool connected() const { return true; }
};
struct VoiceLink {};   // the voice chat link

// One creature of a host's snapshot.
struct EntityState {
  float x = 0, y = 0, z = 0, yaw = 0, walk_phase = 0;
  uint8_t kind = 0;
};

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
