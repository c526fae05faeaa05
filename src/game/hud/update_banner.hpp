// The version label in the lower-left corner of the title screen and the update banner
// at its top: an offer of a new version, the download's progress, the restart notice or
// the failure. The offer and the failure are clickable (a click on a failure retries).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/hud/layout.hpp"

namespace game::hud {

// The updater's state as the banner shows it; the title frame maps the updater's own
// state onto it, variant for variant.
struct UpdateBanner {
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Available {
    std::string version;  // as the manifest writes it
    bool operator==(const Available&) const = default;
  };
  struct Downloading {
    uint32_t percent = 0;  // 0..100
    bool operator==(const Downloading&) const = default;
  };
  struct Ready {
    bool operator==(const Ready&) const = default;
  };
  struct Failed {
    bool operator==(const Failed&) const = default;
  };
  std::variant<None, Available, Downloading, Ready, Failed> value;

  bool operator==(const UpdateBanner&) const = default;
};

// The banner's text; none for None.
std::optional<std::string> update_text(const UpdateBanner& state);

// The banner box: 42 px high at y 74, as wide as its text plus 22 px each side, centred.
Rect update_box(float W, std::string_view text);

void draw_update(gfx::ui::QuadList& ui, float W, float H, const UpdateBanner& state, std::string_view version_label,
                 float cx, float cy);
// A click on an offer or a failure banner.
bool update_hit(float W, float H, const UpdateBanner& state, float cx, float cy);

}  // namespace game::hud
