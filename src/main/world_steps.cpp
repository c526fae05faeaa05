// The in-world steps that come with the LAN sessions; single play has nothing to
// exchange, so each of these has nothing to do yet.
#include "main/app.hpp"

namespace app {

void App::host_tick(float /*dt*/) {}
void App::guest_tick(float /*dt*/) {}
void App::exchange_poses(float /*dt*/) {}
void App::send_player_state(float /*dt*/) {}
void App::send_snapshots(float /*dt*/) {}

}  // namespace app
