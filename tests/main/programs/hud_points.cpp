// Prints the screen points the virtual-display tests click and read, one "name x y" (or
// "name x y w h") a line, computed by the same layout functions the game draws and hit-tests
// with, so a moved button moves the tests' clicks along with it.
// Usage: hud_points [width height]   (default 1280 720, the game's window)
#include <cstdio>
#include <cstdlib>

#include "game/hud/inworld.hpp"
#include "game/hud/lan_row.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/title.hpp"
#include "game/inventory.hpp"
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
  centre("look_button", title.look);
  // Above the mode box, which toggles the world's mode instead of opening it.
  centre("first_card", {title.card[0].x, title.card[0].y, title.card[0].w, title.mode_box[0].y - title.card[0].y});
  // The three card slots of a full page, each by its card's flat grey face, left of the
  // world's icon: where no card is, the title world behind shows anything but that.
  const game::hud::TitleLayout full_page = game::hud::title_layout(W, H, 3, 0);
  const char* faces[] = {"card_face_0", "card_face_1", "card_face_2"};
  for (size_t k = 0; k < 3; ++k) {
    const game::hud::Rect card = full_page.card[k];
    rect(faces[k], {card.x + 6.0f, card.y + 25.0f, 16, 40});
  }
  // The appearance screen's right arrow of its last row (the hat), and its done button.
  const game::hud::LookLayout look = game::hud::look_layout(H);
  const game::hud::Rect hat_row = look.row(game::hud::LOOK_ROWS - 1);
  centre("look_hat_next", {344, hat_row.y, 44, hat_row.h});
  centre("look_done", look.done());
  const game::hud::PauseLayout pause = game::hud::pause_layout(W, H);
  centre("pause_resume", pause.button(game::hud::PAUSE_RESUME));
  centre("pause_settings", pause.button(game::hud::PAUSE_SETTINGS));
  centre("pause_leave", pause.button(game::hud::PAUSE_LEAVE));
  const game::hud::LanLayout lan = game::hud::lan_layout(W, H);
  centre("lan_tile", lan.tile(0));
  // The tile's 3 px frame, its left and right edges, clear of the corners.
  const game::hud::Rect tile = lan.tile(0);
  rect("lan_tile_left_edge", {tile.x + 1.0f, tile.y + 15.0f, 2, 60});
  rect("lan_tile_right_edge", {tile.x + tile.w - 3.0f, tile.y + 15.0f, 2, 60});
  // The selected hotbar slot's gold frame (the first slot at the start): its left edge,
  // 2 px outside the slot, between the corners.
  const game::hud::Rect first_slot = game::hud::hotbar_slot(W, H, 0);
  rect("hotbar_frame", {first_slot.x - 2.0f, first_slot.y + 10.0f, 2, 40});
  // The nine slots, items and counts: a dug block joins a stack or takes a free slot.
  const game::hud::Rect last_slot = game::hud::hotbar_slot(W, H, game::inventory::HOTBAR_SLOTS - 1);
  rect("hotbar_items", {first_slot.x, first_slot.y, last_slot.x + last_slot.w - first_slot.x, first_slot.h});
  // draw_toast's text line, for the banners the tests wait for.
  struct Toast {
    const char* name;
    const char* text;
  } toasts[] = {{"toast_full_text", "EZ A VILÁG MÁR MEGTELT."},
                {"toast_failed_text", "NEM SIKERÜLT CSATLAKOZNI."},
                {"toast_damaged_text", "A VILÁGFÁJL SÉRÜLT, FÉLRETETTÜK."},
                {"toast_save_failed_text", "NEM SIKERÜLT MENTENI!"},
                {"toast_folder_in_use_text", "A JÁTÉK MÁR FUT EGY MÁSIK ABLAKBAN."}};
  for (const Toast& toast : toasts) {
    const float toast_w = gfx::font::text_width(toast.text, 2.0f);
    rect(toast.name, {(W - 36.0f - toast_w) / 2.0f + 18.0f, H - 126.0f + 13.0f, toast_w, 16});
  }
  return 0;
}
