/*
 * Checks how an IBM text screen is turned into what a curses terminal can show, by comparing
 * returned values with small tables. An attribute byte goes through LookOf to a colour pair and
 * flags, and PairColours turns the pair back into curses colours. A character code goes through a
 * shape table, built either for UTF-8 or for plain ASCII. The last tests put both to work on a
 * whole snapshot, read out as text by ScreenText and RowText. Only the test that measures column
 * widths depends on the process locale, so its fixture sets and restores it.
 */
#include "terminal/terminal_render.h"

#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/cp437.h"

namespace platform {
namespace {

using Colours = std::pair<short, short>;  // foreground, background

TEST(CursesColour, FollowsTheIbmOrder) {
  // IBM numbers carry blue in bit 0 and red in bit 2, curses the other way round: IBM 1 (blue) is
  // curses 4, and IBM 6 is curses 3, COLOR_YELLOW.
  const short expected[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int ibm = 0; ibm < 8; ++ibm) EXPECT_EQ(CursesColour(ibm), expected[ibm]) << ibm;
}

TEST(ChooseColourMode, NeedsEnoughColoursAndPairs) {
  // Both limits must hold. With 16 colours, 128 pairs are one too few because pair 0 is not used
  // there, so the mode drops to 8 colours; with 63 pairs even the 64 combinations of that mode
  // don't fit.
  const struct {
    int colours, pairs;
    ColourMode mode;
  } cases[] = {
      {256, 65536, ColourMode::Colours16}, {16, 129, ColourMode::Colours16}, {16, 128, ColourMode::Colours8},
      {8, 64, ColourMode::Colours8},       {88, 64, ColourMode::Colours8},   {8, 63, ColourMode::Mono},
      {0, 0, ColourMode::Mono},            {-1, -1, ColourMode::Mono},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseColourMode(c.colours, c.pairs), c.mode) << c.colours << " " << c.pairs;
}

// Compares colours rather than pair numbers, so the tests leave the numbering of pairs free.
Colours ColoursOf(std::uint8_t attr, ColourMode mode) { return PairColours(LookOf(attr, mode).pair, mode); }

TEST(LookOf, SixteenColours) {
  // The low four bits are the foreground and bits 4 to 6 the background. 4Eh has foreground 14,
  // which is 8 + 6 and so bright yellow, on background 4, red.
  const struct {
    std::uint8_t attr;
    Colours colours;
  } cases[] = {
      {0x07, {COLOR_WHITE, COLOR_BLACK}},     {0x1F, {COLOR_WHITE + 8, COLOR_BLUE}},
      {0x4E, {COLOR_YELLOW + 8, COLOR_RED}},  {0x30, {COLOR_BLACK, COLOR_CYAN}},
      {0x62, {COLOR_GREEN, COLOR_YELLOW}},    {0x08, {COLOR_BLACK + 8, COLOR_BLACK}},
      {0x5B, {COLOR_CYAN + 8, COLOR_MAGENTA}}, {0xF1, {COLOR_BLUE, COLOR_WHITE}},  // bit 7 is no colour
      {0x2C, {COLOR_RED + 8, COLOR_GREEN}},
  };
  for (const auto& c : cases) {
    const CellLook look = LookOf(c.attr, ColourMode::Colours16);
    EXPECT_EQ(PairColours(look.pair, ColourMode::Colours16), c.colours) << std::hex << int(c.attr);
    // A look built from the pair alone has every flag off, so brightness must not be shown a
    // second time as bold.
    EXPECT_EQ(look, (CellLook{.pair = look.pair})) << "colours alone show it: " << std::hex << int(c.attr);
  }
}

TEST(LookOf, EightColoursShowBrightAsBold) {
  const struct {
    std::uint8_t attr;
    Colours colours;
    bool bold;
  } cases[] = {
      {0x07, {COLOR_WHITE, COLOR_BLACK}, false}, {0x1F, {COLOR_WHITE, COLOR_BLUE}, true},
      {0x4E, {COLOR_YELLOW, COLOR_RED}, true},   {0x30, {COLOR_BLACK, COLOR_CYAN}, false},
      {0x08, {COLOR_BLACK, COLOR_BLACK}, true},  {0x17, {COLOR_WHITE, COLOR_BLUE}, false},
      {0xF4, {COLOR_RED, COLOR_WHITE}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColoursOf(c.attr, ColourMode::Colours8), c.colours) << std::hex << int(c.attr);
    EXPECT_EQ(LookOf(c.attr, ColourMode::Colours8).bold, c.bold) << std::hex << int(c.attr);
  }
  // Eight-colour terminals mostly have 64 pairs: the commonest cell takes pair 0.
  EXPECT_EQ(LookOf(0x07, ColourMode::Colours8).pair, 0);
}

// Every colour combination needs a pair of its own within what the mode asks of the terminal,
// and pair 0 (never initialised) only where the mode means it.
TEST(LookOf, PairsAreDistinctAndInRange) {
  for (ColourMode mode : {ColourMode::Colours16, ColourMode::Colours8}) {
    // Bits that must not change the pair are masked out: bit 7 in both modes, and with 8 colours
    // also bit 3, which becomes bold. There 8Fh must share the pair of 07h.
    const int colourMask = mode == ColourMode::Colours16 ? 0x7F : 0x77;
    std::set<short> pairs;
    for (int attr = 0; attr < 256; ++attr) {
      const short pair = LookOf(static_cast<std::uint8_t>(attr), mode).pair;
      EXPECT_GE(pair, 0);
      EXPECT_LT(pair, PairCount(mode));
      EXPECT_EQ(pair, LookOf(static_cast<std::uint8_t>(attr & colourMask), mode).pair) << attr;
      if ((attr & ~colourMask) == 0) pairs.insert(pair);
    }
    EXPECT_EQ(pairs.size(), mode == ColourMode::Colours16 ? 128u : 64u);
    if (mode == ColourMode::Colours16) {
      EXPECT_EQ(pairs.count(0), 0u);
    }
  }
}

TEST(LookOf, MonochromeAdapter) {
  // Only a few combinations matter here. Foreground 0 gives reverse on a nonzero background and
  // hidden on background 0, even when bright; foreground 1 underlines only on background 0, so 71h
  // is normal.
  const CellLook normal{}, bold{.bold = true}, underline{.underline = true}, reverse{.reverse = true},
      hidden{.hidden = true};
  const struct {
    std::uint8_t attr;
    CellLook look;
  } cases[] = {
      {0x07, normal},   {0x87, normal},  {0x17, normal},  {0x71, normal},  {0x0F, bold},
      {0x70, reverse},  {0x10, reverse}, {0xF0, reverse}, {0x78, {.bold = true, .reverse = true}},
      {0x01, underline}, {0x81, underline}, {0x09, {.bold = true, .underline = true}},
      {0x00, hidden},   {0x08, hidden},  {0x80, hidden},  {0x88, hidden},
  };
  for (const auto& c : cases) EXPECT_EQ(LookOf(c.attr, ColourMode::Mono), c.look) << std::hex << int(c.attr);
}

class Utf8Locale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept as a copy, because a later setlocale may overwrite the string it returned.
    old_ = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, old_.c_str()); }

 private:
  std::string old_;
};

TEST_F(Utf8Locale, ShapesTakeOneColumnEach) {
  const ShapeTable shapes = MakeShapeTable(true);
  EXPECT_EQ(shapes[0xC9], U'╔');
  EXPECT_EQ(shapes[0x41], U'A');
  EXPECT_EQ(shapes[0xB0], U'░');
  EXPECT_EQ(shapes[0x00], U' ');
  for (int c = 0; c < 256; ++c) EXPECT_EQ(::wcwidth(static_cast<wchar_t>(shapes[c])), 1) << std::hex << c;
}

TEST(MakeShapeTable, OutsideUtf8EverythingIsPrintableAscii) {
  const ShapeTable shapes = MakeShapeTable(false);
  for (int c = 0; c < 256; ++c) {
    EXPECT_GE(shapes[c], U' ') << std::hex << c;
    EXPECT_LE(shapes[c], U'~') << std::hex << c;
    EXPECT_EQ(shapes[c], static_cast<char32_t>(Cp437ToAscii(static_cast<std::uint8_t>(c))));
  }
}

TEST(SizeNotice, SaysTheSizeInLinesThatFit) {
  EXPECT_EQ(SizeNotice(79, 25), std::vector<std::string>{"pLIX needs a terminal of at least 80 x 25; this one is 79 x 25."});
  // "80" and "x" would still fit on the first line (33 + 5 = 38 columns), but the size is kept
  // whole and moves down together.
  EXPECT_EQ(SizeNotice(40, 20),
            (std::vector<std::string>{"pLIX needs a terminal of at least", "80 x 25; this one is 40 x 20."}));
  // However narrow, no line is wider than the terminal and nothing is lost.
  for (int cols : {60, 24, 12, 8, 3, 1}) {
    // Blanks are left out of the comparison since a line break may replace one; at widths such as
    // 3 even words must be split.
    std::string letters;
    for (const std::string& line : SizeNotice(cols, 5)) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << line;
      EXPECT_FALSE(line.empty());
      for (char ch : line)
        if (ch != ' ') letters += ch;
    }
    EXPECT_EQ(letters, "pLIXneedsaterminalofatleast80x25;thisoneis" + std::to_string(cols) + "x5.") << cols;
  }
}

class ScreenTextTest : public ::testing::Test {
 protected:
  // Changes characters only and leaves attributes alone. Nothing stops at column 80: longer text
  // would run on into the next row.
  void Write(int row, int col, std::string_view text) {
    for (char ch : text) shot_.cells[row * 80 + col++].ch = static_cast<std::uint8_t>(ch);
  }
  ScreenSnapshot shot_;
  ShapeTable ascii_ = MakeShapeTable(false);
};

TEST_F(ScreenTextTest, BlankScreenGivesNothing) {
  EXPECT_EQ(ScreenText(shot_, ascii_), "");
  // Codes 00h and FFh count as blank just as a space does, so neither makes a row worth printing.
  for (auto& cell : shot_.cells) cell.ch = 0x00;
  shot_.cells[500].ch = 0xFF;
  EXPECT_EQ(ScreenText(shot_, ascii_), "");
}

TEST_F(ScreenTextTest, RowsUpToTheLastTextWithTrailingBlanksCut) {
  Write(1, 0, "Insufficient Memory to Run pLIX");
  Write(3, 2, "A");
  shot_.cells[3 * 80 + 3].ch = 0x00;
  shot_.cells[3 * 80 + 4].ch = 0xFF;
  // Empty rows above the last text still give their line ends, which keeps the text at its height.
  EXPECT_EQ(ScreenText(shot_, ascii_), "\r\nInsufficient Memory to Run pLIX\r\n\r\n  A\r\n");
}

TEST_F(ScreenTextTest, CharactersAsTheTableShowsThem) {
  shot_.cells[0].ch = 0xC9;
  shot_.cells[1].ch = 0x82;
  shot_.cells[2].ch = 0xFF;  // a blank inside a row stays
  shot_.cells[3].ch = 'x';
  ShapeTable shapes = ascii_;
  shapes[0xC9] = U'╔';
  shapes[0x82] = U'é';
  shapes[0xFF] = U'\u00A0';
  EXPECT_EQ(ScreenText(shot_, shapes), "\u2554\u00E9\u00A0x\r\n");
  EXPECT_EQ(ScreenText(shot_, ascii_), (std::string{Cp437ToAscii(0xC9), 'e', ' ', 'x'} + "\r\n"));
}

// After a child program the rows go out as lines; reverse video is marked here by brackets.
TEST_F(ScreenTextTest, RowTextMarksBackgroundsAndKeepsTheCursorColumn) {
  // Reads the snapshot anew at each call, so the changes made between the checks below are seen.
  const auto row = [this](int minWidth) { return RowText(shot_, 2, ascii_, minWidth, "[", "]"); };
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(4), "    ") << "blanks up to the cursor";

  Write(2, 0, "A  ");
  EXPECT_EQ(row(0), "A") << "trailing blanks cut";
  EXPECT_EQ(row(2), "A ");
  shot_.cells[2 * 80 + 2].attr = 0x70;  // a blank in reverse video still shows
  EXPECT_EQ(row(0), "A [ ]");

  Write(2, 3, "Bc");
  shot_.cells[2 * 80 + 3].attr = 0x1F;  // any background, as the Z-100's inverse is 70h
  shot_.cells[2 * 80 + 4].attr = 0x87;  // blinking, no background
  // Neighbouring cells with different backgrounds, 70h and 1Fh, share one pair of marks.
  EXPECT_EQ(row(0), "A [ B]c");
  // The marks take no columns: five cells of text and two blanks make the width of 7.
  EXPECT_EQ(row(7), "A [ B]c  ");
}

}  // namespace
}  // namespace platform
