// The game's one text face: capitals, digits and a little punctuation in a 5 x 7 cell,
// advancing 6 cell columns a character, with the Hungarian accented capitals drawn as a
// base letter and a mark up to two pixels above the cell, and an em dash one pixel wider
// than the cell on either side. Text is upper-cased first;
// anything the font cannot draw, and every malformed UTF-8 sequence, is a hollow box.
// Each run of lit pixels in a row is one untextured quad, so text takes any scale.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/ui_quads.hpp"

namespace gfx::font {

// Draws text with the top-left of its first cell at (x, y); returns its width,
// (6n - 1) x scale for n characters, 0 for the empty text.
float text(ui::QuadList& ui, float x, float y, float scale, std::string_view text, ui::Color colour);
// The width text() returns, without drawing: it only counts characters.
float text_width(std::string_view text, float scale);

// --- The pieces text() is made of

// One character decoded from UTF-8: a scalar value and the bytes it took. A malformed
// sequence (a stray continuation byte, an impossible lead byte, an overlong form, a
// surrogate, a value beyond U+10FFFF, or a sequence cut short by a non-continuation byte
// or by the end) decodes as REPLACEMENT, taking the lead byte and the continuation bytes
// that followed it, so it draws one box and counts as one character.
inline constexpr char32_t REPLACEMENT = 0xFFFD;
struct Decoded {
  char32_t ch;
  size_t length;  // 1..4, never past the end of the text
};
// `at` must lie inside the text.
Decoded decode_utf8(std::string_view text, size_t at);
size_t char_count(std::string_view text);

// c upper-cased as far as the result matters to this font: every character whose full
// upper-case mapping begins with a drawable character gives that character (a-z, the
// Hungarian accented small letters, a sharp s gives S, the fi ligature F); all others
// stay as they are and draw the box either way.
char32_t to_upper(char32_t c);

enum class Mark : uint8_t { None, Acute, Diaeresis, DoubleAcute };
struct Glyph {
  std::array<uint8_t, 7> rows;  // top first; bit 4 is column 0 (left), bit 0 column 4
  Mark mark;
  // Runs that reach the cell's edges go on one pixel into the gaps beside it: the em dash
  // is the hyphen's bar drawn 7 pixels long, so the two read apart.
  bool wide = false;
};
inline constexpr char32_t EM_DASH = 0x2014;
inline constexpr std::array<uint8_t, 7> BOX_ROWS = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
// The glyph of an already upper-cased character.
Glyph glyph(char32_t upper);

}  // namespace gfx::font
