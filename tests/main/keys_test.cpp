// The key bindings in every state (in a world with each overlay, the appearance overlay,
// the title screen and its appearance screen), the chat line editor and the toast.
#include <gtest/gtest.h>

#include "fake_platform.hpp"

namespace {

using namespace app_test;
using app::App;
using app::Overlay;

// The three places exclude each other: set_up turns them into the App's in_world and look_screen
// flags, and Title is the case with both false.
enum class Where { World, Title, LookScreen };

// What the App looks like before the key arrives. The defaults describe a plain world with no
// overlay and no link, so a row names only what differs.
struct Start {
  Where where = Where::World;
  Overlay overlay = Overlay::None;
  bool linked = false;  // a host session is open
};

// What must hold after the key. The defaults are fixed values and are not taken from the row's
// Start, so a row whose overlay or look screen survives the key has to name it again, as "E on
// pause" does.
struct Expect {
  Overlay overlay = Overlay::None;
  bool look_screen = false;
  bool flying = false;
  bool third_person = false;
  bool chat_open = false;
  bool home_charge = false;
  size_t selected = 0;
  size_t title_page = 0;
  // A difference from the preview's starting yaw, not the yaw itself.
  float preview_turn = 0.0f;
  // The whole packed movement input: a key that sets one flag too many fails its row just like a
  // key that sets none.
  uint64_t input_bits = 0;
};

// One row: a start state, one key event and the complete state expected after it.
struct Case {
  const char* name;
  Start start;
  SDL_Scancode key;
  bool pressed;
  Expect expect;
};

// Writes the App's fields directly instead of pressing keys to get there, so a row tests its own
// key and does not depend on other bindings working.
void set_up(App& a, const Start& s) {
  a.in_world = s.where == Where::World;
  a.look_screen = s.where == Where::LookScreen;
  a.overlay = s.overlay;
  // An open session is what separates the two T rows and the two V rows that start without an
  // overlay: without it both keys leave the state as it was.
  if (s.linked) a.host = quiet_host();
  // More than one page is needed for the paging rows: Right goes from page 0 to 1, and Left from
  // page 0 wraps to index 2.
  a.worlds.resize(7);  // three pages on the title screen
}

// Builds a movement input with a single flag set, chosen by a member pointer. The expected bits
// then come from MoveInput's own packing, and the table need not know which bit belongs to which
// flag.
game::player::MoveInput only(bool game::player::MoveInput::*flag) {
  game::player::MoveInput in;
  in.*flag = true;
  return in;
}

// Sends one key event per row and compares every field of Expect, so a binding that leaks into a
// state where it should be silent shows up as well as one that is missing. A new binding needs a
// row for each state in which it acts differently.
TEST(KeyBindings, EachStateTable) {
  using M = game::player::MoveInput;
  const uint64_t fwd = only(&M::forward).bits(), jump = only(&M::jump).bits(), down = only(&M::descend).bits();
  const uint64_t sprint = only(&M::sprint).bits(), crouch = only(&M::crouch).bits(), right = only(&M::right).bits();
  // The link is the third member of Start, so the linked world has to spell out the two defaults
  // before it.
  const Start world{}, linked{Where::World, Overlay::None, true}, title{Where::Title}, look{Where::LookScreen};
  // A world with the given overlay and no link. The wheel row therefore shows that V closes the
  // wheel without a session, although opening it takes one.
  auto in = [](Overlay overlay) { return Start{Where::World, overlay, false}; };
  const Case cases[] = {
      {"W holds forward", world, SDL_SCANCODE_W, true, {.input_bits = fwd}},
      {"Up holds forward", world, SDL_SCANCODE_UP, true, {.input_bits = fwd}},
      {"D in the bag", in(Overlay::Bag), SDL_SCANCODE_D, true, {.overlay = Overlay::Bag, .input_bits = right}},
      {"Space", world, SDL_SCANCODE_SPACE, true, {.input_bits = jump}},
      {"right Shift", world, SDL_SCANCODE_RSHIFT, true, {.input_bits = down}},
      {"left Control", world, SDL_SCANCODE_LCTRL, true, {.input_bits = sprint}},
      {"C", in(Overlay::Pause), SDL_SCANCODE_C, true, {.overlay = Overlay::Pause, .input_bits = crouch}},
      {"digit 3", in(Overlay::Settings), SDL_SCANCODE_3, true, {.overlay = Overlay::Settings, .selected = 2}},
      {"digit 9", world, SDL_SCANCODE_9, true, {.selected = 8}},
      {"digit release", world, SDL_SCANCODE_9, false, {}},
      {"E opens the bag", world, SDL_SCANCODE_E, true, {.overlay = Overlay::Bag}},
      {"E closes the bag", in(Overlay::Bag), SDL_SCANCODE_E, true, {.overlay = Overlay::None}},
      {"E closes the chest", in(Overlay::Chest), SDL_SCANCODE_E, true, {.overlay = Overlay::None}},
      {"E on the workbench", in(Overlay::Workbench), SDL_SCANCODE_E, true, {.overlay = Overlay::Workbench}},
      {"E on the furnace", in(Overlay::Furnace), SDL_SCANCODE_E, true, {.overlay = Overlay::Furnace}},
      {"E on pause", in(Overlay::Pause), SDL_SCANCODE_E, true, {.overlay = Overlay::Pause}},
      {"E release", world, SDL_SCANCODE_E, false, {}},
      {"F flies", in(Overlay::GoalPicker), SDL_SCANCODE_F, true, {.overlay = Overlay::GoalPicker, .flying = true}},
      {"F5", world, SDL_SCANCODE_F5, true, {.third_person = true}},
      {"H charges home", world, SDL_SCANCODE_H, true, {.home_charge = true}},
      {"H with an overlay", in(Overlay::Bag), SDL_SCANCODE_H, true, {.overlay = Overlay::Bag}},
      {"T without a link", world, SDL_SCANCODE_T, true, {}},
      {"T with a link", linked, SDL_SCANCODE_T, true, {.chat_open = true}},
      {"V without a link", world, SDL_SCANCODE_V, true, {}},
      {"V with a link", linked, SDL_SCANCODE_V, true, {.overlay = Overlay::QuickWheel}},
      {"V closes the wheel", in(Overlay::QuickWheel), SDL_SCANCODE_V, true, {.overlay = Overlay::None}},
      {"Escape pauses", world, SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::Pause}},
      {"Escape leaves the pause", in(Overlay::Pause), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::None}},
      {"Escape from settings", in(Overlay::Settings), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::Pause}},
      {"Escape from the goal picker", in(Overlay::GoalPicker), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::Pause}},
      {"Escape closes the workbench", in(Overlay::Workbench), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::None}},
      {"Escape closes the furnace", in(Overlay::Furnace), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::None}},
      {"Escape closes the wheel", in(Overlay::QuickWheel), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::None}},
      {"an unbound key", world, SDL_SCANCODE_K, true, {}},
      // The appearance overlay.
      {"A turns the preview", in(Overlay::Appearance), SDL_SCANCODE_A, true, {.overlay = Overlay::Appearance, .preview_turn = -0.3f}},
      {"Right turns the preview", in(Overlay::Appearance), SDL_SCANCODE_RIGHT, true, {.overlay = Overlay::Appearance, .preview_turn = 0.3f}},
      {"W does not walk", in(Overlay::Appearance), SDL_SCANCODE_W, true, {.overlay = Overlay::Appearance}},
      {"F does not fly", in(Overlay::Appearance), SDL_SCANCODE_F, true, {.overlay = Overlay::Appearance}},
      {"Escape back to pause", in(Overlay::Appearance), SDL_SCANCODE_ESCAPE, true, {.overlay = Overlay::Pause}},
      {"a release", in(Overlay::Appearance), SDL_SCANCODE_D, false, {.overlay = Overlay::Appearance}},
      // The title screen.
      {"Right pages on", title, SDL_SCANCODE_RIGHT, true, {.title_page = 1}},
      {"Left wraps to the last page", title, SDL_SCANCODE_LEFT, true, {.title_page = 2}},
      {"W on the title", title, SDL_SCANCODE_W, true, {}},
      {"Escape on the title", title, SDL_SCANCODE_ESCAPE, true, {}},
      {"E on the title", title, SDL_SCANCODE_E, true, {}},
      // Its appearance screen.
      {"Left turns the portrait", look, SDL_SCANCODE_LEFT, true, {.look_screen = true, .preview_turn = -0.3f}},
      {"Right turns the portrait", look, SDL_SCANCODE_RIGHT, true, {.look_screen = true, .preview_turn = 0.3f}},
      {"A does nothing there", look, SDL_SCANCODE_A, true, {.look_screen = true}},
      {"Escape closes it", look, SDL_SCANCODE_ESCAPE, true, {}},
      {"a release there", look, SDL_SCANCODE_ESCAPE, false, {.look_screen = true}},
  };
  for (const Case& c : cases) {
    // A new App for each row: flight, the selected slot or a held movement flag from one row would
    // otherwise spoil the next.
    AppFixture f;
    App& a = *f.app;
    set_up(a, c.start);
    a.handle_key(c.key, c.pressed);
    const Expect& e = c.expect;
    EXPECT_EQ(a.overlay, e.overlay) << c.name;
    EXPECT_EQ(a.look_screen, e.look_screen) << c.name;
    EXPECT_EQ(a.player.flying, e.flying) << c.name;
    EXPECT_EQ(a.third_person, e.third_person) << c.name;
    EXPECT_EQ(a.chat_open, e.chat_open) << c.name;
    // Only the presence of the charge is compared, not how far it has got.
    EXPECT_EQ(a.home_charge.has_value(), e.home_charge) << c.name;
    // Slots count from 0, so digit 3 selects index 2 and digit 9 index 8.
    EXPECT_EQ(a.inventory.selected(), e.selected) << c.name;
    EXPECT_EQ(a.title_page, e.title_page) << c.name;
    // The preview starts at a yaw of 0.7, so one press of Left ends at 0.4 and one of Right at
    // 1.0; a row without a turn must stay at 0.7.
    EXPECT_FLOAT_EQ(a.preview_yaw, 0.7f + e.preview_turn) << c.name;
    EXPECT_EQ(a.input.bits(), e.input_bits) << c.name;
  }
}

// Movement keys are the ones whose release matters: it clears the flag the press set, while the
// table above shows releases of a digit or E changing nothing.
TEST(KeyBindings, MovementReleasesAndRepeats) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.handle_key(SDL_SCANCODE_W, true);
  a.handle_key(SDL_SCANCODE_W, false);
  EXPECT_FALSE(a.input.forward);
  // A held F repeats as further presses, each toggling flight again.
  f.send(platform::Key{SDL_SCANCODE_F, true, false});
  f.send(platform::Key{SDL_SCANCODE_F, true, true});
  f.send(platform::Key{SDL_SCANCODE_F, true, true});
  EXPECT_TRUE(a.player.flying);
  // A key without a known scancode must leave flight as the last F left it.
  f.send(platform::Key{SDL_SCANCODE_UNKNOWN, true, false});
  EXPECT_TRUE(a.player.flying);
}

// The test never sets the capture itself, so both values come from the key handling: opening the
// pause frees the cursor and closing it takes the cursor back.
TEST(KeyBindings, OverlaysMoveTheCursorCapture) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.handle_key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(a.overlay, Overlay::Pause);
  EXPECT_FALSE(a.cursor_grabbed);
  a.handle_key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(a.overlay, Overlay::None);
  EXPECT_TRUE(a.cursor_grabbed);
}

// Items lying in the craft grid must not vanish with the bag. The three blocks put in cell 0 come
// back as exactly three in hotbar slot 0, neither lost nor doubled.
TEST(KeyBindings, ClosingTheBagHandsTheCraftGridBack) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.overlay = Overlay::Bag;
  a.inventory.grid[0] = {game::items::Item::block(9), 3};
  a.handle_key(SDL_SCANCODE_E, true);
  EXPECT_TRUE(a.inventory.grid[0].empty());
  EXPECT_EQ(a.inventory.hotbar[0], (game::inventory::Slot{game::items::Item::block(9), 3}));
}

// Each throw takes one item from the selected slot, so 5 becomes 4. The later presses must leave
// that 4 alone, once because an overlay is open and once because another slot is selected.
TEST(KeyBindings, QThrowsOneOfTheSelectedItem) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.inventory.select(2);
  a.inventory.hotbar[2] = {game::items::Item::block(9), 5};
  a.handle_key(SDL_SCANCODE_Q, true);
  EXPECT_EQ(a.inventory.hotbar[2].count, 4u);
  a.overlay = Overlay::Bag;
  a.handle_key(SDL_SCANCODE_Q, true);
  EXPECT_EQ(a.inventory.hotbar[2].count, 4u) << "not with an overlay open";
  a.overlay = Overlay::None;
  a.inventory.select(3);
  a.handle_key(SDL_SCANCODE_Q, true);  // an empty slot: nothing
  EXPECT_EQ(a.inventory.hotbar[2].count, 4u);
}

TEST(KeyBindings, OpeningTheChatStopsMovementAndReleasesTheCursor) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.host = quiet_host();
  // Captured first, so that the free cursor checked below is the work of opening the chat.
  a.set_cursor_grab(true);
  // W is never released here: the empty input below can come only from opening the chat, without
  // which the player would walk on while typing.
  a.handle_key(SDL_SCANCODE_W, true);
  // A draft left from earlier must not reappear in the newly opened line.
  a.chat_input = "old";
  a.handle_key(SDL_SCANCODE_T, true);
  EXPECT_TRUE(a.chat_open);
  EXPECT_EQ(a.input.bits(), 0u);
  EXPECT_TRUE(a.chat_input.empty());
  EXPECT_FALSE(a.cursor_grabbed);
  a.settings.text_chat = false;
  // The first T left the chat open; it is closed by hand so that the second T starts from a closed
  // line.
  a.chat_open = false;
  a.handle_key(SDL_SCANCODE_T, true);
  EXPECT_FALSE(a.chat_open) << "text chat switched off";
}

// chat_key takes a key together with the text it produced. Backspace removes a whole character, so
// the two UTF-8 bytes of ó go together and "sz" is left. Enter and Escape both empty and close the
// line, but only Enter on something other than blanks adds a chat line.
TEST(ChatLine, EditorKeys) {
  struct Case {
    const char* name;
    std::string before;
    SDL_Scancode key;
    std::string text;
    std::string after;
    bool open_after;
    size_t lines;
  } cases[] = {
      {"typing", "sz", SDL_SCANCODE_UNKNOWN, "ia", "szia", true, 0},
      {"backspace", "szó", SDL_SCANCODE_BACKSPACE, "", "sz", true, 0},
      {"backspace on empty", "", SDL_SCANCODE_BACKSPACE, "", "", true, 0},
      {"the 61st character", std::string(60, 'x'), SDL_SCANCODE_UNKNOWN, "y", std::string(60, 'x'), true, 0},
      {"a control character", "a", SDL_SCANCODE_UNKNOWN, "\x08", "a", true, 0},
      {"enter sends", " szia ", SDL_SCANCODE_RETURN, "", "", false, 1},
      {"keypad enter sends", "jó", SDL_SCANCODE_KP_ENTER, "", "", false, 1},
      {"enter on blanks", "   ", SDL_SCANCODE_RETURN, "", "", false, 0},
      {"escape", "félig", SDL_SCANCODE_ESCAPE, "", "", false, 0},
  };
  for (const Case& c : cases) {
    AppFixture f;
    App& a = *f.app;
    a.in_world = true;
    a.chat_open = true;
    a.chat_input = c.before;
    a.chat_key(c.key, c.text);
    EXPECT_EQ(a.chat_input, c.after) << c.name;
    EXPECT_EQ(a.chat_open, c.open_after) << c.name;
    // No session is open in these rows, so a sent line is counted from the App's own list.
    EXPECT_EQ(a.chat_lines.size(), c.lines) << c.name;
    if (!c.open_after) {
      EXPECT_TRUE(a.cursor_grabbed) << c.name << ": closing recaptures the cursor";
    }
  }
  // The same closing with the pause open underneath: the line is sent, but the cursor must stay
  // free for the overlay.
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.chat_open = true;
  a.overlay = Overlay::Pause;
  a.chat_input = "x";
  a.chat_key(SDL_SCANCODE_RETURN, "");
  EXPECT_FALSE(a.cursor_grabbed) << "not over an open overlay";
  ASSERT_EQ(a.chat_lines.size(), 1u);
  EXPECT_EQ(a.chat_lines[0].text, "x");
}

// The player's own icon is looked up from the chosen face: faces 0, 1 and 2 give tiles 64, 98 and
// 99.
TEST(ChatLine, OwnIconFollowsTheFace) {
  AppFixture f;
  App& a = *f.app;
  const uint8_t tiles[3] = {64, 98, 99};
  for (uint8_t face = 0; face < 3; ++face) {
    a.settings.look.face = face;
    EXPECT_EQ(a.own_icon(), tiles[face]);
  }
  // Nobody with these ids is connected, so there is no face to go by and the tile follows from the
  // id alone.
  EXPECT_EQ(a.remote_icon(4), 65);
  EXPECT_EQ(a.remote_icon(7), 64);
}

TEST(Toast, ANewOneReplacesTheShownOne) {
  AppFixture f;
  App& a = *f.app;
  a.show_toast("ELSŐ");
  // Run down to 1 second so that the 3.5 below proves a fresh start: keeping the old time would
  // give 1, adding to it 4.5.
  a.toast->seconds_left = 1.0f;
  a.show_toast("MÁSODIK");
  EXPECT_EQ(a.toast->text, "MÁSODIK");
  EXPECT_FLOAT_EQ(a.toast->seconds_left, 3.5f);
}

}  // namespace
