#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/screen_snapshot.h"

// How the terminal front end shows emulated cells: pure mappings, kept apart from curses
// calls so that they can be tested on their own.
namespace platform {

enum class ColourMode {
  Mono,       // the monochrome adapter's look: bold, underline, reverse
  Colours8,   // eight colours; the bright ones as bold
  Colours16,  // sixteen colours
};

// The best mode for a terminal with `colours` colours and `pairs` colour pairs.
ColourMode ChooseColourMode(int colours, int pairs);

struct CellLook {
  short pair = 0;  // colour pair; 0 is the terminal's own colours
  bool bold = false, underline = false, reverse = false;
  bool hidden = false;  // the character does not show: draw a blank
  bool operator==(const CellLook&) const = default;
};

CellLook LookOf(std::uint8_t attr, ColourMode mode);

// Colour pairs LookOf hands out are 0 to PairCount(mode) - 1.
int PairCount(ColourMode mode);
// The curses colours (foreground, background) of pair 1 to PairCount(mode) - 1.
std::pair<short, short> PairColours(int pair, ColourMode mode);

// The curses colour of IBM colour 0-7 (the IBM order is not the ANSI one).
short CursesColour(int ibm);

// The character shown for each code: in a UTF-8 locale the code page's shape when the locale
// gives it exactly one column (else the ASCII stand-in), outside one the ASCII stand-in.
using ShapeTable = std::array<char32_t, 256>;
ShapeTable MakeShapeTable(bool utf8);

// What is shown instead of the screen on a terminal of `cols` x `lines`, smaller than
// 80 x 25: lines of at most `cols` characters, broken between words.
std::vector<std::string> SizeNotice(int cols, int lines);

// The emulated screen as text for the normal screen: rows from the top to the last one that
// is not blank, trailing blanks cut, each followed by CR LF, UTF-8 encoded. Empty for a
// blank screen.
std::string ScreenText(const ScreenSnapshot& shot, const ShapeTable& shapes);

// One row of the emulated screen as a line for the normal screen, UTF-8 encoded, without a
// line end: trailing blanks cut, though not short of `minWidth` columns nor where they show
// a background; cells with a background (IBM attribute, or the Z-100's inverse) between
// `reverseOn` and `reverseOff`.
std::string RowText(const ScreenSnapshot& shot, int row, const ShapeTable& shapes, int minWidth,
                    std::string_view reverseOn, std::string_view reverseOff);

}  // namespace platform
