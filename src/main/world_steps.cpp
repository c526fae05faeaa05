// The in-world steps that come with the LAN sessions; single play has nothing to
// exchange, so each of these has nothing to do yet.
#include "main/app.hpp"

namespace app {

void App::exchange_poses(float /*dt*/) {}
void App::send_player_state(float /*dt*/) {}

}  // namespace app
