#pragma once
#include <cstdint>
#include <string>

#include "screen/console.h"

namespace screen {

// The code page 437 line-drawing characters the screens are drawn with: double lines, the
// single lines inside them, and where lines meet.
namespace box {
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kDouble = 0xCD, kBar = 0xBA;
constexpr std::uint8_t kTeeDown = 0xCB, kTeeUp = 0xCA, kTeeRight = 0xCC, kTeeLeft = 0xB9, kDoubleCross = 0xCE;
constexpr std::uint8_t kSingle = 0xC4, kThinBar = 0xB3, kCross = 0xC5;
// A single line meeting a double one: from below, from above, across.
constexpr std::uint8_t kThinTeeDown = 0xD1, kThinTeeUp = 0xCF, kThinCross = 0xD8;
// A single line ending at a double bar on the left and on the right.
constexpr std::uint8_t kSingleTeeRight = 0xC7, kSingleTeeLeft = 0xB6;
}  // namespace box

// `count` copies of a character, for building rows of boxes.
inline std::string Repeat(std::uint8_t ch, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(ch));
}
inline std::string Char(std::uint8_t ch) { return Repeat(ch, 1); }
// One row of a box: its left character, `inner` fill characters, its right character.
inline std::string BoxRow(std::uint8_t left, std::uint8_t fill, int inner, std::uint8_t right) {
  std::string row = Repeat(fill, inner + 2);
  row.front() = static_cast<char>(left);
  row.back() = static_cast<char>(right);
  return row;
}

// A double-line box over rows top to bottom and columns left to right (1-based); its inside
// rows are written as spaces when `clearInside`, else only its sides are drawn.
void DrawBox(Console& console, int top, int left, int bottom, int right, bool clearInside);

}  // namespace screen
