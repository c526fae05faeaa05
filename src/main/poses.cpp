// The other players: their smoothed poses, the list the frame draws them from and the
// tile that stands for each of them; and the own state sent to them 64 times a second.
// A pose that is not made of finite numbers is never followed nor drawn: it would reach
// the cell lookups of the drawing.
#include <algorithm>
#include <cmath>

#include "main/app.hpp"

namespace app {

namespace {

constexpr float POSE_PERIOD = 1.0f / 64.0f;  // the own state's sending period

bool finite_pose(const Pose& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.yaw) &&
         std::isfinite(p.pitch);
}

template <class Player>
Pose pose_of(const Player& p) {
  return {p.x, p.y, p.z, p.yaw, p.pitch};
}

// One byte per armour slot, lowest first: the worn piece's material + 1, 0 for none.
uint32_t armour_bytes(const game::inventory::Inventory& inventory) {
  uint32_t bytes = 0;
  for (size_t k = 0; k < inventory.armor.size() && k < 4; ++k) {
    const game::inventory::Slot& slot = inventory.armor[k];
    if (!slot.item || !slot.item->is_armor()) continue;
    bytes |= static_cast<uint32_t>(slot.item->a + 1u) << (8 * k);
  }
  return bytes;
}

}  // namespace

void App::exchange_poses(float dt) {
  auto follow = [&](const auto& table) {
    for (const auto& [id, player] : table) {
      const Pose sample = pose_of(player);
      if (finite_pose(sample)) smooth_remote(remote_poses, id, sample, dt);
    }
    std::erase_if(remote_poses, [&](const auto& entry) { return !table.contains(entry.first); });
  };
  if (host) {
    follow(host->remote_players());
  } else if (guest) {
    follow(guest->players);
  } else {
    remote_poses.clear();
  }
}

void App::send_player_state(float dt) {
  pose_timer -= dt;
  if (pose_timer > 0.0f || (!host && !guest)) return;
  // Set, not added: a long frame sends one state, never a burst to catch up.
  pose_timer = POSE_PERIOD;
  // Id 0: the host relays a guest's state under the id of its connection.
  net::protocol::Msg::PlayerState state{0,
                                        settings.look.pack(),
                                        player.position[0],
                                        player.position[1],
                                        player.position[2],
                                        player.yaw,
                                        player.pitch,
                                        armour_bytes(inventory)};
  send_to_peers(state);
}

std::vector<RemotePlayerView> App::remote_players() const {
  std::vector<RemotePlayerView> list;
  auto add = [&](const auto& table) {
    for (const auto& [id, player] : table) {
      Pose pose = pose_of(player);
      if (const auto smoothed = remote_poses.find(id); smoothed != remote_poses.end()) pose = smoothed->second.render();
      // Smoothing between two far-apart finite poses can still overflow (the turn between
      // yaws of opposite huge values is not a number).
      if (!finite_pose(pose)) continue;
      list.push_back({id, player.look, pose, player.armour});
    }
  };
  if (host) {
    add(host->remote_players());
  } else if (guest) {
    add(guest->players);
  }
  return list;
}

uint8_t App::remote_icon(uint8_t id) const {
  static constexpr uint8_t kFaces[3] = {64, 98, 99};
  std::optional<uint32_t> look;
  if (host) {
    if (const auto found = host->remote_players().find(id); found != host->remote_players().end()) {
      look = found->second.look;
    }
  } else if (guest) {
    if (const auto found = guest->players.find(id); found != guest->players.end()) look = found->second.look;
  }
  if (look) return kFaces[((*look >> 16) & 15u) % 3];
  // A player whose look is not known yet is told apart by its id.
  static constexpr uint8_t kById[4] = {65, 66, 67, 64};
  return kById[id % 4];
}

}  // namespace app
