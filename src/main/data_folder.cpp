// The data folder held for this run: one copy of the game at a time may write its worlds,
// its world list and its settings. A second copy (a second double-click while the first
// is slow to show) keeps the title screen and LAN play, opens no world and writes nothing
// there, and says so; once the first has gone it takes the folder at the next try.
#include <algorithm>
#include <utility>

#include "base/file_safety.hpp"
#include "main/app.hpp"

namespace app {

namespace {

constexpr const char* FOLDER_IN_USE_BANNER = "A JÁTÉK MÁR FUT EGY MÁSIK ABLAKBAN.";

}  // namespace

base::folder_lock::FolderLock take_data_folder() {
  const std::filesystem::path folder = game::config::data_dir();
  base::folder_lock::FolderLock lock = base::folder_lock::FolderLock::take(folder);
  if (lock.state() == base::folder_lock::State::Held) base::file_safety::remove_temporaries(folder);
  return lock;
}

void App::hold_data_folder(base::folder_lock::FolderLock lock) {
  data_folder = std::move(lock);
  if (data_folder.taken_by_another()) show_toast(FOLDER_IN_USE_BANNER);
}

bool App::data_folder_free() {
  if (!data_folder.taken_by_another()) return true;
  base::folder_lock::FolderLock again = take_data_folder();
  if (again.taken_by_another()) {
    show_toast(FOLDER_IN_USE_BANNER);
    audio.play(audio::sound::HURT_TONE);
    return false;
  }
  data_folder = std::move(again);
  take_settings_of_the_folder();
  // The other copy may have changed the list since this one read it: the click was aimed
  // at the list on the screen, so it counts only when that is still the list.
  std::vector<game::config::WorldEntry> listed = game::config::load_worlds();
  if (listed == worlds) return true;
  worlds = std::move(listed);
  title_page = std::min(title_page, title_pages(worlds.size()) - 1);
  return false;
}

void App::take_settings_of_the_folder() {
  const game::config::Settings theirs = game::config::Settings::load();
  const game::config::Settings merged = game::config::Settings::merged(settings_read, settings, theirs);
  settings_read = theirs;
  if (merged.fullscreen != settings.fullscreen) apply_fullscreen(merged.fullscreen);
  if (!merged.voice_chat) audio.set_mic(false);
  if (!merged.text_chat) {
    chat_open = false;
    chat_input.clear();
  }
  settings = merged;
  follow_slider_settings();
  // What this run changed while it could not write is written now, beside the rest.
  if (merged != theirs) save_settings();
}

void App::save_settings() {
  if (!data_folder.taken_by_another()) settings.save();
}

}  // namespace app
