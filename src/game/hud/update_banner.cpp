/*
 * Turns one state value into the banner: update_text picks the Hungarian text, update_box sizes a
 * box around it, and both drawing and hit test go through these two. A click therefore lands on
 * the box that was drawn, provided both calls get the same state and width. Nothing is remembered
 * between frames.
 */
#include "game/hud/update_banner.hpp"

#include <algorithm>
#include <string>

#include "base/variant.hpp"
#include "gfx/font.hpp"

namespace game::hud {

namespace {

constexpr Color VERSION_LABEL{1.0f, 1.0f, 1.0f, 0.35f};
constexpr Color PROGRESS{0.16f, 0.32f, 0.16f, 0.9f};
constexpr Color BANNER_FRAME{1.0f, 1.0f, 1.0f, 0.25f};

// Shared by the hover frame and the hit test, so the frame turns gold just where a click counts.
bool clickable(const UpdateBanner& state) {
  return std::holds_alternative<UpdateBanner::Available>(state.value) ||
         std::holds_alternative<UpdateBanner::Failed>(state.value);
}

}  // namespace

std::optional<std::string> update_text(const UpdateBanner& state) {
  using Text = std::optional<std::string>;
  // There is no catch-all lambda, so a new alternative in the variant fails to compile until it
  // gets a text here. The lambdas spell out Text because std::visit needs one common return type.
  return std::visit(
      base::variant::Overloaded{
          [](const UpdateBanner::None&) -> Text { return std::nullopt; },
          [](const UpdateBanner::Available& offer) -> Text {
            return "ÚJ VERZIÓ ÉRHETŐ EL (V" + offer.version + ") - FRISSÍTÉS";
          },
          [](const UpdateBanner::Downloading& download) -> Text {
            return "LETÖLTÉS... " + std::to_string(download.percent) + "%";
          },
          [](const UpdateBanner::Ready&) -> Text { return "ÚJRAINDÍTÁS..."; },
          [](const UpdateBanner::Failed&) -> Text { return "A FRISSÍTÉS NEM SIKERÜLT, PRÓBÁLD ÚJRA KÉSŐBB."; },
      },
      state.value);
}

Rect update_box(float W, std::string_view text) {
  float m = 44.0f + gfx::font::text_width(text, 1.5f);
  return {(W - m) / 2.0f, 74, m, 42};
}

void draw_update(gfx::ui::QuadList& ui, float W, float H, const UpdateBanner& state, std::string_view version_label,
                 float cx, float cy) {
  gfx::font::text(ui, 12, H - 22.0f, 1.3f, "V" + std::string(version_label), VERSION_LABEL);
  std::optional<std::string> text = update_text(state);
  if (!text) return;
  Rect box = update_box(W, *text);
  bool hovered = clickable(state) && box.contains(cx, cy);

  Color fill{0.1f, 0.1f, 0.14f, 0.95f}, ink = TEXT;
  if (std::holds_alternative<UpdateBanner::Available>(state.value)) {
    fill = {0.09f, 0.2f, 0.1f, 0.95f};
    ink = {0.75f, 1.0f, 0.7f, 1.0f};
  } else if (std::holds_alternative<UpdateBanner::Failed>(state.value)) {
    fill = {0.3f, 0.1f, 0.1f, 0.95f};
    ink = {1.0f, 0.75f, 0.65f, 1.0f};
  }
  ui.solid(box.x, box.y, box.w, box.h, fill);
  // At 0 percent no bar is added. At 50 percent a 300 px box gets a 150 px bar, laid over the fill
  // but before the frame and the text.
  if (auto* download = std::get_if<UpdateBanner::Downloading>(&state.value); download && download->percent > 0) {
    // A percent past 100 would paint outside the box.
    float percent = static_cast<float>(std::min<uint32_t>(download->percent, 100));
    ui.solid(box.x, box.y, box.w * percent / 100.0f, box.h, PROGRESS);
  }
  ui.frame(box.x, box.y, box.w, box.h, 2.0f, hovered ? GOLD : BANNER_FRAME);
  float text_w = gfx::font::text_width(*text, 1.5f);
  // 89.75 centres the 10.5 px line in the box: 74 + (42 - 10.5) / 2. It has to change together
  // with the top and height in update_box.
  gfx::font::text(ui, box.x + (box.w - text_w) / 2.0f, 89.75f, 1.5f, *text, ink);
}

bool update_hit(float W, float /*H*/, const UpdateBanner& state, float cx, float cy) {
  if (!clickable(state)) return false;
  std::optional<std::string> text = update_text(state);
  return text && update_box(W, *text).contains(cx, cy);
}

}  // namespace game::hud
