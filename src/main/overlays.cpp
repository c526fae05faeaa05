// The in-world screens: the one place the overlay number changes, what a click on each
// screen does, the settings actions and the slider held down across frames.
#include <cmath>
#include <type_traits>

#include "base/num.hpp"
#include "base/variant.hpp"
#include "game/crafting.hpp"
#include "game/save.hpp"
#include "game/hud/bag.hpp"
#include "game/hud/chat.hpp"
#include "game/hud/chest.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/hud/look.hpp"
#include "game/hud/pause.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/settings.hpp"
#include "main/app.hpp"
#include "main/play_rules.hpp"
#include "voxel/raycast.hpp"

namespace app {

namespace hud = game::hud;
namespace inv = game::inventory;

namespace {
// Limits for the lists send_quick_message appends to; at the limit the oldest entry makes room for
// the new one.
constexpr size_t MAX_PINGS = 4, MAX_BANNERS = 3;
}  // namespace

// Leaving the bag or chest screen empties the craft grid and cursor first, while the old overlay
// is still set; then the state tied to a screen or a held button is cleared. Setting the same
// screen again skips the emptying, so a half-filled craft grid stays where it is.
void App::set_overlay(Overlay next) {
  const Overlay before = overlay;
  if ((before == Overlay::Bag || before == Overlay::Chest) && next != before) {
    // The craft grid and the stack on the cursor go back into the bag; what does not
    // fit is thrown in front of the player rather than lost.
    const std::vector<game::items::ItemCount> left = inventory.return_floating();
    // On a guest this goes to the host as a message; otherwise the item joins the local drops.
    for (const auto& [item, count] : left) drop_items(item, count);
    if (!left.empty()) show_toast("MEGTELT A TÁSKÁD!");
  }
  // Any other screen forgets the chest, so chest_click can take an open_chest as the one on
  // display.
  if (next != Overlay::Chest) open_chest.reset();
  overlay = next;
  // A button held while the screen changes must not go on digging or placing afterwards, and a
  // click not yet handled must not carry over.
  attack = false;
  use_held = false;
  attack_clicked = false;
  use_clicked = false;
  held_slider.reset();
  // The scroll position is shared by the workbench and furnace lists, so each opening starts at
  // the top.
  book_line = 0;
  preview_drag.reset();
  // The mouse steers the view only in play; on every screen the cursor is free to point.
  set_cursor_grab(next == Overlay::None);
}

// Crafts one recipe straight from the inventory, without the craft grid. The order is check, pay,
// then give, so a recipe that can't be afforded takes nothing and the room freed by the
// ingredients is there for the output.
void App::craft_book_row(size_t row) {
  if (row >= game::crafting::CRAFT_RECIPES.size()) return;
  const game::crafting::Recipe& r = game::crafting::CRAFT_RECIPES[row];
  if (!game::crafting::can_afford(inventory, r.ingredients)) return;
  // The results can be ignored because can_afford has already approved the whole ingredient list.
  for (const auto& [item, n] : r.ingredients) (void)inventory.remove(item, n);
  audio.play(audio::sound::DING);
  // Output that finds no room is thrown in front of the player by give_items, so the paid
  // ingredients are not wasted.
  give_items(r.output.first, r.output.second);
  // The goal is told the amount made, not the number of crafts: a recipe that yields 4 counts as
  // 4.
  handle_mode_msgs(mode.on_event(r.output.second, r.output.first));
}

// Builds the game mode from the four picks stored by goal_picker_click. A host also announces it
// to the other players; without a host it stays local.
void App::start_goal() {
  // The remainder keeps each index inside its table whatever the pick holds: with 5 entries, a
  // pick of 7 reads entry 2.
  const size_t i = goal_choice[0] % game::hud::GOAL_ITEMS.size();
  const size_t a = goal_choice[1] % game::hud::GOAL_AMOUNTS.size();
  const size_t t = goal_choice[2] % game::hud::GOAL_TIMES.size();
  const game::hud::GoalTime time = game::hud::GOAL_TIMES[t];
  mode = game::modes::GameMode::with_goal(time.kind, time.limit, game::hud::GOAL_AMOUNTS[a], game::hud::GOAL_ITEMS[i]);
  chosen_prize = static_cast<uint8_t>(goal_choice[3]);
  // The banner of an earlier win would otherwise stay up over the new goal.
  win_banner.reset();
  race = host.has_value();  // a goal of one's own unless others play along
  if (host) {
    // Kind 0 goes out as 0 seconds whatever its limit holds; for other kinds the limit is cut to
    // the whole number the message carries.
    const uint32_t seconds = time.kind == 0 ? 0 : base::num::trunc_u32(time.limit);
    host->broadcast(net::protocol::Msg::GoalStart{game::save::item_id(game::hud::GOAL_ITEMS[i]),
                                                  game::hud::GOAL_AMOUNTS[a], seconds, chosen_prize});
  }
  audio.play(audio::sound::DING);
  set_overlay(Overlay::None);
}

// Shows the message locally and sends it to the other players, then closes the screen. Message 2
// also marks the place the player is looking at, and that ping is sent ahead of the message.
void App::send_quick_message(uint8_t k) {
  if (k == 2) {
    const Vec3 eye = player.eye();
    // Without a usable direction or with an eye position that is not finite the ping is skipped,
    // but the message below still goes out.
    if (const std::optional<Vec3> look = player.look_direction(); look && finite(eye)) {
      const Vec3 d = *look;
      // The fallback when the ray meets nothing within 80: a point 24 blocks ahead in the air.
      Vec3 point{eye[0] + 24.0f * d[0], eye[1] + 24.0f * d[1], eye[2] + 24.0f * d[2]};
      if (const auto hit = voxel::raycast::raycast(world, eye, d, 80.0f)) {
        // The middle of the hit block's top face: cell (3, 10, -5) gives (3.5, 11, -4.5).
        point = {static_cast<float>(hit->x) + 0.5f, static_cast<float>(hit->y) + 1.0f, static_cast<float>(hit->z) + 0.5f};
      }
      // Erasing before the push keeps the list at 4 at most, and the reference order is age, so
      // the front is the oldest.
      if (pings.size() >= MAX_PINGS) pings.erase(pings.begin());
      pings.push_back({point, 10.0f});
      send_to_peers(net::protocol::Msg::Ping{0, point[0], point[1], point[2]});
    }
  }
  // Sender id 0: the host relays it under the id of the connection it came from.
  send_to_peers(net::protocol::Msg::QuickMsg{0, k});
  if (quick_banners.size() >= MAX_BANNERS) quick_banners.erase(quick_banners.begin());
  quick_banners.push_back({own_icon(), k, 4.0f});
  audio.play(audio::sound::DING);
  set_overlay(Overlay::None);
}

// Each setting is changed in memory, written to disk and brought into effect here. Both a click
// and a dragged slider end up in this function, so they behave the same.
void App::apply_settings_action(const game::hud::SettingsAction& action) {
  using A = game::hud::SettingsAction;
  if (const auto* s = std::get_if<A::Slider>(&action.value)) {
    // Count marks the end of the rows and is no slider itself, so it must not reach slider_spec.
    if (s->row >= game::hud::SliderRow::Count) return;
    game::hud::slider_spec(s->row).set(settings, s->value);
    // The new value is handed to the audio, the mouse and the streamer at once, so a drag is heard
    // and seen while it goes on.
    follow_slider_settings();
    save_settings();
  } else if (std::holds_alternative<A::Fullscreen>(action.value)) {
    settings.fullscreen = !settings.fullscreen;
    save_settings();
    apply_fullscreen(settings.fullscreen);
  } else if (std::holds_alternative<A::VoiceChat>(action.value)) {
    // Tested before the flip, so true means voice chat is being turned off: the microphone closes
    // with it. Turning it on does not open the microphone here.
    if (settings.voice_chat) audio.set_mic(false);
    settings.voice_chat = !settings.voice_chat;
    save_settings();
    audio.play(audio::sound::CLICK);
  } else if (std::holds_alternative<A::QuickMsgs>(action.value)) {
    settings.quick_msgs = !settings.quick_msgs;
    save_settings();
    audio.play(audio::sound::CLICK);
  } else if (std::holds_alternative<A::TextChat>(action.value)) {
    // Also tested before the flip: turning text chat off closes the input line and discards what
    // was typed.
    if (settings.text_chat) {
      chat_open = false;
      chat_input.clear();
    }
    settings.text_chat = !settings.text_chat;
    save_settings();
    audio.play(audio::sound::CLICK);
  } else if (std::holds_alternative<A::Back>(action.value)) {
    audio.play(audio::sound::CLICK);
    set_overlay(Overlay::Pause);
  }
}

// Copies the slider-driven settings to the parts that keep a value of their own; a change to
// settings alone would not reach them.
void App::follow_slider_settings() {
  audio.set_master(settings.master_volume);
  audio.music_volume = settings.music_volume;
  audio.effect_volume = settings.effect_volume;
  // The constant keeps the mouse moving at sensitivity 0, where the factor is 0.0008; at 0.5 it is
  // 0.0028.
  mouse_factor = 0.004f * settings.sensitivity + 0.0008f;
  streamer.set_radius(settings.view_distance);
}

void App::apply_held_slider() {
  // A slider follows the cursor only on the settings screen, during a drag and after
  // settings_click has recorded which one was grabbed. Without gfx there is no screen size to
  // measure against.
  if (overlay != Overlay::Settings || !overlay_drag || !held_slider || !gfx) return;
  // The grabbed slider follows the cursor off its narrow band too: a quick drag past
  // the end leaves the end value, not the last one read inside the band.
  const float v = game::hud::slider_drag_value(static_cast<float>(gfx->config.width),
                                               static_cast<float>(gfx->config.height), cursor.first);
  // The file is written only when the held slider moved: writing it every frame would
  // flush to disk sixty times a second.
  if (!slider_changes(settings, *held_slider, v)) return;
  apply_settings_action({game::hud::SettingsAction::Slider{*held_slider, v}});
}

void App::release_held_slider() {
  // A flick shorter than a frame is pressed and let go before any frame reads the
  // cursor: the value is where the button came up, not where it went down.
  apply_held_slider();
  // Let go only after the last read, because apply_held_slider does nothing once held_slider is
  // empty.
  held_slider.reset();
}

// Returns true only when a recipe list took the scroll; a screen without a list, or a list that
// fits whole, gives false.
bool App::scroll_book(float amount) {
  if (!in_world || !gfx || (overlay != Overlay::Workbench && overlay != Overlay::Furnace)) return false;
  const float W = static_cast<float>(gfx->config.width), H = static_cast<float>(gfx->config.height);
  // The row count must belong to the list on display, since both the layout and the scroll limits
  // follow from it.
  const size_t rows = overlay == Overlay::Workbench ? game::crafting::CRAFT_RECIPES.size() : game::crafting::SMELT_RECIPES.size();
  if (!game::hud::recipe_layout(W, H, rows, book_line).scrolls()) return false;
  book_line = game::hud::recipe_scroll(W, H, rows, book_line, amount);
  return true;
}

// Tries the value on a copy and compares what the slider reads back before and after. Any rounding
// or clamping in the setter is thus included: two cursor positions that end in the same stored
// value count as no change.
bool slider_changes(const game::config::Settings& settings, game::hud::SliderRow row, float v) {
  if (row >= game::hud::SliderRow::Count) return false;
  const game::hud::SliderSpec& slider = game::hud::slider_spec(row);
  game::config::Settings moved = settings;
  slider.set(moved, v);
  return slider.get(moved) != slider.get(settings);
}

// Passes the click to the screen on display, with the sizes and cursor as floats, the form the hit
// tests take.
void App::overlay_click() {
  if (!gfx) return;
  const float W = static_cast<float>(gfx->config.width), H = static_cast<float>(gfx->config.height);
  const float cx = cursor.first, cy = cursor.second;
  switch (overlay) {
    case Overlay::Bag: bag_click(W, H, cx, cy); break;
    case Overlay::Chest: chest_click(W, H, cx, cy); break;
    case Overlay::Workbench: workbench_click(W, H, cx, cy); break;
    case Overlay::Furnace: furnace_click(W, H, cx, cy); break;
    case Overlay::Pause: pause_click(W, H, cx, cy); break;
    case Overlay::Settings: settings_click(W, H, cx, cy); break;
    case Overlay::Appearance: appearance_click(W, H, cx, cy); break;
    case Overlay::GoalPicker: goal_picker_click(W, H, cx, cy); break;
    case Overlay::QuickWheel: quick_wheel_click(W, H, cx, cy); break;
    case Overlay::None: break;  // play: a click digs or places, not here
  }
}

// inv_hit names the part under the cursor and the visitor acts on it. Slot parts share the click
// helper, while crafting and throwing have branches of their own.
void App::bag_click(float W, float H, float cx, float cy) {
  const hud::InvHit hit = hud::inv_hit(W, H, cx, cy);
  std::visit(
      [&](const auto& h) {
        using H_ = std::decay_t<decltype(h)>;
        auto click = [&](uint8_t area, size_t index) {
          // The sound follows the result, so a click that click_slot turns down stays silent.
          if (inventory.click_slot(area, index)) audio.play(audio::sound::CLICK);
        };
        if constexpr (std::is_same_v<H_, hud::InvHit::Armor>) {
          click(inv::AREA_ARMOR, h.k);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Extra>) {
          // This area is addressed with the fixed index 0, as the hit carries none.
          click(inv::AREA_EXTRA, 0);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Grid>) {
          click(inv::AREA_GRID, h.k);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::GridOutput>) {
          if (inventory.take_craft_result()) audio.play(audio::sound::DING);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Bag>) {
          click(inv::AREA_BAG, h.i);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Hotbar>) {
          // The clicked hotbar slot also becomes the selected one, even when the click itself
          // moves nothing.
          inventory.select(h.k);
          click(inv::AREA_HOTBAR, h.k);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Material>) {
          inventory.gear_material = h.k;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<H_, hud::InvHit::Gear>) {
          const game::items::Item item = hud::gear_item(inventory.gear_material, h.k);
          const auto [crafted, left] = game::crafting::craft_gear(inventory, item);
          // Leaves only the visitor; a failed craft has no sound, no toast and no goal event.
          if (!crafted) return;
          audio.play(audio::sound::DING);
          if (left > 0) {
            // craft_gear reports what did not fit, so the rest is split and thrown directly, with
            // no second try at adding it.
            for (uint32_t n : throw_batches(item, left)) drop_items(item, n);
            show_toast("MEGTELT A TÁSKÁD!");
          }
          handle_mode_msgs(mode.on_event(1, item));
        } else if constexpr (std::is_same_v<H_, hud::InvHit::None>) {
          // A click on a gap inside the panel keeps the held stack; only one outside the panel
          // throws it, and only if there is one.
          if (hud::inv_outside(W, H, cx, cy) && inventory.held.item) {
            // Copied first, because clearing the cursor would wipe the item and count the throw
            // needs.
            const inv::Slot held = inventory.held;
            inventory.held.clear();
            drop_items(*held.item, held.count);
          }
        } else {
          // Stops the build when the hit type gains an alternative that no branch above handles.
          static_assert(base::variant::unhandled<H_>, "every part of the bag screen is handled");
        }
      },
      hit.value);
}

void App::chest_click(float W, float H, float cx, float cy) {
  if (!open_chest) return;
  const hud::ChestHit hit = hud::chest_hit(W, H, cx, cy);
  std::visit(base::variant::Overloaded{
                 [&](const hud::ChestHit::Chest& c) {
                   // Looked up with find, as operator[] would create an empty chest for a key that
                   // is gone. Without an entry the click is dropped.
                   const auto it = chests.find(*open_chest);
                   if (it == chests.end() || c.i >= it->second.size()) return;
                   // The slot is passed straight from the map and changed in place, so the sync
                   // that follows sends the contents after the click.
                   inventory.click_external(it->second[c.i]);
                   const ChestKey at = *open_chest;
                   sync_chest_slot(at[0], at[1], at[2], static_cast<uint8_t>(c.i));
                   audio.play(audio::sound::CLICK);
                 },
                 [&](const hud::ChestHit::Bag& b) {
                   if (inventory.click_slot(inv::AREA_BAG, b.i)) audio.play(audio::sound::CLICK);
                 },
                 [&](const hud::ChestHit::Hotbar& k) {
                   if (inventory.click_slot(inv::AREA_HOTBAR, k.k)) audio.play(audio::sound::CLICK);
                 },
                 [](const hud::ChestHit::None&) {},
             },
             hit.value);
}

void App::workbench_click(float W, float H, float cx, float cy) {
  // The hit test needs the same book_line the list is scrolled to, or the click would land on
  // another row.
  if (const auto row = hud::recipe_hit(W, H, game::crafting::CRAFT_RECIPES.size(), cx, cy, book_line)) {
    craft_book_row(*row);
  }
}

// Starts a smelting job. The ingredients are paid now and the output is not given here; the job
// records the recipe's row and starts its second field at 0.
void App::furnace_click(float W, float H, float cx, float cy) {
  // One job at a time: a second click would overwrite the running job, whose ingredients are
  // already spent.
  if (furnace_job) return;
  const auto row = hud::recipe_hit(W, H, game::crafting::SMELT_RECIPES.size(), cx, cy, book_line);
  if (!row || *row >= game::crafting::SMELT_RECIPES.size()) return;
  const game::crafting::Recipe& r = game::crafting::SMELT_RECIPES[*row];
  if (!game::crafting::can_afford(inventory, r.ingredients)) return;
  for (const auto& [item, n] : r.ingredients) (void)inventory.remove(item, n);
  furnace_job = game::crafting::FurnaceJob{*row, 0.0f};
  audio.play(audio::sound::CLICK);
}

void App::pause_click(float W, float H, float cx, float cy) {
  const uint8_t button = hud::pause_hit(W, H, cx, cy);
  // Values from PAUSE_NONE up are no button, so a click beside them returns before the sound and
  // before the default case.
  if (button >= hud::PAUSE_NONE) return;
  audio.play(audio::sound::CLICK);
  switch (button) {
    case hud::PAUSE_RESUME: set_overlay(Overlay::None); break;
    case hud::PAUSE_SETTINGS: set_overlay(Overlay::Settings); break;
    // The preview starts from the same angle at each opening, whatever way it was turned last
    // time.
    case hud::PAUSE_LOOK: preview_yaw = 0.7f; set_overlay(Overlay::Appearance); break;
    case hud::PAUSE_GOALS: set_overlay(Overlay::GoalPicker); break;
    // The button not named above leaves the world, and leave_world asks for the save itself. A new
    // pause button needs its own case, or it would land here.
    default: leave_world(); break;
  }
}

void App::settings_click(float W, float H, float cx, float cy) {
  const hud::SettingsAction a = hud::settings_hit(W, H, cx, cy);
  // Remembers the grabbed slider so that apply_held_slider can go on moving it; the click's own
  // value is applied right below.
  if (const auto* s = std::get_if<hud::SettingsAction::Slider>(&a.value)) held_slider = s->row;
  if (!std::holds_alternative<hud::SettingsAction::None>(a.value)) apply_settings_action(a);
}

// Each step through the looks is saved at once, so Done has nothing left to store. The width is
// not needed: look_hit works from the height alone.
void App::appearance_click(float /*W*/, float H, float cx, float cy) {
  const hud::LookAction hit = hud::look_hit(H, cx, cy);
  std::visit(base::variant::Overloaded{
                 [&](const hud::LookAction::Cycle& cycle) {
                   settings.look.cycle(cycle.part, cycle.delta);
                   save_settings();
                   audio.play(audio::sound::CLICK);
                 },
                 [&](const hud::LookAction::Done&) {
                   audio.play(audio::sound::CLICK);
                   set_overlay(Overlay::Pause);
                 },
                 [](const hud::LookAction::None&) {},
             },
             hit.value);
}

// The picks are only stored here and take effect when start_goal reads them. Going back to the
// pause screen therefore keeps them for the next visit.
void App::goal_picker_click(float W, float H, float cx, float cy) {
  const hud::GoalPickerAction a = hud::goal_picker_hit(W, H, cx, cy);
  std::visit(
      [&](const auto& h) {
        using H_ = std::decay_t<decltype(h)>;
        if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Item>) {
          goal_choice[0] = h.index;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Amount>) {
          goal_choice[1] = h.index;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Time>) {
          goal_choice[2] = h.index;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Prize>) {
          goal_choice[3] = h.index;
          audio.play(audio::sound::CLICK);
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Back>) {
          audio.play(audio::sound::CLICK);
          set_overlay(Overlay::Pause);
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::Go>) {
          // No sound or closing is needed here, as start_goal does both.
          start_goal();
        } else if constexpr (std::is_same_v<H_, hud::GoalPickerAction::None>) {
          // a click beside the buttons
        } else {
          // As on the bag screen, a new action without a branch fails the build.
          static_assert(base::variant::unhandled<H_>, "every goal picker button is handled");
        }
      },
      a.value);
}

void App::quick_wheel_click(float W, float H, float cx, float cy) {
  if (const auto k = hud::quick_hit(W, H, cx, cy)) {
    // Closes the wheel itself, so only a click beside the choices needs the call below, which
    // sends nothing.
    send_quick_message(*k);
  } else {
    set_overlay(Overlay::None);
  }
}

}  // namespace app
