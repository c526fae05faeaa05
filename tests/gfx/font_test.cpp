// The bitmap font without a GPU: the quads a text appends, its width, the strict UTF-8
// decoding and the upper-casing.
#include "gfx/font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/num.hpp"

namespace {

using gfx::font::Decoded;
using gfx::font::REPLACEMENT;
using gfx::ui::QuadList;
using gfx::ui::UiVertex;

constexpr gfx::ui::Color WHITE{1, 1, 1, 1};

// The pixels a text at scale 1 covers, as (column, row) with row 0 the cell's top row and
// the marks at rows -2 and -1. Quads must lie on whole pixels.
std::set<std::pair<int, int>> covered(const QuadList& ui) {
  std::set<std::pair<int, int>> pixels;
  for (size_t q = 0; q < ui.quad_count(); ++q) {
    const UiVertex* v = &ui.verts[q * 4];
    int x0 = base::num::trunc_i32(v[0].pos[0]), y0 = base::num::trunc_i32(v[0].pos[1]);
    int x1 = base::num::trunc_i32(v[2].pos[0]), y1 = base::num::trunc_i32(v[2].pos[1]);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) EXPECT_TRUE(pixels.insert({x, y}).second) << "pixel drawn twice: " << x << "," << y;
  }
  return pixels;
}

std::set<std::pair<int, int>> pixels_of(std::initializer_list<std::pair<int, uint8_t>> rows, int left = 0) {
  std::set<std::pair<int, int>> pixels;
  for (auto [row, bits] : rows)
    for (int c = 0; c < 5; ++c)
      if (bits & (0x10 >> c)) pixels.insert({left + c, row});
  return pixels;
}

TEST(Font, LetterAIsTwelveQuadsInVertexOrder) {
  QuadList ui;
  gfx::ui::Color colour{0.9f, 0.8f, 0.7f, 0.6f};
  EXPECT_EQ(gfx::font::text(ui, 10, 20, 2, "A", colour), 10.0f);
  ASSERT_EQ(ui.verts.size(), 12u * 4);
  // Row 0E: columns 1..3, one quad, corners top-left, top-right, bottom-right, bottom-left.
  std::array<std::array<float, 2>, 4> pos = {{{12, 20}, {18, 20}, {18, 22}, {12, 22}}};
  std::array<std::array<float, 2>, 4> uv = {{{0.65f, 0.2125f}, {0.6625f, 0.2125f}, {0.6625f, 0.225f}, {0.65f, 0.225f}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ui.verts[i].pos, pos[i]) << i;
    EXPECT_EQ(ui.verts[i].uv, uv[i]) << i;
  }
  for (const UiVertex& v : ui.verts) EXPECT_EQ(v.color, colour);
  // Row 11 is two runs: (10, 22)-(12, 24) and (18, 22)-(20, 24).
  EXPECT_EQ(ui.verts[4].pos, (std::array<float, 2>{10, 22}));
  EXPECT_EQ(ui.verts[6].pos, (std::array<float, 2>{12, 24}));
  EXPECT_EQ(ui.verts[8].pos, (std::array<float, 2>{18, 22}));
  EXPECT_EQ(ui.verts[10].pos, (std::array<float, 2>{20, 24}));
}

// Every table glyph, the box and each mark cover exactly the pixels of their rows.
TEST(Font, GlyphPixelsMatchTheirRows) {
  const std::string drawable = "!%'()+,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char ch : drawable) {
    gfx::font::Glyph g = gfx::font::glyph(static_cast<char32_t>(ch));
    EXPECT_EQ(g.mark, gfx::font::Mark::None);
    QuadList ui;
    gfx::font::text(ui, 0, 0, 1, std::string(1, ch), WHITE);
    std::set<std::pair<int, int>> want;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (g.rows[r] & (0x10 >> c)) want.insert({c, r});
    EXPECT_EQ(covered(ui), want) << ch;
    EXPECT_NE(g.rows, gfx::font::BOX_ROWS) << ch;
  }
  // Spot checks against the drawn shapes, so a consistently wrong table cannot pass.
  EXPECT_EQ(gfx::font::glyph(U'E').rows, (std::array<uint8_t, 7>{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}));
  EXPECT_EQ(gfx::font::glyph(U'%').rows, (std::array<uint8_t, 7>{0x19, 0x1A, 0x02, 0x04, 0x08, 0x0B, 0x13}));
  EXPECT_EQ(gfx::font::glyph(U'Q').rows, (std::array<uint8_t, 7>{0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}));

  struct Case {
    const char* text;
    std::set<std::pair<int, int>> pixels;
  } cases[] = {
      {"Á", pixels_of({{0, 0x0E}, {1, 0x11}, {2, 0x11}, {3, 0x1F}, {4, 0x11}, {5, 0x11}, {6, 0x11}, {-2, 0x02}, {-1, 0x04}})},
      {"Ö", pixels_of({{0, 0x0E}, {1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}, {5, 0x11}, {6, 0x0E}, {-1, 0x0A}})},
      {"Ő", pixels_of({{0, 0x0E}, {1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}, {5, 0x11}, {6, 0x0E}, {-2, 0x05}, {-1, 0x0A}})},
      {"Ű", pixels_of({{0, 0x11}, {1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}, {5, 0x11}, {6, 0x0E}, {-2, 0x05}, {-1, 0x0A}})},
      {"#", pixels_of({{0, 0x1F}, {1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}, {5, 0x11}, {6, 0x1F}})},
  };
  for (const Case& c : cases) {
    QuadList ui;
    gfx::font::text(ui, 0, 0, 1, c.text, WHITE);
    EXPECT_EQ(covered(ui), c.pixels) << c.text;
  }
}

// The em dash is the hyphen's bar reaching one pixel into the gap on either side, and the
// sleepers' toast, the one text of the game with a dash in it, draws no box at all.
TEST(Font, EmDashIsAWideHyphenAndTheSleepersToastDrawsNoBox) {
  QuadList dash, hyphen;
  EXPECT_EQ(gfx::font::text(dash, 0, 0, 1, "\u2014", WHITE), 5.0f);
  gfx::font::text(hyphen, 0, 0, 1, "-", WHITE);
  EXPECT_EQ(dash.quad_count(), 1u);
  std::set<std::pair<int, int>> bar;
  for (int x = -1; x < 6; ++x) bar.insert({x, 3});
  EXPECT_EQ(covered(dash), bar);
  EXPECT_EQ(covered(hyphen), pixels_of({{3, 0x1F}}));

  // Between spaces the bar stays clear of the letters beside it.
  QuadList spaced;
  gfx::font::text(spaced, 0, 0, 1, "A \u2014 B", WHITE);
  const std::set<std::pair<int, int>> pixels = covered(spaced);
  for (int x = 5; x < 11; ++x) EXPECT_FALSE(pixels.contains({x, 3})) << x;
  for (int x = 11; x < 18; ++x) EXPECT_TRUE(pixels.contains({x, 3})) << x;
  for (int x = 18; x < 24; ++x) EXPECT_FALSE(pixels.contains({x, 3})) << x;

  const std::string toast = "ALVÓK: 1/2 — VÁRUNK A TÖBBIEKRE";
  for (size_t at = 0; at < toast.size();) {
    const gfx::font::Decoded d = gfx::font::decode_utf8(toast, at);
    if (d.ch != U' ') {
      EXPECT_NE(gfx::font::glyph(gfx::font::to_upper(d.ch)).rows, gfx::font::BOX_ROWS) << at;
    }
    at += d.length;
  }
}

TEST(Font, QuadCountsPerCharacter) {
  struct Case {
    const char* text;
    size_t quads;
  } cases[] = {
      {"E", 7},   {"O", 12},  {"A", 12},
      {"á", 14},  // Á: A, then the acute's two single pixels
      {"Ö", 14},  {"ő", 16}, {"ű", 17}, {"É", 9},
      {"\xC3\x9F", 7},  // a sharp s draws S: one run in each row
      {"#", 12},  {"_", 12}, {"ä", 12}, {"\n", 12}, {"\t", 12},  // the box: 1 + 5 x 2 + 1
      {" ", 0},   {"", 0},    {"a b", 23},
  };
  for (const Case& c : cases) {
    QuadList ui;
    gfx::font::text(ui, 0, 0, 1, c.text, WHITE);
    EXPECT_EQ(ui.quad_count(), c.quads) << c.text;
  }
}

TEST(Font, SpaceAdvancesWithoutDrawing) {
  QuadList ui;
  EXPECT_EQ(gfx::font::text(ui, 100, 0, 3, "a b", WHITE), 17.0f * 3);
  for (const UiVertex& v : ui.verts) {
    bool first_cell = v.pos[0] >= 100 && v.pos[0] <= 115;
    bool third_cell = v.pos[0] >= 136 && v.pos[0] <= 151;
    EXPECT_TRUE(first_cell || third_cell) << v.pos[0];
  }
  // Only U+0020 is a space: a no-break space draws the box.
  QuadList nbsp;
  gfx::font::text(nbsp, 0, 0, 1, "\xC2\xA0", WHITE);
  EXPECT_EQ(nbsp.quad_count(), 12u);
}

TEST(Font, WidthsCountCharactersNotBytes) {
  struct Case {
    std::string text;
    float scale, width;
  } cases[] = {
      {"", 2, 0},
      {"A", 2, 10},
      {"a b", 1, 17},
      {"ŐZ", 3, 33},
      {"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP", 1, 131},
      {"\xF0\x9F\x98\x80", 1, 5},        // one 4-byte character
      {"\xC0\xAF" "A\xED\xA0\x80", 1, 17},  // overlong, A, surrogate
      {std::string("A\0B", 3), 1, 17},    // a NUL is a character like any other
  };
  for (const Case& c : cases) {
    QuadList ui;
    EXPECT_EQ(gfx::font::text_width(c.text, c.scale), c.width) << c.text;
    EXPECT_EQ(gfx::font::text(ui, 0, 0, c.scale, c.text, WHITE), c.width) << c.text;
  }
  // Fractional positions and scales: text() still returns exactly text_width().
  for (float scale : {0.7f, 1.4f, 2.3f, 3.1f})
    for (float x : {0.1f, 13.37f, 1001.9f}) {
      QuadList ui;
      std::string s = "MEGTELT A TÁSKÁD! 0123456789";
      EXPECT_EQ(gfx::font::text(ui, x, 5.5f, scale, s, WHITE), gfx::font::text_width(s, scale)) << scale << " " << x;
    }
}

TEST(Font, MarksReachTwoPixelsAboveTheCell) {
  QuadList ui;
  gfx::font::text(ui, 0, 30, 4, "Ő", WHITE);
  float top = 1e9f, bottom = -1e9f;
  for (const UiVertex& v : ui.verts) top = std::min(top, v.pos[1]), bottom = std::max(bottom, v.pos[1]);
  EXPECT_EQ(top, 30 - 2 * 4);
  EXPECT_EQ(bottom, 30 + 7 * 4);
}

// --- UTF-8

TEST(Utf8, DecodesEachSequenceOrOneReplacement) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Decoded> want;
  } cases[] = {
      {"ascii", "Az", {{U'A', 1}, {U'z', 1}}},
      {"two bytes", "\xC3\xA1\xC5\x91", {{U'á', 2}, {U'ő', 2}}},
      {"smallest two", "\xC2\x80", {{0x80, 2}}},
      {"three bytes", "\xE2\x82\xAC", {{0x20AC, 3}}},
      {"smallest three", "\xE0\xA0\x80", {{0x800, 3}}},
      {"last before surrogates", "\xED\x9F\xBF", {{0xD7FF, 3}}},
      {"first after surrogates", "\xEE\x80\x80", {{0xE000, 3}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
      {"largest", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"overlong two", "\xC0\xAF" "A", {{REPLACEMENT, 2}, {U'A', 1}}},
      {"overlong two C1", "\xC1\xBF", {{REPLACEMENT, 2}}},
      {"overlong three", "\xE0\x80\xAF", {{REPLACEMENT, 3}}},
      {"overlong four", "\xF0\x80\x80\xAF", {{REPLACEMENT, 4}}},
      {"surrogate high", "\xED\xA0\x80", {{REPLACEMENT, 3}}},
      {"surrogate low", "\xED\xBF\xBF" "B", {{REPLACEMENT, 3}, {U'B', 1}}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {{REPLACEMENT, 4}}},
      {"lead F5", "\xF5\x80\x80\x80", {{REPLACEMENT, 4}}},
      {"impossible leads", "\xF8\xFF", {{REPLACEMENT, 1}, {REPLACEMENT, 1}}},
      {"stray continuations", "\x80\xBF" "A\x80", {{REPLACEMENT, 1}, {REPLACEMENT, 1}, {U'A', 1}, {REPLACEMENT, 1}}},
      {"extra continuation", "\xC3\xA1\xA1", {{U'á', 2}, {REPLACEMENT, 1}}},
      {"cut by ascii", "\xE2\x82" "A", {{REPLACEMENT, 2}, {U'A', 1}}},
      {"cut by a lead", "\xC3\xC3\xA1", {{REPLACEMENT, 1}, {U'á', 2}}},
      {"truncated two at end", "A\xC3", {{U'A', 1}, {REPLACEMENT, 1}}},
      {"truncated three at end", "\xE2\x82", {{REPLACEMENT, 2}}},
      {"truncated four at end", "\xF0\x9F\x98", {{REPLACEMENT, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<Decoded> got;
    for (size_t at = 0; at < c.bytes.size();) {
      Decoded d = gfx::font::decode_utf8(c.bytes, at);
      ASSERT_GE(d.length, 1u) << c.name;
      got.push_back(d);
      at += d.length;
    }
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ch, c.want[i].ch) << c.name << " #" << i;
      EXPECT_EQ(got[i].length, c.want[i].length) << c.name << " #" << i;
    }
    EXPECT_EQ(gfx::font::char_count(c.bytes), c.want.size()) << c.name;
    // The text draws as if every malformed sequence were a number sign, a box.
    std::string boxed;
    size_t at = 0;
    for (const Decoded& d : c.want) {
      boxed += d.ch == REPLACEMENT ? std::string("#") : c.bytes.substr(at, d.length);
      at += d.length;
    }
    QuadList ui, expected;
    gfx::font::text(ui, 0, 0, 1, c.bytes, WHITE);
    gfx::font::text(expected, 0, 0, 1, boxed, WHITE);
    ASSERT_EQ(ui.verts.size(), expected.verts.size()) << c.name;
    for (size_t i = 0; i < ui.verts.size(); ++i) EXPECT_EQ(ui.verts[i].pos, expected.verts[i].pos) << c.name;
  }
}

// A sequence cut short by the end of the view stops there, even when the bytes that
// follow in memory would complete it.
TEST(Utf8, NeverReadsPastTheEndOfTheView) {
  const char buffer[] = "\xF0\x9F\x98\x80\xC3\xA1";
  for (size_t length = 1; length <= 3; ++length) {
    std::string_view cut(buffer, length);
    Decoded d = gfx::font::decode_utf8(cut, 0);
    EXPECT_EQ(d.ch, REPLACEMENT) << length;
    EXPECT_EQ(d.length, length);
    EXPECT_EQ(gfx::font::text_width(cut, 1), 5.0f);
  }
  std::string_view lead_only(buffer + 4, 1);
  EXPECT_EQ(gfx::font::decode_utf8(lead_only, 0).length, 1u);
  QuadList ui;
  gfx::font::text(ui, 0, 0, 1, lead_only, WHITE);
  EXPECT_EQ(ui.quad_count(), 12u);
}

// --- Upper-casing

TEST(Font, UpperCasesWhatItCanDraw) {
  struct Case {
    char32_t lower, upper;
  } cases[] = {
      {U'á', U'Á'}, {U'é', U'É'}, {U'í', U'Í'}, {U'ó', U'Ó'}, {U'ö', U'Ö'}, {U'ő', U'Ő'},
      {U'ú', U'Ú'}, {U'ü', U'Ü'}, {U'ű', U'Ű'}, {U'a', U'A'}, {U'z', U'Z'}, {U'ß', U'S'},
      {U'ı', U'I'}, {U'ſ', U'S'}, {U'ﬁ', U'F'},
      // Already capitals, or nothing the font could draw: unchanged.
      {U'A', U'A'}, {U'Ő', U'Ő'}, {U'0', U'0'}, {U'?', U'?'}, {U'_', U'_'}, {U'`', U'`'}, {U'{', U'{'},
      {U'ä', U'ä'}, {U'ñ', U'ñ'}, {U'ω', U'ω'}, {REPLACEMENT, REPLACEMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::font::to_upper(c.lower), c.upper) << static_cast<uint32_t>(c.lower);

  // A whole Hungarian line draws the same quads in either case.
  QuadList lower, upper;
  gfx::font::text(lower, 0, 0, 2, "árvíztűrő tükörfúrógép", WHITE);
  gfx::font::text(upper, 0, 0, 2, "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP", WHITE);
  ASSERT_EQ(lower.verts.size(), upper.verts.size());
  for (size_t i = 0; i < lower.verts.size(); ++i) EXPECT_EQ(lower.verts[i].pos, upper.verts[i].pos) << i;
}

TEST(Font, GlyphChoice) {
  using gfx::font::Mark;
  struct Case {
    char32_t ch;
    char base;  // 0: the box
    Mark mark;
  } cases[] = {
      {U'Á', 'A', Mark::Acute},  {U'É', 'E', Mark::Acute},     {U'Í', 'I', Mark::Acute},
      {U'Ó', 'O', Mark::Acute},  {U'Ö', 'O', Mark::Diaeresis}, {U'Ő', 'O', Mark::DoubleAcute},
      {U'Ú', 'U', Mark::Acute},  {U'Ü', 'U', Mark::Diaeresis}, {U'Ű', 'U', Mark::DoubleAcute},
      {U'K', 'K', Mark::None},   {U'"', 0, Mark::None},        {U'#', 0, Mark::None},
      {U'$', 0, Mark::None},     {U'&', 0, Mark::None},        {U'*', 0, Mark::None},
      {U';', 0, Mark::None},     {U'<', 0, Mark::None},        {U'=', 0, Mark::None},
      {U'>', 0, Mark::None},     {U'@', 0, Mark::None},        {U' ', 0, Mark::None},
      {U'[', 0, Mark::None},     {U'a', 0, Mark::None},        {U'Ä', 0, Mark::None},
      {U'Â', 0, Mark::None},     {U'Ç', 0, Mark::None},        {0x10FFFF, 0, Mark::None},
  };
  for (const Case& c : cases) {
    gfx::font::Glyph g = gfx::font::glyph(c.ch);
    auto want = c.base ? gfx::font::glyph(static_cast<char32_t>(c.base)).rows : gfx::font::BOX_ROWS;
    EXPECT_EQ(g.rows, want) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(g.mark, c.mark) << static_cast<uint32_t>(c.ch);
  }
}

}  // namespace

// The file banners must draw as letters: a character the font lacks would show as a box.
TEST(Font, FileBannersHaveEveryGlyph) {
  for (std::string_view banner : {"NEM SIKERÜLT MENTENI!", "A VILÁGFÁJL SÉRÜLT, FÉLRETETTÜK."}) {
    for (size_t at = 0; at < banner.size();) {
      const gfx::font::Decoded d = gfx::font::decode_utf8(banner, at);
      at += d.length;
      if (d.ch == U' ') continue;
      EXPECT_NE(gfx::font::glyph(gfx::font::to_upper(d.ch)).rows, gfx::font::BOX_ROWS)
          << banner << " at " << at << ": " << static_cast<uint32_t>(d.ch);
    }
  }
}
