/*
 * Turns a cell's attribute byte into a colour pair and style, and its character code into text,
 * holding no state between calls. LookOf packs foreground and background into a pair number and
 * PairColours unpacks it, so the two formulas must change together. ScreenText and RowText both
 * cut trailing blanks and look characters up in the table from MakeShapeTable, but only RowText
 * heeds attributes.
 */
#include "terminal/terminal_render.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>

#include "machine/cp437.h"

namespace platform {
namespace {

// 16 foregrounds on 8 backgrounds, from pair 1: pair 0 (the terminal's own colours) is not
// one of them.
constexpr int kPairs16 = 1 + 16 * 8;
// Terminals with eight colours mostly have just 64 pairs, so light grey on black, the
// commonest cell, takes pair 0 (fg ^ 7 puts it there) and shows in the terminal's own colours.
constexpr int kPairs8 = 8 * 8;

bool IsBlank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }
bool HasBackground(std::uint8_t attr) { return (attr & 0x70) != 0; }


}  // namespace

// Both limits must hold: 256 colours with only 64 pairs still gives Colours8.
ColourMode ChooseColourMode(int colours, int pairs) {
  if (colours >= 16 && pairs >= kPairs16) return ColourMode::Colours16;
  if (colours >= 8 && pairs >= kPairs8) return ColourMode::Colours8;
  return ColourMode::Mono;
}

short CursesColour(int ibm) {
  static constexpr short kColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kColours[ibm & 7];
}

// Bit 7 of the attribute is dropped. For example, 0x1E (foreground 14 on background 1) gives pair
// 1 + 16 + 14 = 31 in Colours16, and pair 8 + (6 ^ 7) = 9 with bold in Colours8.
CellLook LookOf(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  CellLook look;
  switch (mode) {
    case ColourMode::Colours16:
      look.pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case ColourMode::Colours8:
      look.pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
      look.bold = fg & 8;
      break;
    case ColourMode::Mono:
      // The monochrome adapter: no foreground and no background shows nothing, a background
      // under a dark foreground is reverse video, foreground 1 on black is underlined.
      look.bold = fg & 8;
      if ((fg & 7) == 0) {
        // Returns a fresh look, so 0x08 is hidden without the bold set above.
        if (bg == 0) return CellLook{.hidden = true};
        look.reverse = true;
      } else if ((fg & 7) == 1 && bg == 0) {
        look.underline = true;
      }
      break;
  }
  return look;
}

int PairCount(ColourMode mode) {
  switch (mode) {
    case ColourMode::Colours16: return kPairs16;
    case ColourMode::Colours8: return kPairs8;
    case ColourMode::Mono: break;
  }
  return 1;
}

std::pair<short, short> PairColours(int pair, ColourMode mode) {
  if (mode == ColourMode::Colours16) {
    const int fg = (pair - 1) % 16, bg = (pair - 1) / 16;
    // CursesColour drops the bright bit, so it is added back: foreground 14 becomes COLOR_YELLOW +
    // 8.
    return {static_cast<short>(CursesColour(fg) + (fg & 8)), CursesColour(bg)};
  }
  return {CursesColour((pair % 8) ^ 7), CursesColour(pair / 8)};
}

ShapeTable MakeShapeTable(bool utf8) {
  ShapeTable shapes{};
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    const char32_t u = Cp437ToUnicode(code);
    // wcwidth follows the current locale, so the locale must be set before this runs. A character
    // of any other width would shift the rest of its row.
    shapes[c] = utf8 && ::wcwidth(static_cast<wchar_t>(u)) == 1 ? u : static_cast<char32_t>(Cp437ToAscii(code));
  }
  return shapes;
}

std::vector<std::string> SizeNotice(int cols, int lines) {
  const std::string words[] = {"pLIX", "needs", "a", "terminal", "of", "at", "least", "80 x 25;", "this", "one", "is",
                               std::to_string(cols) + " x " + std::to_string(lines) + "."};
  // At least 1, or the cutting loop below would never shorten a word.
  const auto width = static_cast<std::size_t>(std::max(cols, 1));
  std::vector<std::string> out(1);
  for (std::string word : words) {
    if (!out.back().empty() && out.back().size() + 1 + word.size() > width) out.emplace_back();
    // A word too long for a line is cut up; the check above has already left an empty line for it.
    // At width 4, "needs" becomes "need" and "s", and "a" then joins the "s".
    for (; word.size() > width; word.erase(0, width)) {
      out.back() = word.substr(0, width);
      out.emplace_back();
    }
    out.back() += (out.back().empty() ? "" : " ") + word;
  }
  return out;
}

std::string ScreenText(const ScreenSnapshot& shot, const ShapeTable& shapes) {
  std::string text, pending;  // pending: rows that may turn out to be trailing blank rows
  for (int row = 0; row < 25; ++row) {
    int end = 80;
    while (end > 0 && IsBlank(shot.at(row, end - 1).ch)) --end;
    for (int col = 0; col < end; ++col) AppendUtf8(pending, shapes[shot.at(row, col).ch]);
    pending += "\r\n";
    // Blank rows wait in pending until a later row has text, so gaps inside the screen stay and
    // those at the bottom vanish.
    if (end > 0) {
      text += pending;
      pending.clear();
    }
  }
  return text;
}

std::string RowText(const ScreenSnapshot& shot, int row, const ShapeTable& shapes, int minWidth,
                    std::string_view reverseOn, std::string_view reverseOff) {
  int end = 80;
  while (end > minWidth && IsBlank(shot.at(row, end - 1).ch) && !HasBackground(shot.at(row, end - 1).attr)) --end;
  std::string text;
  bool reverse = false;
  for (int col = 0; col < end; ++col) {
    const ScreenSnapshot::Cell& cell = shot.at(row, col);
    // Switches only where the background starts or stops, so a run of such cells shares one pair
    // of sequences.
    if (HasBackground(cell.attr) != reverse) {
      reverse = !reverse;
      text += reverse ? reverseOn : reverseOff;
    }
    AppendUtf8(text, shapes[cell.ch]);
  }
  // A row ending in reverse must close it, or the text written next would be reversed too.
  if (reverse) text += reverseOff;
  return text;
}

}  // namespace platform
