// The windows on the screen: their rectangles, the frame, the status row's fields, the texts
// drawn in them and the view that keeps the cursor in sight.
#include "editor/windows.h"

#include <algorithm>
#include <cstring>

#include "editor/edit_session.h"
#include "screen/box.h"

namespace editor {
namespace {

constexpr int kNameColumn = 47, kNameWidth = 15, kBufferColumn = 62;

bool EndsLine(std::uint8_t byte) { return byte == kCr || byte == kLf || byte == kEndMarker; }

// The part of a name after its last backslash.
const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return slash ? slash + 1 : name;
}

void FramePut(screen::Console& console, int row, int column, std::uint8_t ch) {
  console.SetCursor(row, column);
  console.WriteChar(ch);
}

void FrameRow(screen::Console& console, int row, std::uint8_t left, std::uint8_t right) {
  FramePut(console, row, 1, left);
  console.WriteRepeated(screen::box::kDouble, 78);
  console.WriteChar(right);
}

}  // namespace

void Windows::ShowBufferInWindow(int w, int b) {
  if (windowBuffer[w] == b) return;
  const int slot = static_cast<int>(std::find(windowBuffer.begin() + 1, windowBuffer.end(), b) - windowBuffer.begin());
  windowBuffer[slot] = windowBuffer[w];
  windowBuffer[w] = b;
}

std::uint32_t TopLineToShow(std::uint32_t top, std::uint32_t line, int height) {
  const auto rows = static_cast<std::uint32_t>(height);
  if (line >= top && line < top + rows) return top;
  const std::uint32_t above = (rows + 1) / 2;
  return line > above ? line - above : 1;
}

std::uint32_t ScrollToShow(std::uint32_t scroll, std::uint32_t column, std::uint32_t span) {
  if (column >= scroll) {
    if (column - scroll > span) scroll += (column - scroll - span + 7) / 8 * 8;
  } else {
    scroll -= (scroll - column + 7) / 8 * 8;
  }
  return scroll;
}

EditWindow WindowRect(const EditSession& s, int w) {
  const int v = s.settings.verticalSplit, h = s.settings.horizontalSplit;
  const std::array<bool, 5>& open = s.windows.windowOpen;
  switch (w) {
    case 1: return {2, 2, open[3] ? h - 1 : 23, open[2] ? v - 1 : 79};
    case 2: return {2, v + 1, open[3] ? h - 1 : 23, 79};
    case 3: return {h + 1, 2, 23, open[4] ? v - 1 : 79};
    default: return {h + 1, v + 1, 23, 79};
  }
}

EditWindow ActiveRect(const EditSession& s) { return WindowRect(s, s.windows.activeWindow); }

void WholeScreen(EditSession& s) { s.services.console.SetWindow(1, 1, 25, 80); }

EditWindow EnterActiveWindow(EditSession& s) {
  const EditWindow window = ActiveRect(s);
  s.services.console.SetWindow(window.top, window.left, window.bottom, window.right);
  return window;
}

void DrawEditFrame(EditSession& s) {
  using namespace screen::box;
  screen::Console& console = s.services.console;
  const std::array<bool, 5>& open = s.windows.windowOpen;
  WholeScreen(s);
  const int v = s.settings.verticalSplit, h = s.settings.horizontalSplit;
  screen::DrawBox(console, 1, 1, 24, 80, false);
  if (open[3]) FrameRow(console, h, kTeeRight, kTeeLeft);
  if (open[2]) {
    const int bottom = WindowRect(s, 2).bottom;
    FramePut(console, 1, v, kTeeDown);
    for (int row = 2; row <= bottom; ++row) FramePut(console, row, v, kBar);
    FramePut(console, bottom + 1, v, kTeeUp);
  }
  if (open[4]) {
    FramePut(console, h, v, kTeeDown);
    for (int row = h + 1; row <= 23; ++row) FramePut(console, row, v, kBar);
    FramePut(console, 24, v, kTeeUp);
  }
  if (open[2] && open[4]) FramePut(console, h, v, kDoubleCross);
}

void ShowStatusFields(EditSession& s) {
  screen::Console& console = s.services.console;
  const char* name = BaseName(s.pool.fileName(s.ActiveBuffer()).data());
  console.SetCursor(25, kNameColumn);
  console.FullWidthOnce();
  console.WriteRepeated(' ', kNameWidth);
  console.SetCursor(25, kNameColumn);
  if (*name) {
    console.FullWidthOnce();
    console.WriteText(name, std::min<std::size_t>(std::strlen(name), kNameWidth));
  }
  const char number[3] = {'B', static_cast<char>('0' + s.ActiveBuffer()), 0};
  console.SetCursor(25, kBufferColumn);
  console.FullWidthOnce();
  console.WriteString(number);
}

void RedrawAllWindows(EditSession& s) {
  DrawEditFrame(s);
  for (int w = 1; w <= 4; ++w) {
    if (!s.windows.windowOpen[w]) continue;
    s.pool.prepareBuffer(s.windows.windowBuffer[w]);
    RedrawWindow(s, w);
  }
  EnterActiveWindow(s);
}

void RedrawWindow(EditSession& s, int w) {
  screen::Console& console = s.services.console;
  const EditWindow window = WindowRect(s, w);
  console.SetWindow(window.top, window.left, window.bottom, window.right);
  console.CursorHide();
  console.SetForeground(s.settings.editForegroundColor);
  const int b = s.windows.windowBuffer[w];
  const EditBuffer& r = s.pool.buffer(b);
  const std::span<const std::uint8_t> text = s.pool.text(b);
  const auto width = static_cast<std::size_t>(std::max(window.right - window.left + 1, 0));
  std::uint32_t pos = r.topLinePos, line = r.topLine;
  for (int row = window.top; row <= window.bottom; ++row, ++line) {
    console.SetCursor(row, window.left);
    if (line <= r.lineCount && pos < text.size()) {
      // The line through its CR; the last one through the end marker.
      std::uint32_t end = pos;
      if (line < r.lineCount)
        while (end + 1 < text.size() && text[end] != kCr) ++end;
      else
        end = static_cast<std::uint32_t>(text.size() - 1);
      LineHighlight(s, b, line);
      std::uint32_t from = pos, column = 0;
      while (from <= end && column < r.scrollColumn) column = NextColumn(column, text[from++]);
      // Bytes beyond the window's width cannot show: every byte takes a column at least.
      if (from <= end) console.WriteText(text.data() + from, std::min<std::size_t>(end - from + 1, width));
      pos = end + 1;
      if (pos < text.size() && text[pos] == kLf) ++pos;
    }
    console.EraseToEndOfLine();
  }
  HighlightOff(s);
  console.SetForeground(s.settings.editStatusLineColor);
}

void Redraw(EditSession& s) { RedrawWindow(s, s.windows.activeWindow); }

bool MakeCursorVisible(EditSession& s, EditBuffer& record, const EditWindow& window) {
  const std::span<const std::uint8_t> text = TextOf(s.services.computer.machine.memory(), record);
  std::uint32_t c = 0;
  for (std::uint32_t i = record.cursorLinePos; i < text.size() && !EndsLine(text[i]) && c < record.cursorColumn; ++i)
    c = NextColumn(c, text[i]);
  const std::uint32_t scroll =
      ScrollToShow(record.scrollColumn, c, static_cast<std::uint32_t>(window.right - window.left));
  const bool changed = scroll != record.scrollColumn;
  record.scrollColumn = static_cast<std::uint16_t>(scroll);
  SetShownIndex(s, record);
  return changed;
}

void SetShownIndex(EditSession& s, EditBuffer& record) {
  const std::span<const std::uint8_t> text = TextOf(s.services.computer.machine.memory(), record);
  std::uint32_t column = 0, i = record.cursorLinePos;
  while (i < text.size() && !EndsLine(text[i]) && column < record.scrollColumn) column = NextColumn(column, text[i++]);
  record.shownIndex = static_cast<std::uint16_t>(i - record.cursorLinePos);
}

void BringLineIntoView(EditSession& s, std::uint32_t line, std::uint32_t index, std::uint32_t length) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  const EditWindow window = ActiveRect(s);
  const std::uint32_t top = TopLineToShow(r.topLine, line, window.height());
  bool redraw = top != r.topLine;
  if (redraw) {
    r.topLine = static_cast<std::uint16_t>(top);
    r.topLinePos = s.pool.lineStartOf(b, top);
  }
  r.cursorRow = static_cast<std::uint16_t>(line - top + 1);
  r.cursorLinePos = s.pool.lineStartOf(b, line);
  // The end of the span is brought in first, so that its start wins.
  const std::span<const std::uint8_t> text = s.pool.text(b);
  std::uint32_t start = 0, column = 0;
  for (std::uint32_t i = 0; i < index + length && r.cursorLinePos + i < text.size(); ++i) {
    if (i == index) start = column;
    column = NextColumn(column, text[r.cursorLinePos + i]);
  }
  if (length == 0) start = column;
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xFFFF));
  redraw = MakeCursorVisible(s, r, window) || redraw;
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(start, 0xFFFF));
  redraw = MakeCursorVisible(s, r, window) || redraw;
  if (redraw) Redraw(s);
}

void LineHighlight(EditSession& s, int b, std::uint32_t line) {
  const BlockMark& mark = s.mark;
  const bool on = s.MarkIn(b) && mark.markLast != 0 && mark.markFirst <= line && line <= mark.markLast;
  if (on == s.windows.highlight) return;
  s.windows.highlight = on;
  screen::Console& console = s.services.console;
  if (console.machineKind() == platform::MachineKind::Z100) {
    console.WriteReverseCode(on);
  } else if (console.displayKind() == screen::DisplayKind::M) {
    console.SetIntensity(on);
  } else {
    console.SetForeground(on ? s.settings.editHiliteColor : s.settings.editForegroundColor);
  }
}

void HighlightOff(EditSession& s) { LineHighlight(s, 0, 0); }

}  // namespace editor
