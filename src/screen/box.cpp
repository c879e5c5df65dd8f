/*
 * Draws a box by building its top and bottom rows as whole strings, and its inside rows as strings
 * or as two separate side characters.
 */
#include "screen/box.h"

namespace screen {

void DrawBox(Console& console, int top, int left, int bottom, int right, bool clearInside) {
  // The cells between the sides: left 1 and right 80 give 78.
  const int inner = right - left - 1;
  auto row = [&](int r, const std::string& text) {
    console.SetCursor(r, left);
    console.WriteText(text);
  };
  row(top, BoxRow(box::kTopLeft, box::kDouble, inner, box::kTopRight));
  for (int r = top + 1; r < bottom; ++r) {
    if (clearInside) {
      row(r, BoxRow(box::kBar, ' ', inner, box::kBar));
      continue;
    }
    console.SetCursor(r, left);
    console.WriteChar(box::kBar);
    console.SetCursor(r, right);
    console.WriteChar(box::kBar);
  }
  row(bottom, BoxRow(box::kBottomLeft, box::kDouble, inner, box::kBottomRight));
}

}  // namespace screen
