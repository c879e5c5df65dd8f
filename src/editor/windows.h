#pragma once
#include <array>
#include <cstdint>

#include "editor/pool.h"

namespace editor {

struct EditSession;

// A window's rectangle inside the frame, 1-based.
struct EditWindow {
  int top = 2, left = 2, bottom = 23, right = 79;
  int height() const { return bottom - top + 1; }
};

// The four window slots: which are open, the buffer each shows, and the one being edited.
struct Windows {
  int activeWindow = 1;
  std::array<bool, 5> windowOpen{true, true, false, false, false};  // [1] always
  std::array<int, 5> windowBuffer{0, 1, 2, 3, 4};
  bool highlight = false;  // the marked-line highlight is switched on

  // Window 1 alone, and active; the slots keep their buffers.
  void OnlyWindowOne() {
    activeWindow = 1;
    windowOpen = {true, true, false, false, false};
  }
  // Slot w shows buffer b; the buffer it showed goes to the slot that held b.
  void ShowBufferInWindow(int w, int b);
};

// The top line that brings `line` into a window of `height` rows: the same when the line is
// in view, else the one that puts it about mid-window.
std::uint32_t TopLineToShow(std::uint32_t top, std::uint32_t line, int height);
// The sideways scroll (a multiple of 8) that brings display column `column` into a window
// whose right column is `span` columns right of its left one.
std::uint32_t ScrollToShow(std::uint32_t scroll, std::uint32_t column, std::uint32_t span);

// The windows' geometry, from the splits and the open slots.
EditWindow WindowRect(const EditSession& s, int w);
EditWindow ActiveRect(const EditSession& s);

// The console's window on the whole screen; on the active window, whose rectangle it returns.
void WholeScreen(EditSession& s);
EditWindow EnterActiveWindow(EditSession& s);

// The frame and the status row's name and buffer fields.
void DrawEditFrame(EditSession& s);
void ShowStatusFields(EditSession& s);

// A window's text; the active window's; the frame and every open window.
void RedrawWindow(EditSession& s, int w);
void Redraw(EditSession& s);
void RedrawAllWindows(EditSession& s);

// Scrolls sideways so that the cursor column is in the window; true when the scroll changed.
bool MakeCursorVisible(EditSession& s, EditBuffer& record, const EditWindow& window);
// shownIndex from scrollColumn.
void SetShownIndex(EditSession& s, EditBuffer& record);
// Puts the active window on `line` with the cursor at byte `index` and the `length` bytes
// after it in view.
void BringLineIntoView(EditSession& s, std::uint32_t line, std::uint32_t index, std::uint32_t length);

// The marked-line highlight for line `line` of buffer b, switched only when it changes.
void LineHighlight(EditSession& s, int b, std::uint32_t line);
void HighlightOff(EditSession& s);

}  // namespace editor
