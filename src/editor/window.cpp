#include "editor/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/recovery.h"
#include "screen/box.h"
#include "screen/format.h"
#include "screen/wait.h"

namespace editor {
namespace {

constexpr int kMessageColumn = 2, kMessageWidth = 33;
constexpr int kClockColumn = 36;
constexpr int kNameColumn = 47, kNameWidth = 15, kBufferColumn = 62;
constexpr int kMinSplit = 3, kMaxVerticalSplit = 78, kMaxHorizontalSplit = 22;

bool EndsLine(std::uint8_t byte) { return byte == kCr || byte == kLf || byte == kEndMarker; }

// The part of a name after its last backslash.
const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return slash ? slash + 1 : name;
}

}  // namespace

// Alt letters; the others are refused.
const Editor::KeyCommand Editor::kAltCommands[] = {
    {'A', &Editor::AsciiConvert}, {'B', &Editor::ChangeBuffer},
    {'C', &Editor::CopyBlock},    {'D', &Editor::DeleteCursorLine},
    {'E', &Editor::EditNewFile},  {'F', &Editor::ChangeFileName},
    {'G', &Editor::GotoLine},     {'H', &Editor::Help},
    {'I', &Editor::InsertLine},   {'K', &Editor::StatusPage},
    {'M', &Editor::MoveBlock},    {'O', &Editor::OneWindow},
    {'P', &Editor::Print},        {'R', &Editor::Replace},
    {'S', &Editor::Search},       {'U', &Editor::UndoDeletedLine},
    {'W', &Editor::WriteActive},  {'X', &Editor::Discard},
};

// Function keys F0-F12.
const Editor::KeyCommand Editor::kFunctionCommands[] = {
    {0, &Editor::Alternate},
    {1, &Editor::F1},
    {2, &Editor::F2},
    {3, &Editor::F3},
    {4, &Editor::F4},
    {5, &Editor::CloseWindow},
    {6, &Editor::GotoLine},
    {7, &Editor::Help},
    {8, &Editor::MarkBlock},
    {9, &Editor::DeleteBlock},
    {10, &Editor::RepeatSearch},
    {11, &Editor::PageUpKey},
    {12, &Editor::PageDownKey},
};

Editor::Editor(services::Services& services)
    : services_(services), pool_(services.computer, mark_, *this), engine_(services.console, services.keyboard) {
  // A drive letter that a buffer's file name gives (one of a deep folder's too) stays with
  // its folder, so that the text is saved where it was read from.
  services.computer.files.KeepDrivesOf([this] {
    std::vector<std::string> names;
    for (int b = 1; b <= kBufferCount; ++b)
      if (pool_.fileName(b)[0] != 0) names.emplace_back(pool_.fileName(b).data());
    return names;
  });
}

Editor::~Editor() { services_.computer.files.KeepDrivesOf(nullptr); }

void Editor::ShowEditMessage(const char* text) {
  screen::Console& console = services_.console;
  console.CursorHide();
  console.SetCursor(25, kMessageColumn);
  console.FullWidthOnce();
  console.WriteRepeated(' ', kMessageWidth);
  console.SetCursor(25, kMessageColumn);
  // Full width only for a write that puts cells on the screen: the reverse codes and an empty
  // text write none, and the flag would stay set for the next write, into a window.
  console.WriteReverseCode(true);
  if (*text) {
    console.FullWidthOnce();
    console.WriteText(text, std::min<std::size_t>(std::strlen(text), kMessageWidth));
  }
  console.WriteReverseCode(false);
}

void Editor::ErrorTone() { services_.clock.ErrorTone(); }

void Editor::Pause(int seconds) { screen::Pause(services_.console, seconds); }

bool Editor::EnterEditor() {
  screen::Console& console = services_.console;
  if (!settingsTaken_) {
    settings_.FromBytes(services_.config.ConfigImage.data() + services::Settings::kSize);
    // A split that the status page would refuse (a damaged PLIX.CFG) would put the frame's
    // junctions off the screen or over its corners: the default stands in.
    const services::EditorSettings defaults;
    if (settings_.verticalSplit < kMinSplit || settings_.verticalSplit > kMaxVerticalSplit)
      settings_.verticalSplit = defaults.verticalSplit;
    if (settings_.horizontalSplit < kMinSplit || settings_.horizontalSplit > kMaxHorizontalSplit)
      settings_.horizontalSplit = defaults.horizontalSplit;
    settingsTaken_ = true;
  }
  services_.prompt.SetPromptCloser(' ');
  console.SetControlMode(false);
  console.SetShowControls(settings_.enhancedVideo != 0);
  console.SetForeground(settings_.editStatusLineColor);
  console.SetHiliteColor(settings_.editStatusLineColor);
  console.SetBackground(settings_.editBackgroundColor);
  console.SetGraphicsColor(settings_.editGraphicsColor);
  console.ClearScreen();
  return pool_.openPool();
}

int Editor::editorEntry(const char* path) {
  if (!EnterEditor()) return EditorExit();
  EditContinue next = EditContinue::EditFullRedraw;
  if (*path == 0) {
    DrawEditFrame();
    RedrawAllWindows();
    services_.clock.ClockShowEditor();
    next = EditContinue::EditRefresh;
  } else {
    activeWindow_ = 1;
    windowOpen_ = {true, true, false, false, false};
    DrawEditFrame();
    const std::size_t length = strnlen(path, sizeof(FileName));
    int vacant = 0;
    for (int b = kBufferCount; b >= 1; --b)
      if (pool_.buffer(b).size == 0) vacant = b;
    int holding = 0;
    for (int b = 1; b <= kBufferCount && length < sizeof(FileName); ++b)
      if (std::strcmp(pool_.fileName(b).data(), path) == 0) holding = b;
    if (length == sizeof(FileName)) {
      ShowEditMessage("Filespec Too Long, Load Aborted");
      ErrorTone();
    } else if (holding != 0) {
      // The text in memory is shown as it was left; the file is not read again.
      ShowBufferInWindow(1, holding);
    } else if (vacant == 0) {
      ShowEditMessage("All Buffers In Use, Load Aborted");
      ErrorTone();
    } else {
      std::memcpy(pool_.fileName(vacant).data(), path, length + 1);
      ShowBufferInWindow(1, vacant);
      pool_.activateBuffer(vacant);
      loadFile(vacant);
      if (services_.critErr.CritErrorSeen) AfterCriticalError();
    }
  }
  return RunLoop(next);
}

int Editor::EditStartFiles(std::span<const std::string> paths) {
  leftDiscarding_ = false;
  if (!EnterEditor()) return EditorExit();
  DrawEditFrame();
  // Each in its own buffer, the first loaded last: its message is the one left on the status row.
  for (std::size_t i = std::min<std::size_t>(paths.size(), kBufferCount); i-- > 0;) {
    const int b = static_cast<int>(i) + 1;
    FileName& name = pool_.fileName(b);
    name.fill(0);
    paths[i].copy(name.data(), name.size() - 1);
    pool_.activateBuffer(b);
    loadFile(b);
  }
  if (services_.critErr.CritErrorSeen) AfterCriticalError();
  return RunLoop(EditContinue::EditFullRedraw);
}

int Editor::RunLoop(EditContinue next) {
  // The continuation points: each command names where the loop goes on.
  for (;;) {
    switch (next) {
      case EditContinue::EditFullRedraw: next = EditFullRedraw(); break;
      case EditContinue::EditRefresh: next = EditRefresh(); break;
      case EditContinue::EditKeys: next = EditKeys(); break;
      case EditContinue::EditorExit: return EditorExit();
    }
  }
}

EditContinue Editor::EditFullRedraw() {
  DrawEditFrame();
  services_.clock.ClockShowEditor();
  pool_.prepareBuffer(ActiveBuffer());
  Redraw();
  return EditContinue::EditRefresh;
}

EditContinue Editor::EditRefresh() {
  const EditWindow window = WindowRect(activeWindow_);
  services_.console.SetWindow(window.top, window.left, window.bottom, window.right);
  pool_.activateBuffer(ActiveBuffer());
  ShowStatusFields();
  EditBuffer& r = Active();
  const int height = window.height();
  if (r.cursorRow > height) {
    // The window has shrunk below the cursor: scroll until the cursor is about mid-window.
    while (r.cursorRow > height / 2 + 1 && r.topLine < r.lineCount) {
      ++r.topLine;
      --r.cursorRow;
      r.topLinePos = pool_.nextLineStart(ActiveBuffer(), r.topLinePos);
    }
    MakeCursorVisible(r, window);
    Redraw();
  }
  if (MakeCursorVisible(r, window)) Redraw();
  return EditContinue::EditKeys;
}

EditContinue Editor::EditKeys() {
  // The program is asked to end: leave with the texts, which the file manager then saves.
  if (EndRequested()) return EditContinue::EditorExit;
  screen::Console& console = services_.console;
  console.SetForeground(settings_.editForegroundColor);
  EditBuffer& r = Active();
  if (MarkIn(ActiveBuffer())) LineHighlight(ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  const LineExit exit = engine_.editLine(r);
  HighlightOff();
  console.SetForeground(settings_.editStatusLineColor);
  if (EndRequested()) return EditContinue::EditorExit;
  return OnLineExit(exit);
}

void Editor::SaveUnsavedTexts() {
  std::vector<std::string>& farewell = services_.computer.machine.farewell();
  for (const UnsavedText& unsaved : UnsavedTexts()) {
    const std::string text = unsaved.name.empty() ? "buffer " + std::to_string(unsaved.buffer) : unsaved.name;
    const std::string saved = platform::WriteRecoveryFile(services_.computer.files, unsaved.name, unsaved.text);
    farewell.push_back(saved.empty() ? "pLIX: the unsaved text of " + text + " could not be kept"
                                     : "pLIX: the unsaved text of " + text + " is in " + saved);
  }
}

std::vector<Editor::UnsavedText> Editor::UnsavedTexts() const {
  std::vector<UnsavedText> texts;
  for (int b = 1; b <= kBufferCount; ++b) {
    const EditBuffer& r = pool_.buffer(b);
    if (r.modified && r.size != 0) texts.push_back({b, pool_.fileName(b).data(), pool_.text(b)});
  }
  return texts;
}

int Editor::EditorExit() {
  services_.clock.ClockHide();
  WholeScreen();
  return pool_.closePool();
}

void Editor::WholeScreen() { services_.console.SetWindow(1, 1, 25, 80); }

bool Editor::AnyModified() const {
  for (int b = 1; b <= kBufferCount; ++b)
    if (pool_.buffer(b).modified) return true;
  return false;
}

EditWindow Editor::WindowRect(int w) const {
  const int v = settings_.verticalSplit, h = settings_.horizontalSplit;
  switch (w) {
    case 1: return {2, 2, windowOpen_[3] ? h - 1 : 23, windowOpen_[2] ? v - 1 : 79};
    case 2: return {2, v + 1, windowOpen_[3] ? h - 1 : 23, 79};
    case 3: return {h + 1, 2, 23, windowOpen_[4] ? v - 1 : 79};
    default: return {h + 1, v + 1, 23, 79};
  }
}

void Editor::FramePut(int row, int column, std::uint8_t ch) {
  services_.console.SetCursor(row, column);
  services_.console.WriteChar(ch);
}

void Editor::FrameRow(int row, std::uint8_t left, std::uint8_t right) {
  FramePut(row, 1, left);
  services_.console.WriteRepeated(screen::box::kDouble, 78);
  services_.console.WriteChar(right);
}

void Editor::DrawEditFrame() {
  using namespace screen::box;
  WholeScreen();
  const int v = settings_.verticalSplit, h = settings_.horizontalSplit;
  screen::DrawBox(services_.console, 1, 1, 24, 80, false);
  if (windowOpen_[3]) FrameRow(h, kTeeRight, kTeeLeft);
  if (windowOpen_[2]) {
    const int bottom = WindowRect(2).bottom;
    FramePut(1, v, kTeeDown);
    for (int row = 2; row <= bottom; ++row) FramePut(row, v, kBar);
    FramePut(bottom + 1, v, kTeeUp);
  }
  if (windowOpen_[4]) {
    FramePut(h, v, kTeeDown);
    for (int row = h + 1; row <= 23; ++row) FramePut(row, v, kBar);
    FramePut(24, v, kTeeUp);
  }
  if (windowOpen_[2] && windowOpen_[4]) FramePut(h, v, kDoubleCross);
}

void Editor::ShowStatusFields() {
  screen::Console& console = services_.console;
  const char* name = BaseName(pool_.fileName(ActiveBuffer()).data());
  console.SetCursor(25, kNameColumn);
  console.FullWidthOnce();
  console.WriteRepeated(' ', kNameWidth);
  console.SetCursor(25, kNameColumn);
  if (*name) {
    console.FullWidthOnce();
    console.WriteText(name, std::min<std::size_t>(std::strlen(name), kNameWidth));
  }
  const char number[3] = {'B', static_cast<char>('0' + ActiveBuffer()), 0};
  console.SetCursor(25, kBufferColumn);
  console.FullWidthOnce();
  console.WriteString(number);
}

void Editor::RedrawAllWindows() {
  DrawEditFrame();
  for (int w = 1; w <= 4; ++w) {
    if (!windowOpen_[w]) continue;
    pool_.prepareBuffer(windowBuffer_[w]);
    RedrawWindow(w);
  }
  const EditWindow active = WindowRect(activeWindow_);
  services_.console.SetWindow(active.top, active.left, active.bottom, active.right);
}

void Editor::RedrawWindow(int w) {
  screen::Console& console = services_.console;
  const EditWindow window = WindowRect(w);
  console.SetWindow(window.top, window.left, window.bottom, window.right);
  console.CursorHide();
  console.SetForeground(settings_.editForegroundColor);
  const int b = windowBuffer_[w];
  const EditBuffer& r = pool_.buffer(b);
  const std::span<const std::uint8_t> text = pool_.text(b);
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
      LineHighlight(b, line);
      std::uint32_t from = pos, column = 0;
      while (from <= end && column < r.scrollColumn) column = NextColumn(column, text[from++]);
      // Bytes beyond the window's width cannot show: every byte takes a column at least.
      if (from <= end) console.WriteText(text.data() + from, std::min<std::size_t>(end - from + 1, width));
      pos = end + 1;
      if (pos < text.size() && text[pos] == kLf) ++pos;
    }
    console.EraseToEndOfLine();
  }
  HighlightOff();
  console.SetForeground(settings_.editStatusLineColor);
}

void Editor::ShowBufferInWindow(int w, int b) {
  if (windowBuffer_[w] == b) return;
  const int slot = static_cast<int>(std::find(windowBuffer_.begin() + 1, windowBuffer_.end(), b) - windowBuffer_.begin());
  windowBuffer_[slot] = windowBuffer_[w];
  windowBuffer_[w] = b;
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

bool Editor::MakeCursorVisible(EditBuffer& record, const EditWindow& window) {
  const std::span<const std::uint8_t> text = TextOf(services_.computer.machine.memory(), record);
  std::uint32_t c = 0;
  for (std::uint32_t i = record.cursorLinePos; i < text.size() && !EndsLine(text[i]) && c < record.cursorColumn; ++i)
    c = NextColumn(c, text[i]);
  const std::uint32_t scroll =
      ScrollToShow(record.scrollColumn, c, static_cast<std::uint32_t>(window.right - window.left));
  const bool changed = scroll != record.scrollColumn;
  record.scrollColumn = static_cast<std::uint16_t>(scroll);
  SetShownIndex(record);
  return changed;
}

void Editor::BringLineIntoView(std::uint32_t line, std::uint32_t index, std::uint32_t length) {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  const EditWindow window = WindowRect(activeWindow_);
  const std::uint32_t top = TopLineToShow(r.topLine, line, window.height());
  bool redraw = top != r.topLine;
  if (redraw) {
    r.topLine = static_cast<std::uint16_t>(top);
    r.topLinePos = pool_.lineStartOf(b, top);
  }
  r.cursorRow = static_cast<std::uint16_t>(line - top + 1);
  r.cursorLinePos = pool_.lineStartOf(b, line);
  // The end of the span is brought in first, so that its start wins.
  const std::span<const std::uint8_t> text = pool_.text(b);
  std::uint32_t start = 0, column = 0;
  for (std::uint32_t i = 0; i < index + length && r.cursorLinePos + i < text.size(); ++i) {
    if (i == index) start = column;
    column = NextColumn(column, text[r.cursorLinePos + i]);
  }
  if (length == 0) start = column;
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xFFFF));
  redraw = MakeCursorVisible(r, window) || redraw;
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(start, 0xFFFF));
  redraw = MakeCursorVisible(r, window) || redraw;
  if (redraw) Redraw();
}

void Editor::SetShownIndex(EditBuffer& record) {
  const std::span<const std::uint8_t> text = TextOf(services_.computer.machine.memory(), record);
  std::uint32_t column = 0, i = record.cursorLinePos;
  while (i < text.size() && !EndsLine(text[i]) && column < record.scrollColumn) column = NextColumn(column, text[i++]);
  record.shownIndex = static_cast<std::uint16_t>(i - record.cursorLinePos);
}

void Editor::LineHighlight(int b, std::uint32_t line) {
  const bool on = MarkIn(b) && mark_.markLast != 0 && mark_.markFirst <= line && line <= mark_.markLast;
  if (on == highlight_) return;
  highlight_ = on;
  screen::Console& console = services_.console;
  if (console.machineKind() == platform::MachineKind::Z100) {
    console.WriteReverseCode(on);
  } else if (console.displayKind() == screen::DisplayKind::M) {
    console.SetIntensity(on);
  } else {
    console.SetForeground(on ? settings_.editHiliteColor : settings_.editForegroundColor);
  }
}

void Editor::HighlightOff() { LineHighlight(0, 0); }

bool Editor::AskYesNo(const char* question, bool warning) {
  screen::Console& console = services_.console;
  WholeScreen();
  if (warning) ErrorTone();
  // A question long enough to put the answer on the clock's first column stops the clock
  // meanwhile, so that the answer typed stays in sight.
  const bool overClock = kMessageColumn + static_cast<int>(std::strlen(question)) + (warning ? 1 : 0) >= kClockColumn;
  if (overClock) services_.clock.ClockHide();
  for (;;) {
    if (warning) {
      ShowEditMessage(question);
      console.WriteChar(' ');
    } else {
      console.SetCursor(25, kMessageColumn);
      console.WriteString(question);
    }
    if (const std::optional<bool> yes = services_.prompt.ReadYesNo(' ')) {
      if (overClock) services_.clock.ClockShowEditor();
      return *yes;
    }
    services_.clock.RefusalBeep();
  }
}

EditContinue Editor::OnLineExit(LineExit exit) {
  EditBuffer& r = Active();
  switch (exit) {
    case LineExit::Split: Split(); break;
    case LineExit::LineUp: LineUp(); break;
    case LineExit::LineDown: LineDown(false); break;
    case LineExit::Joined: Joined(); break;
    case LineExit::ScrollLeft:
    case LineExit::BackspaceScrolled:
      if (r.scrollColumn >= 8) r.scrollColumn -= 8;
      SetShownIndex(r);
      Redraw();
      break;
    case LineExit::ScrollRight:
      r.scrollColumn += 8;
      SetShownIndex(r);
      Redraw();
      break;
    case LineExit::LineStartScrolled:
      r.scrollColumn = 0;
      SetShownIndex(r);
      Redraw();
      break;
    case LineExit::LineEndBeyond:
      MakeCursorVisible(r, WindowRect(activeWindow_));
      Redraw();
      break;
    case LineExit::TextTop:
      r.topLinePos = r.cursorLinePos = 0;
      r.topLine = r.cursorRow = 1;
      r.cursorColumn = 0;
      MakeCursorVisible(r, WindowRect(activeWindow_));
      Redraw();
      break;
    case LineExit::TextEnd: TextEnd(); break;
    case LineExit::PageUp: PageUp(); break;
    case LineExit::PageDown: PageDown(); break;
    case LineExit::AltKey: return AltLetter(services_.keyboard.LastKeyIndex());
    case LineExit::FunctionKey: return FunctionKey(services_.keyboard.LastKeyIndex());
    case LineExit::EscapeKey: return Leave();
  }
  return EditContinue::EditKeys;
}

void Editor::LineUp() {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  if (r.cursorRow > 1) {
    --r.cursorRow;
    r.cursorLinePos = r.cursorRow == 1 ? r.topLinePos : pool_.previousLineStart(b, r.cursorLinePos);
    if (MakeCursorVisible(r, WindowRect(activeWindow_))) Redraw();
  } else if (r.topLine > 1) {
    --r.topLine;
    r.topLinePos = r.topLine == 1 ? 0 : pool_.previousLineStart(b, r.topLinePos);
    r.cursorLinePos = r.topLinePos;
    MakeCursorVisible(r, WindowRect(activeWindow_));
    Redraw();
  }
}

void Editor::LineDown(bool redraw) {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  const EditWindow window = WindowRect(activeWindow_);
  if (r.topLine + r.cursorRow - 1u < r.lineCount) {
    r.cursorLinePos = pool_.nextLineStart(b, r.cursorLinePos);
    if (r.cursorRow < window.height()) {
      ++r.cursorRow;
    } else {
      ++r.topLine;
      r.topLinePos = pool_.nextLineStart(b, r.topLinePos);
      redraw = true;
    }
    redraw = MakeCursorVisible(r, window) || redraw;
  }
  if (redraw) Redraw();
}

void Editor::TextEnd() {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  const EditWindow window = WindowRect(activeWindow_);
  r.cursorLinePos = r.lineCount == 1 ? 0 : pool_.lineStartOf(b, r.lineCount);
  r.topLine = static_cast<std::uint16_t>(std::max(r.lineCount - window.height() + 1, 1));
  r.topLinePos = pool_.lineStartOf(b, r.topLine);
  r.cursorRow = static_cast<std::uint16_t>(r.lineCount - r.topLine + 1);
  const std::span<const std::uint8_t> text = pool_.text(b);
  std::uint32_t column = 0;
  for (std::uint32_t i = r.cursorLinePos; i < text.size() && text[i] != kEndMarker && column < 0xFFFF; ++i)
    column = NextColumn(column, text[i]);
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xFFFF));
  MakeCursorVisible(r, window);
  Redraw();
}

void Editor::PageUp() {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  const EditWindow window = WindowRect(activeWindow_);
  if (r.topLine == 1) return;
  const int n = std::min<int>(r.topLine - 1, window.height());
  for (int i = 0; i < n; ++i) r.cursorLinePos = pool_.previousLineStart(b, r.cursorLinePos);
  r.topLine = static_cast<std::uint16_t>(r.topLine - n);
  if (r.topLine == 1) {
    r.topLinePos = 0;
  } else {
    for (int i = 0; i < n; ++i) r.topLinePos = pool_.previousLineStart(b, r.topLinePos);
  }
  if (r.cursorRow == 1) r.cursorLinePos = r.topLinePos;
  MakeCursorVisible(r, window);
  Redraw();
}

void Editor::PageDown() {
  EditBuffer& r = Active();
  const int b = ActiveBuffer();
  const EditWindow window = WindowRect(activeWindow_);
  const int rest = r.lineCount - r.topLine + 1;
  if (r.topLine == r.lineCount || rest <= window.height()) return;
  const int n = std::min(rest - window.height(), window.height());
  r.topLine = static_cast<std::uint16_t>(r.topLine + n);
  for (int i = 0; i < n; ++i) {
    r.topLinePos = pool_.nextLineStart(b, r.topLinePos);
    r.cursorLinePos = pool_.nextLineStart(b, r.cursorLinePos);
  }
  MakeCursorVisible(r, window);
  Redraw();
}

void Editor::Split() {
  EditBuffer& r = Active();
  LineInsertedAt(mark_, ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  ++r.lineCount;
  LineDown(true);
}

void Editor::Joined() {
  EditBuffer& r = Active();
  const std::uint32_t line = r.topLine + r.cursorRow - 1u;
  if (MarkIn(ActiveBuffer())) {
    if (line < mark_.markFirst) {
      --mark_.markFirst;
      if (mark_.markLast) --mark_.markLast;
    } else if (line < mark_.markLast) {
      --mark_.markLast;
    }
  }
  --r.lineCount;
  Redraw();
}

EditContinue Editor::RunCommand(std::span<const KeyCommand> table, int key) {
  for (const KeyCommand& command : table)
    if (command.key == key) return (this->*command.run)();
  return Refuse();
}

EditContinue Editor::AltLetter(int index) { return RunCommand(kAltCommands, 'A' + index); }

EditContinue Editor::FunctionKey(int index) { return RunCommand(kFunctionCommands, index); }

EditContinue Editor::Refuse() {
  services_.clock.RefusalBeep();
  return EditContinue::EditKeys;
}

EditContinue Editor::OpenWindow(int w) {
  activeWindow_ = w;
  ShowEditMessage("");
  if (windowOpen_[w]) return EditContinue::EditRefresh;
  windowOpen_[w] = true;
  return EditContinue::EditFullRedraw;
}

EditContinue Editor::F4() {
  if (windowOpen_[3]) return OpenWindow(4);
  ShowEditMessage("Window 3 Must Be Open First");
  return Refuse();
}

EditContinue Editor::CloseWindow() {
  const int b = ActiveBuffer();
  EditBuffer& r = pool_.buffer(b);
  if (r.modified && !AskYesNo("Buffer Not Saved - Proceed?", true)) {
    ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  ShowEditMessage("");
  if (MarkIn(b)) mark_ = {};
  // Window 1, and window 3 while window 4 is open, stay open showing the emptied buffer.
  const int w = activeWindow_;
  if (w != 1 && !(w == 3 && windowOpen_[4])) windowOpen_[w] = false;
  pool_.fileName(b)[0] = 0;
  onDisk_[b].reset();
  r.size = 0;
  r.lineCount = 1;
  r.scrollColumn = 0;
  r.modified = 0;
  while (!windowOpen_[activeWindow_]) --activeWindow_;
  RedrawAllWindows();
  return EditContinue::EditRefresh;
}

EditContinue Editor::OneWindow() {
  activeWindow_ = 1;
  windowOpen_ = {true, true, false, false, false};
  ShowEditMessage("");
  return EditContinue::EditFullRedraw;
}

EditContinue Editor::ChangeBuffer() {
  screen::Console& console = services_.console;
  WholeScreen();
  ShowEditMessage("");
  console.SetCursor(25, kMessageColumn);
  console.WriteString("Buffer: ");
  std::uint8_t field[5] = {' ', ' ', ' ', ' ', ' '};
  services_.prompt.SetOptions({.width = 5, .digits = true});
  services_.prompt.PromptInput(field);
  // The whole number counts: 65537 is no buffer, not buffer 1.
  std::int32_t number = 0;
  screen::TextToNumber(field, 5, screen::NumberType::I, &number);
  if (services_.prompt.PromptEndedByEscape() || number == 0) {
    ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  if (number < 0 || number > kBufferCount) {
    ShowEditMessage("Invalid Buffer Number");
    services_.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  ShowBufferInWindow(activeWindow_, number);
  RedrawAllWindows();
  ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Editor::Alternate() {
  screen::Console& console = services_.console;
  const EditBuffer& r = Active();
  const std::span<const std::uint8_t> text = pool_.text(ActiveBuffer());
  const std::uint32_t at = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, text.size() - 1);
  const std::uint8_t under = text[at];
  const auto [row, column] = console.GetCursor();
  console.WriteReversed({reinterpret_cast<const char*>(&under), 1});
  ShowEditMessage("");
  WholeScreen();
  console.SetCursor(25, kMessageColumn);
  console.WriteString("ALTERNATE: ");
  std::uint8_t letter = ' ';
  services_.prompt.SetOptions({.width = 1, .upper = true});
  services_.prompt.SetPromptAutoReturn();
  services_.prompt.PromptInput(&letter);
  ShowEditMessage("");
  const EditWindow window = WindowRect(activeWindow_);
  console.SetWindow(window.top, window.left, window.bottom, window.right);
  console.SetCursor(row, column);
  console.SetForeground(settings_.editForegroundColor);
  console.WriteChar(under);
  console.SetForeground(settings_.editStatusLineColor);
  if (services_.prompt.PromptEndedByEscape()) return EditContinue::EditKeys;
  return AltLetter(letter - 0x41);
}

EditContinue Editor::PageUpKey() {
  PageUp();
  return EditContinue::EditKeys;
}

EditContinue Editor::PageDownKey() {
  PageDown();
  return EditContinue::EditKeys;
}

EditContinue Editor::Leave() {
  WholeScreen();
  if (!AnyModified() || AskYesNo("Changes Not Saved - Exit?", true)) return EditContinue::EditorExit;
  ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Editor::Discard() {
  WholeScreen();
  if (AnyModified() && !AskYesNo("Changes Not Saved - Exit?", true)) {
    ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  leftDiscarding_ = true;
  mark_ = {};
  activeWindow_ = 1;
  windowOpen_ = {true, true, false, false, false};
  windowBuffer_ = {0, 1, 2, 3, 4};
  for (int b = 1; b <= kBufferCount; ++b) {
    pool_.fileName(b)[0] = 0;
    onDisk_[b].reset();
    pool_.buffer(b).size = 0;
  }
  for (int b = 1; b <= kBufferCount; ++b) {
    pool_.activateBuffer(b);
    pool_.resetBufferView(b);
  }
  return EditContinue::EditorExit;
}

}  // namespace editor
