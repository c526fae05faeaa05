/*
 * Draws text as single-colour quads from a bitmap font five columns wide and seven rows high. The
 * glyph list is spread at compile time into a table indexed by code point, with a bit mask of the
 * filled entries. For each character, text decodes UTF-8, upper-cases the result, looks up rows
 * and accent mark through glyph, and passes every row to draw_row. Each decoded character, a space
 * or malformed sequence included, advances the pen by six pixels, so text_width needs only a
 * count.
 */
#include "gfx/font.hpp"

#include <bit>
#include <iterator>

#include "base/assert.hpp"

namespace gfx::font {

namespace {

constexpr char32_t FIRST_TABLE_CHAR = U'!';
constexpr char32_t LAST_TABLE_CHAR = U'Z';
// Must stay at 64 or below, as GlyphTable::present has one bit per entry.
constexpr size_t TABLE_SIZE = LAST_TABLE_CHAR - FIRST_TABLE_CHAR + 1;  // 58

// Rows run from top to bottom; in each, bit 0x10 is the left column and 0x01 the right one.
struct GlyphRows {
  char ch;
  std::array<uint8_t, 7> rows;
};

constexpr GlyphRows DRAWN[] = {
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'%', {0x19, 0x1A, 0x02, 0x04, 0x08, 0x0B, 0x13}},
    {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};
static_assert(std::size(DRAWN) == 48);

// Eight bytes an entry (the eighth unused), one entry per code point '!'..'Z', and the
// set of entries that hold a glyph.
struct GlyphTable {
  std::array<std::array<uint8_t, 8>, TABLE_SIZE> entries{};
  // Entries without a glyph are all zero and would draw as blanks; this mask lets glyph give them
  // the box instead.
  uint64_t present = 0;
};

// Evaluated at compile time, so a character outside '!'..'Z' in DRAWN stops the build instead of
// writing past the table. '%' is 37 and '!' 33, so '%' fills entry 4 and sets bit 4.
constexpr GlyphTable make_table() {
  GlyphTable table;
  for (const GlyphRows& g : DRAWN) {
    size_t index = static_cast<size_t>(g.ch) - FIRST_TABLE_CHAR;
    for (size_t r = 0; r < 7; ++r) table.entries[index][r] = g.rows[r];
    table.present |= uint64_t{1} << index;
  }
  return table;
}
constexpr GlyphTable TABLE = make_table();
// A repeated character would set the same bit twice and leave the count below the list's size.
static_assert(std::popcount(TABLE.present) == std::size(DRAWN), "two glyphs share an entry");

// Keyed by the upper-case letter. The base has to be a character with a glyph in DRAWN, because
// glyph reads its rows without consulting the mask.
struct Accented {
  char32_t ch;
  char base;
  Mark mark;
};
constexpr Accented ACCENTED[] = {
    {U'Á', 'A', Mark::Acute},     {U'É', 'E', Mark::Acute},     {U'Í', 'I', Mark::Acute},
    {U'Ó', 'O', Mark::Acute},     {U'Ö', 'O', Mark::Diaeresis}, {U'Ő', 'O', Mark::DoubleAcute},
    {U'Ú', 'U', Mark::Acute},     {U'Ü', 'U', Mark::Diaeresis}, {U'Ű', 'U', Mark::DoubleAcute},
};

struct MarkRow {
  int row;  // -2 or -1: above the cell
  uint8_t bits;
};
// Only the first count rows are meant to be drawn; the rest is filler, as in the Diaeresis case.
struct MarkRows {
  std::array<MarkRow, 2> rows;
  size_t count;
};
// Marks occupy rows -2 and -1, so accented text reaches up to two scaled pixels above the y given
// to text.
constexpr MarkRows mark_rows(Mark mark) {
  switch (mark) {
    case Mark::Acute: return {{{{-2, 0x02}, {-1, 0x04}}}, 2};
    case Mark::Diaeresis: return {{{{-1, 0x0A}, {0, 0}}}, 1};
    case Mark::DoubleAcute: return {{{{-2, 0x05}, {-1, 0x0A}}}, 2};
    case Mark::None: break;
  }
  return {{}, 0};
}

// Characters outside a-z whose full upper-case mapping begins with something the font
// draws, and that first character. Every other mapping ends at a box anyway.
struct UpperPair {
  char32_t lower, upper;
};
constexpr UpperPair UPPER_TABLE[] = {
    {U'ß', U'S'},  {U'á', U'Á'},  {U'é', U'É'},  {U'í', U'Í'},  {U'ó', U'Ó'},  {U'ö', U'Ö'},
    {U'ú', U'Ú'},  {U'ü', U'Ü'},  {U'ı', U'I'},  {U'ő', U'Ő'},  {U'ű', U'Ű'},  {U'ſ', U'S'},
    {U'ǰ', U'J'},  {U'ẖ', U'H'},  {U'ẗ', U'T'},  {U'ẘ', U'W'},  {U'ẙ', U'Y'},  {U'ẚ', U'A'},
    {U'ﬀ', U'F'},  {U'ﬁ', U'F'},  {U'ﬂ', U'F'},  {U'ﬃ', U'F'},  {U'ﬄ', U'F'},  {U'ﬅ', U'S'},
    {U'ﬆ', U'S'},
};

// Five columns and a one-pixel gap per character, without the gap after the last: 3 characters at
// scale 2 give (18 - 1) * 2 = 34. Zero is handled apart because the formula would turn negative.
float width_of(size_t count, float scale) {
  if (count == 0) return 0.0f;
  return (6.0f * static_cast<float>(count) - 1.0f) * scale;
}

constexpr bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Appends one quad per maximal run of lit columns in a row byte; in a wide row a run
// that starts at column 0 or ends at column 4 reaches one more pixel outwards.
void draw_row(ui::QuadList& ui, float left, float top, float scale, uint8_t bits, const ui::Color& colour,
              bool wide = false) {
  int column = 0;
  while (column < 5) {
    if ((bits & (0x10 >> column)) == 0) {
      ++column;
      continue;
    }
    // The end is exclusive. A row of 0x1B has runs 0 to 2 and 3 to 5, hence two quads, each two
    // pixels wide.
    int start = column;
    while (column < 5 && (bits & (0x10 >> column)) != 0) ++column;
    // A full wide row spans -1 to 6, seven pixels against an advance of six, so neighbouring
    // dashes join without a gap.
    const int from = wide && start == 0 ? -1 : start;
    const int to = wide && column == 5 ? 6 : column;
    ui.quad(left + static_cast<float>(from) * scale, top, left + static_cast<float>(to) * scale, top + scale,
            ui::WHITE_UV, colour);
  }
}

}  // namespace

// The length is at least 1 for every input, which is what lets the loops in char_count and text
// come to an end.
Decoded decode_utf8(std::string_view text, size_t at) {
  QV_ASSERT(at < text.size() && "decoding past the end of a text");
  uint8_t lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  size_t need;
  char32_t value;
  char32_t smallest;  // below this the form is overlong
  // 0xC0 and 0xC1 are let through here; whatever they encode is below 0x80, so the overlong test
  // rejects it later.
  if (lead >= 0xC0 && lead < 0xE0) {
    need = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    need = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    need = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return {REPLACEMENT, 1};  // a stray continuation byte, or a lead byte no UTF-8 has
  }
  size_t length = 1;
  // Stops at the first byte that is not a continuation, so a cut-off sequence doesn't swallow its
  // neighbour: E2 82 41 yields one replacement of length 2, then 'A'.
  while (length < need && at + length < text.size() && is_continuation(static_cast<uint8_t>(text[at + length]))) {
    // Each continuation byte adds six low bits: C3 81 gives 3 << 6 | 1 = 0xC1, which is Á.
    value = (value << 6) | (static_cast<uint8_t>(text[at + length]) & 0x3F);
    ++length;
  }
  if (length < need) return {REPLACEMENT, length};
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // The sequence is complete but its value is not allowed, so all its bytes are consumed as one
  // replacement character.
  if (value < smallest || surrogate || value > 0x10FFFF) return {REPLACEMENT, length};
  return {value, length};
}

// Steps with the same decoder as text, so both agree on the count for malformed input too.
size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += decode_utf8(text, at).length) ++count;
  return count;
}

// Maps one character to exactly one, so ß becomes a single S and the drawn text keeps the number
// of cells that char_count finds. Unlisted characters come back unchanged.
char32_t to_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - (U'a' - U'A');
  for (const UpperPair& pair : UPPER_TABLE)
    if (pair.lower == c) return pair.upper;
  return c;
}

// Expects an upper-cased character: 'a' lies beyond 'Z' and would get the box. So would a space,
// which is why text skips it before calling.
Glyph glyph(char32_t upper) {
  // Does no range check, so ch has to be within '!'..'Z'; a smaller value would wrap to a huge
  // index.
  auto rows_of = [](char32_t ch) {
    const auto& entry = TABLE.entries[ch - FIRST_TABLE_CHAR];
    return std::array<uint8_t, 7>{entry[0], entry[1], entry[2], entry[3], entry[4], entry[5], entry[6]};
  };
  for (const Accented& a : ACCENTED)
    if (a.ch == upper) return {rows_of(static_cast<char32_t>(a.base)), a.mark};
  if (upper == EM_DASH) return {rows_of(U'-'), Mark::None, true};
  // The range test has to come first, as it keeps the shift below 64 and the subtraction from
  // wrapping.
  if (upper >= FIRST_TABLE_CHAR && upper <= LAST_TABLE_CHAR &&
      ((TABLE.present >> (upper - FIRST_TABLE_CHAR)) & 1) != 0)
    return {rows_of(upper), Mark::None};
  return {BOX_ROWS, Mark::None};
}

// x and y are the top left of the first character's cell. The result leaves out the gap after the
// last character, so a caller appending more text has to add it.
float text(ui::QuadList& ui, float x, float y, float scale, std::string_view text, ui::Color colour) {
  float pen = x;
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    Decoded d = decode_utf8(text, at);
    at += d.length;
    if (d.ch != U' ') {
      Glyph g = glyph(to_upper(d.ch));
      for (size_t r = 0; r < g.rows.size(); ++r)
        draw_row(ui, pen, y + static_cast<float>(r) * scale, scale, g.rows[r], colour, g.wide);
      MarkRows marks = mark_rows(g.mark);
      // Marks are drawn over the base letter's columns at the same pen position, in rows counted
      // from the cell's top.
      for (size_t i = 0; i < marks.count; ++i)
        draw_row(ui, pen, y + static_cast<float>(marks.rows[i].row) * scale, scale, marks.rows[i].bits, colour);
    }
    pen += 6.0f * scale;
  }
  // From the count rather than the pen, so that it is bit for bit what text_width()
  // gives: the HUD lays text out with one and draws it with the other.
  return width_of(count, scale);
}

float text_width(std::string_view text, float scale) { return width_of(char_count(text), scale); }

}  // namespace gfx::font
