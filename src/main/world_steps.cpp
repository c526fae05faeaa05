// The in-world steps that come with the LAN sessions and voice; single play has nothing
// to exchange, so each of these has nothing to do yet.
#include "main/app.hpp"

namespace app {

void App::host_tick(float /*dt*/) {}
void App::guest_tick(float /*dt*/) {}
void App::voice_glue(float /*dt*/) {}
void App::send_snapshots(float /*dt*/) {}

// filled in by the voice link
void App::open_voice_link() {}

}  // namespace app
