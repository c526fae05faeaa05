// Prints the screen points the virtual-display tests click and read, one "name x y" (or
// "name x y w h") a line, computed by the same layout functions the game draws and hit-tests
// with, so a moved button moves the tests' clicks along with it.
// Usage: hud_points [width height]   (default 1280 720, the game's window)
#include <cstdio>
#include <cstdlib>

#include "game/hud/lan_row.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/title.hpp"
#include "gfx/font.hpp"

namespace {

void centre(const char* name, game::hud::Rect r) {
  std::printf("%s %d %d\n", name, static_cast<int>(r.x + r.w / 2.0f), static_cast<int>(r.y + r.h / 2.0f));
}

void rect(const char* name, game::hud::Rect r) {
  std::printf("%s %d %d %d %d\n", name, static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
              static_cast<int>(r.h));
}

}  // namespace

int main(int argc, char** argv) {
  float W = 1280.0f, H = 720.0f;
  if (argc == 3) {
    W = static_cast<float>(std::atoi(argv[1]));
    H = static_cast<float>(std::atoi(argv[2]));
  }
  // One world on the page: the card the tests open is the first.
  const game::hud::TitleLayout title = game::hud::title_layout(W, H, 1, 0);
  centre("quit", title.quit);
  // The quit button's fill beside its frame and clear of its word: only the title has it.
  rect("quit_fill", {title.quit.x + 6.0f, title.quit.y + 10.0f, 6, 28});
  rect("look_fill", {title.look.x + 6.0f, title.look.y + 10.0f, 6, 28});
  centre("new_world", title.new_world);
  // Above the mode box, which toggles the world's mode instead of opening it.
  centre("first_card", {title.card[0].x, title.card[0].y, title.card[0].w, title.mode_box[0].y - title.card[0].y});
  const game::hud::PauseLayout pause = game::hud::pause_layout(W, H);
  centre("pause_resume", pause.button(game::hud::PAUSE_RESUME));
  centre("pause_leave", pause.button(game::hud::PAUSE_LEAVE));
  const game::hud::LanLayout lan = game::hud::lan_layout(W, H);
  centre("lan_tile", lan.tile(0));
  // The tile's 3 px frame, its left and right edges, clear of the corners.
  const game::hud::Rect tile = lan.tile(0);
  rect("lan_tile_left_edge", {tile.x + 1.0f, tile.y + 15.0f, 2, 60});
  rect("lan_tile_right_edge", {tile.x + tile.w - 3.0f, tile.y + 15.0f, 2, 60});
  // The selected hotbar slot's gold frame (the first slot at the start): its left edge,
  // drawn 2 px outside the slot, between the corners. draw_hud places nine 56 px slots at
  // a 62 px pitch, centred, 70 px over the bottom.
  const float hotbar_x = (W - 552.0f) / 2.0f, hotbar_y = H - 70.0f;
  rect("hotbar_frame", {hotbar_x - 2.0f, hotbar_y + 10.0f, 2, 40});
  // The first six slots, clear of the tool a new player holds in the last ones.
  rect("hotbar_blocks", {hotbar_x, hotbar_y, 62.0f * 6, 56});
  // draw_toast's text line, for "EZ A VILÁG MÁR MEGTELT."
  const float toast_w = gfx::font::text_width("EZ A VILÁG MÁR MEGTELT.", 2.0f);
  rect("toast_full_text", {(W - 36.0f - toast_w) / 2.0f + 18.0f, H - 126.0f + 13.0f, toast_w, 16});
  return 0;
}
