#pragma once
#include <array>
#include <string>
#include <vector>

namespace platform {

// A terminfo string of the terminal curses has set up, without its padding delays ("$<5>"),
// which only tputs understands; empty when the terminal lacks it.
std::string Capability(const char* name);

// The control strings the screen writer uses, with the parameterised ones worked out
// beforehand for every value a screen of 80 x 25 needs; an empty string is one the terminal
// lacks.
struct TerminalStrings {
  static constexpr int kRows = 25, kCols = 80, kMaxShift = 4;
  std::vector<std::string> cup;       // by row * 80 + column
  std::vector<std::string> hpa, cuf;  // by column, by distance (0-80)
  std::vector<std::string> vpa;       // by row (0-24)
  std::vector<std::string> ech;       // by count (0-80)
  std::vector<std::string> ich, dch;  // by count (0-kMaxShift)
  std::string cub1, cuu1, cr, el;
  std::string sgr0, bold, smul, rev, op, smacs, rmacs, rmam, smam;
  std::array<std::string, 16> setaf, setab;  // by curses colour 0-15
  bool bce = false;              // erasing fills with the current background
  bool lastCellScrolls = false;  // writing the bottom-right cell scrolls the screen
};

// The strings of the terminal curses has set up.
TerminalStrings TerminfoStrings();

}  // namespace platform
