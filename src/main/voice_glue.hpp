// The rules of the frame's voice step, apart from the App: when the microphone is
// wanted, how much received voice to pull so that about a tenth of a second stays queued
// for output, and the talking rows the HUD shows. Pure functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/hud/chat.hpp"

namespace app {

// Someone to talk to: a link to a host, or a host with at least one joined guest.
bool mic_wanted(bool guest_link, size_t joined_guests);
// The samples at the voice link's 16 kHz that top the output's voice queue up to
// output_rate / 10 samples; 0 when it already holds that much.
size_t voice_top_up(uint32_t output_rate, size_t backlog);
// "TE" while our own microphone is loud, then "JÁTÉKOS n" (n = id + 1) for each speaker
// listed, bright while it is also among the recent ones.
std::vector<game::hud::VoiceRow> voice_rows(bool own_active, std::span<const uint8_t> speaking,
                                            std::span<const uint8_t> recent);

}  // namespace app
