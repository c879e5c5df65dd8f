#include "machine/font.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

using Glyph = std::array<std::uint8_t, 9>;

Glyph GlyphOf(int code) {
  Glyph g;
  std::copy_n(kFont8x9.begin() + 9 * code, 9, g.begin());
  return g;
}

bool Lit(const Glyph& g, int line, int column) { return (g[line] >> (7 - column)) & 1; }

TEST(Font, Samples) {
  constexpr std::uint8_t k = 0x18, f = 0xFF;
  const struct {
    int code;
    Glyph bytes;
  } cases[] = {
      {0x41, {0x00, 0x1C, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x22, 0x00}},
      {0xB3, {k, k, k, k, k, k, k, k, k}},
      {0xDB, {f, f, f, f, f, f, f, f, f}},
      {0xFA, {0, 0, 0, 0, 0, 0x18, 0, 0, 0}},
      {0x00, {}},
      {0x20, {}},
      {0xFF, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphOf(c.code), c.bytes) << std::hex << c.code;
}

// Text keeps line 0 free so that rows of text stay apart; only descenders reach line 8.
TEST(Font, TextUsesLinesOneToSevenPlusDescenders) {
  constexpr std::string_view kDescenders = "gjpqy,;";
  for (int c = 0x20; c <= 0x7E; ++c) {
    const Glyph g = GlyphOf(c);
    EXPECT_EQ(g[0], 0) << "line 0 of " << char(c);
    EXPECT_EQ(g[8] != 0, kDescenders.find(char(c)) != std::string_view::npos) << "line 8 of " << char(c);
  }
}

// The four strokes every other box character has to meet.
TEST(FontBoxDrawing, StraightStrokes) {
  constexpr std::uint8_t s = 0x18, d = 0x66;
  EXPECT_EQ(GlyphOf(0xB3), (Glyph{s, s, s, s, s, s, s, s, s}));  // │
  EXPECT_EQ(GlyphOf(0xBA), (Glyph{d, d, d, d, d, d, d, d, d}));  // ║
  EXPECT_EQ(GlyphOf(0xC4), (Glyph{0, 0, 0, 0xFF, 0, 0, 0, 0, 0}));  // ─
  EXPECT_EQ(GlyphOf(0xCD), (Glyph{0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}));  // ═
}

// Arms of each box character (0 none, 1 single, 2 double) and how many separate
// strokes it is drawn with; a stroke stopping a pixel short shows as an extra piece.
struct Box {
  int code, up, down, left, right, pieces;
};
constexpr Box kBoxes[] = {
    {0xB3, 1, 1, 0, 0, 1},  // │
    {0xB4, 1, 1, 1, 0, 1},  // ┤
    {0xB5, 1, 1, 2, 0, 1},  // ╡
    {0xB6, 2, 2, 1, 0, 2},  // ╢
    {0xB7, 0, 2, 1, 0, 1},  // ╖
    {0xB8, 0, 1, 2, 0, 1},  // ╕
    {0xB9, 2, 2, 2, 0, 3},  // ╣
    {0xBA, 2, 2, 0, 0, 2},  // ║
    {0xBB, 0, 2, 2, 0, 2},  // ╗
    {0xBC, 2, 0, 2, 0, 2},  // ╝
    {0xBD, 2, 0, 1, 0, 1},  // ╜
    {0xBE, 1, 0, 2, 0, 1},  // ╛
    {0xBF, 0, 1, 1, 0, 1},  // ┐
    {0xC0, 1, 0, 0, 1, 1},  // └
    {0xC1, 1, 0, 1, 1, 1},  // ┴
    {0xC2, 0, 1, 1, 1, 1},  // ┬
    {0xC3, 1, 1, 0, 1, 1},  // ├
    {0xC4, 0, 0, 1, 1, 1},  // ─
    {0xC5, 1, 1, 1, 1, 1},  // ┼
    {0xC6, 1, 1, 0, 2, 1},  // ╞
    {0xC7, 2, 2, 0, 1, 2},  // ╟
    {0xC8, 2, 0, 0, 2, 2},  // ╚
    {0xC9, 0, 2, 0, 2, 2},  // ╔
    {0xCA, 2, 0, 2, 2, 3},  // ╩
    {0xCB, 0, 2, 2, 2, 3},  // ╦
    {0xCC, 2, 2, 0, 2, 3},  // ╠
    {0xCD, 0, 0, 2, 2, 2},  // ═
    {0xCE, 2, 2, 2, 2, 4},  // ╬
    {0xCF, 1, 0, 2, 2, 2},  // ╧
    {0xD0, 2, 0, 1, 1, 1},  // ╨
    {0xD1, 0, 1, 2, 2, 2},  // ╤
    {0xD2, 0, 2, 1, 1, 1},  // ╥
    {0xD3, 2, 0, 0, 1, 1},  // ╙
    {0xD4, 1, 0, 0, 2, 1},  // ╘
    {0xD5, 0, 1, 0, 2, 1},  // ╒
    {0xD6, 0, 2, 0, 1, 1},  // ╓
    {0xD7, 2, 2, 1, 1, 1},  // ╫
    {0xD8, 1, 1, 2, 2, 1},  // ╪
    {0xD9, 1, 0, 1, 0, 1},  // ┘
    {0xDA, 0, 1, 0, 1, 1},  // ┌
};

std::uint8_t TopOrBottomEdge(int arm) { return arm == 0 ? 0x00 : arm == 1 ? 0x18 : 0x66; }

// A side edge as one bit per scan line: single arms on line 3, double on 3 and 5.
unsigned SideEdge(int arm) { return arm == 0 ? 0 : arm == 1 ? 1u << 3 : (1u << 3) | (1u << 5); }

unsigned ColumnOf(const Glyph& g, int column) {
  unsigned bits = 0;
  for (int line = 0; line < 9; ++line) {
    if (Lit(g, line, column)) bits |= 1u << line;
  }
  return bits;
}

int Pieces(const Glyph& g) {
  constexpr std::pair<int, int> kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  std::array<std::array<bool, 8>, 9> seen{};
  int pieces = 0;
  for (int l0 = 0; l0 < 9; ++l0) {
    for (int c0 = 0; c0 < 8; ++c0) {
      if (!Lit(g, l0, c0) || seen[l0][c0]) continue;
      ++pieces;
      std::vector<std::pair<int, int>> todo{{l0, c0}};
      seen[l0][c0] = true;
      while (!todo.empty()) {
        const auto [l, c] = todo.back();
        todo.pop_back();
        for (const auto& [dl, dc] : kSteps) {
          const int nl = l + dl, nc = c + dc;
          if (nl < 0 || nl > 8 || nc < 0 || nc > 7 || seen[nl][nc] || !Lit(g, nl, nc)) continue;
          seen[nl][nc] = true;
          todo.push_back({nl, nc});
        }
      }
    }
  }
  return pieces;
}

TEST(FontBoxDrawing, TableCoversB3ToDA) {
  for (int i = 0; i < int(std::size(kBoxes)); ++i) EXPECT_EQ(kBoxes[i].code, 0xB3 + i);
  EXPECT_EQ(kBoxes[std::size(kBoxes) - 1].code, 0xDA);
}

// Any two box characters placed side by side or one above the other join exactly
// when their arms meet the shared edge at the same pixels.
TEST(FontBoxDrawing, ArmsMeetTheEdgesWhereNeighboursExpectThem) {
  for (const Box& b : kBoxes) {
    const Glyph g = GlyphOf(b.code);
    EXPECT_EQ(g[0], TopOrBottomEdge(b.up)) << std::hex << b.code;
    EXPECT_EQ(g[8], TopOrBottomEdge(b.down)) << std::hex << b.code;
    EXPECT_EQ(ColumnOf(g, 0), SideEdge(b.left)) << std::hex << b.code;
    EXPECT_EQ(ColumnOf(g, 7), SideEdge(b.right)) << std::hex << b.code;
  }
}

TEST(FontBoxDrawing, StrokesAreUnbroken) {
  for (const Box& b : kBoxes) EXPECT_EQ(Pieces(GlyphOf(b.code)), b.pieces) << std::hex << b.code;
}

// The terminal front end reads characters back from the video plane by looking
// each cell up in this font, also inverted (reverse video), so no two glyphs may
// look alike either way; the blanks are the one allowed clash.
TEST(FontDecoding, GlyphsStayDistinctAlsoWhenInverted) {
  const auto blank = [](int c) { return c == 0x00 || c == 0x20 || c == 0xFF; };
  std::map<Glyph, int> first;
  for (int c = 0; c < 256; ++c) {
    const auto [it, fresh] = first.emplace(GlyphOf(c), c);
    if (!fresh) {
      EXPECT_TRUE(blank(c) && blank(it->second)) << std::hex << c << " looks like " << it->second;
    }
  }
  for (int c = 0; c < 256; ++c) {
    Glyph inverse = GlyphOf(c);
    for (auto& byte : inverse) byte ^= 0xFF;
    const auto it = first.find(inverse);
    if (it == first.end()) continue;
    const int other = it->second;
    EXPECT_TRUE((blank(c) && other == 0xDB) || (c == 0xDB && blank(other)))
        << std::hex << c << " inverted looks like " << other;
  }
}

}  // namespace
}  // namespace platform
