#include "editor/window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/blocks.h"
#include "editor/delstack.h"
#include "editor/fileio.h"
#include "editor/search.h"
#include "editor/status.h"
#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {

constexpr int kMinSplit = 3, kMaxVerticalSplit = 78, kMaxHorizontalSplit = 22;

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

bool Editor::EnterEditor() {
  screen::Console& console = s_.services.console;
  if (!settingsTaken_) {
    s_.settings.FromBytes(s_.services.config.ConfigImage.data() + services::Settings::kSize);
    // A split that the status page would refuse (a damaged PLIX.CFG) would put the frame's
    // junctions off the screen or over its corners: the default stands in.
    const services::EditorSettings defaults;
    if (s_.settings.verticalSplit < kMinSplit || s_.settings.verticalSplit > kMaxVerticalSplit)
      s_.settings.verticalSplit = defaults.verticalSplit;
    if (s_.settings.horizontalSplit < kMinSplit || s_.settings.horizontalSplit > kMaxHorizontalSplit)
      s_.settings.horizontalSplit = defaults.horizontalSplit;
    settingsTaken_ = true;
  }
  s_.services.prompt.SetPromptCloser(' ');
  console.SetControlMode(false);
  console.SetShowControls(s_.settings.enhancedVideo != 0);
  console.SetForeground(s_.settings.editStatusLineColor);
  console.SetHiliteColor(s_.settings.editStatusLineColor);
  console.SetBackground(s_.settings.editBackgroundColor);
  console.SetGraphicsColor(s_.settings.editGraphicsColor);
  console.ClearScreen();
  return s_.pool.openPool();
}

int Editor::editorEntry(const char* path) {
  if (!EnterEditor()) return EditorExit();
  EditContinue next = EditContinue::EditFullRedraw;
  if (*path == 0) {
    DrawEditFrame(s_);
    RedrawAllWindows(s_);
    s_.services.clock.ClockShowEditor();
    next = EditContinue::EditRefresh;
  } else {
    s_.windows.OneWindow();
    DrawEditFrame(s_);
    const std::size_t length = strnlen(path, sizeof(FileName));
    int vacant = 0;
    for (int b = kBufferCount; b >= 1; --b)
      if (s_.pool.buffer(b).size == 0) vacant = b;
    int holding = 0;
    for (int b = 1; b <= kBufferCount && length < sizeof(FileName); ++b)
      if (std::strcmp(s_.pool.fileName(b).data(), path) == 0) holding = b;
    if (length == sizeof(FileName)) {
      s_.message.ShowEditMessage("Filespec Too Long, Load Aborted");
      s_.message.ErrorTone();
    } else if (holding != 0) {
      // The text in memory is shown as it was left; the file is not read again.
      s_.windows.ShowBufferInWindow(1, holding);
    } else if (vacant == 0) {
      s_.message.ShowEditMessage("All Buffers In Use, Load Aborted");
      s_.message.ErrorTone();
    } else {
      std::memcpy(s_.pool.fileName(vacant).data(), path, length + 1);
      s_.windows.ShowBufferInWindow(1, vacant);
      s_.pool.activateBuffer(vacant);
      loadFile(s_, vacant);
      if (s_.services.critErr.CritErrorSeen) AfterCriticalError(s_);
    }
  }
  return RunLoop(next);
}

int Editor::EditStartFiles(std::span<const std::string> paths) {
  s_.leftDiscarding = false;
  if (!EnterEditor()) return EditorExit();
  DrawEditFrame(s_);
  // Each in its own buffer, the first loaded last: its message is the one left on the status row.
  for (std::size_t i = std::min<std::size_t>(paths.size(), kBufferCount); i-- > 0;) {
    const int b = static_cast<int>(i) + 1;
    FileName& name = s_.pool.fileName(b);
    name.fill(0);
    paths[i].copy(name.data(), name.size() - 1);
    s_.pool.activateBuffer(b);
    loadFile(s_, b);
  }
  if (s_.services.critErr.CritErrorSeen) AfterCriticalError(s_);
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
  DrawEditFrame(s_);
  s_.services.clock.ClockShowEditor();
  s_.pool.prepareBuffer(s_.ActiveBuffer());
  Redraw(s_);
  return EditContinue::EditRefresh;
}

EditContinue Editor::EditRefresh() {
  const EditWindow window = EnterActiveWindow(s_);
  s_.pool.activateBuffer(s_.ActiveBuffer());
  ShowStatusFields(s_);
  EditBuffer& r = s_.Active();
  const int height = window.height();
  if (r.cursorRow > height) {
    // The window has shrunk below the cursor: scroll until the cursor is about mid-window.
    while (r.cursorRow > height / 2 + 1 && r.topLine < r.lineCount) {
      ++r.topLine;
      --r.cursorRow;
      r.topLinePos = s_.pool.nextLineStart(s_.ActiveBuffer(), r.topLinePos);
    }
    MakeCursorVisible(s_, r, window);
    Redraw(s_);
  }
  if (MakeCursorVisible(s_, r, window)) Redraw(s_);
  return EditContinue::EditKeys;
}

EditContinue Editor::EditKeys() {
  // The program is asked to end: leave with the texts, which the file manager then saves.
  if (EndRequested()) return EditContinue::EditorExit;
  screen::Console& console = s_.services.console;
  console.SetForeground(s_.settings.editForegroundColor);
  EditBuffer& r = s_.Active();
  if (s_.MarkIn(s_.ActiveBuffer())) LineHighlight(s_, s_.ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  const LineExit exit = s_.engine.editLine(r);
  HighlightOff(s_);
  console.SetForeground(s_.settings.editStatusLineColor);
  if (EndRequested()) return EditContinue::EditorExit;
  return OnLineExit(exit);
}

void Editor::SaveUnsavedTexts() { editor::SaveUnsavedTexts(s_); }

int Editor::EditorExit() {
  s_.services.clock.ClockHide();
  WholeScreen(s_);
  return s_.pool.closePool();
}

bool Editor::AnyModified() const {
  for (int b = 1; b <= kBufferCount; ++b)
    if (s_.pool.buffer(b).modified) return true;
  return false;
}

EditContinue Editor::OnLineExit(LineExit exit) {
  EditBuffer& r = s_.Active();
  switch (exit) {
    case LineExit::Split: Split(); break;
    case LineExit::LineUp: LineUp(); break;
    case LineExit::LineDown: LineDown(false); break;
    case LineExit::Joined: Joined(); break;
    case LineExit::ScrollLeft:
    case LineExit::BackspaceScrolled:
      if (r.scrollColumn >= 8) r.scrollColumn -= 8;
      SetShownIndex(s_, r);
      Redraw(s_);
      break;
    case LineExit::ScrollRight:
      r.scrollColumn += 8;
      SetShownIndex(s_, r);
      Redraw(s_);
      break;
    case LineExit::LineStartScrolled:
      r.scrollColumn = 0;
      SetShownIndex(s_, r);
      Redraw(s_);
      break;
    case LineExit::LineEndBeyond:
      MakeCursorVisible(s_, r, ActiveRect(s_));
      Redraw(s_);
      break;
    case LineExit::TextTop:
      r.topLinePos = r.cursorLinePos = 0;
      r.topLine = r.cursorRow = 1;
      r.cursorColumn = 0;
      MakeCursorVisible(s_, r, ActiveRect(s_));
      Redraw(s_);
      break;
    case LineExit::TextEnd: TextEnd(); break;
    case LineExit::PageUp: PageUp(); break;
    case LineExit::PageDown: PageDown(); break;
    case LineExit::AltKey: return AltLetter(s_.services.keyboard.LastKeyIndex());
    case LineExit::FunctionKey: return FunctionKey(s_.services.keyboard.LastKeyIndex());
    case LineExit::EscapeKey: return Leave();
  }
  return EditContinue::EditKeys;
}

void Editor::LineUp() {
  EditBuffer& r = s_.Active();
  const int b = s_.ActiveBuffer();
  if (r.cursorRow > 1) {
    --r.cursorRow;
    r.cursorLinePos = r.cursorRow == 1 ? r.topLinePos : s_.pool.previousLineStart(b, r.cursorLinePos);
    if (MakeCursorVisible(s_, r, ActiveRect(s_))) Redraw(s_);
  } else if (r.topLine > 1) {
    --r.topLine;
    r.topLinePos = r.topLine == 1 ? 0 : s_.pool.previousLineStart(b, r.topLinePos);
    r.cursorLinePos = r.topLinePos;
    MakeCursorVisible(s_, r, ActiveRect(s_));
    Redraw(s_);
  }
}

void Editor::LineDown(bool redraw) {
  EditBuffer& r = s_.Active();
  const int b = s_.ActiveBuffer();
  const EditWindow window = ActiveRect(s_);
  if (r.topLine + r.cursorRow - 1u < r.lineCount) {
    r.cursorLinePos = s_.pool.nextLineStart(b, r.cursorLinePos);
    if (r.cursorRow < window.height()) {
      ++r.cursorRow;
    } else {
      ++r.topLine;
      r.topLinePos = s_.pool.nextLineStart(b, r.topLinePos);
      redraw = true;
    }
    redraw = MakeCursorVisible(s_, r, window) || redraw;
  }
  if (redraw) Redraw(s_);
}

void Editor::TextEnd() {
  EditBuffer& r = s_.Active();
  const int b = s_.ActiveBuffer();
  const EditWindow window = ActiveRect(s_);
  r.cursorLinePos = r.lineCount == 1 ? 0 : s_.pool.lineStartOf(b, r.lineCount);
  r.topLine = static_cast<std::uint16_t>(std::max(r.lineCount - window.height() + 1, 1));
  r.topLinePos = s_.pool.lineStartOf(b, r.topLine);
  r.cursorRow = static_cast<std::uint16_t>(r.lineCount - r.topLine + 1);
  const std::span<const std::uint8_t> text = s_.pool.text(b);
  std::uint32_t column = 0;
  for (std::uint32_t i = r.cursorLinePos; i < text.size() && text[i] != kEndMarker && column < 0xFFFF; ++i)
    column = NextColumn(column, text[i]);
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xFFFF));
  MakeCursorVisible(s_, r, window);
  Redraw(s_);
}

void Editor::PageUp() {
  EditBuffer& r = s_.Active();
  const int b = s_.ActiveBuffer();
  const EditWindow window = ActiveRect(s_);
  if (r.topLine == 1) return;
  const int n = std::min<int>(r.topLine - 1, window.height());
  for (int i = 0; i < n; ++i) r.cursorLinePos = s_.pool.previousLineStart(b, r.cursorLinePos);
  r.topLine = static_cast<std::uint16_t>(r.topLine - n);
  if (r.topLine == 1) {
    r.topLinePos = 0;
  } else {
    for (int i = 0; i < n; ++i) r.topLinePos = s_.pool.previousLineStart(b, r.topLinePos);
  }
  if (r.cursorRow == 1) r.cursorLinePos = r.topLinePos;
  MakeCursorVisible(s_, r, window);
  Redraw(s_);
}

void Editor::PageDown() {
  EditBuffer& r = s_.Active();
  const int b = s_.ActiveBuffer();
  const EditWindow window = ActiveRect(s_);
  const int rest = r.lineCount - r.topLine + 1;
  if (r.topLine == r.lineCount || rest <= window.height()) return;
  const int n = std::min(rest - window.height(), window.height());
  r.topLine = static_cast<std::uint16_t>(r.topLine + n);
  for (int i = 0; i < n; ++i) {
    r.topLinePos = s_.pool.nextLineStart(b, r.topLinePos);
    r.cursorLinePos = s_.pool.nextLineStart(b, r.cursorLinePos);
  }
  MakeCursorVisible(s_, r, window);
  Redraw(s_);
}

void Editor::Split() {
  EditBuffer& r = s_.Active();
  LineInsertedAt(s_.mark, s_.ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  ++r.lineCount;
  LineDown(true);
}

void Editor::Joined() {
  EditBuffer& r = s_.Active();
  const std::uint32_t line = r.topLine + r.cursorRow - 1u;
  if (s_.MarkIn(s_.ActiveBuffer())) {
    if (line < s_.mark.markFirst) {
      --s_.mark.markFirst;
      if (s_.mark.markLast) --s_.mark.markLast;
    } else if (line < s_.mark.markLast) {
      --s_.mark.markLast;
    }
  }
  --r.lineCount;
  Redraw(s_);
}

EditContinue Editor::RunCommand(std::span<const KeyCommand> table, int key) {
  for (const KeyCommand& command : table)
    if (command.key == key) return (this->*command.run)();
  return Refuse();
}

EditContinue Editor::AltLetter(int index) { return RunCommand(kAltCommands, 'A' + index); }

EditContinue Editor::FunctionKey(int index) { return RunCommand(kFunctionCommands, index); }

EditContinue Editor::Refuse() {
  s_.services.clock.RefusalBeep();
  return EditContinue::EditKeys;
}

EditContinue Editor::OpenWindow(int w) {
  s_.windows.activeWindow = w;
  s_.message.ShowEditMessage("");
  if (s_.windows.windowOpen[w]) return EditContinue::EditRefresh;
  s_.windows.windowOpen[w] = true;
  return EditContinue::EditFullRedraw;
}

EditContinue Editor::F4() {
  if (s_.windows.windowOpen[3]) return OpenWindow(4);
  s_.message.ShowEditMessage("Window 3 Must Be Open First");
  return Refuse();
}

EditContinue Editor::CloseWindow() {
  const int b = s_.ActiveBuffer();
  EditBuffer& r = s_.pool.buffer(b);
  if (r.modified && !s_.message.AskYesNo("Buffer Not Saved - Proceed?", true)) {
    s_.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  s_.message.ShowEditMessage("");
  if (s_.MarkIn(b)) s_.mark = {};
  // Window 1, and window 3 while window 4 is open, stay open showing the emptied buffer.
  const int w = s_.windows.activeWindow;
  if (w != 1 && !(w == 3 && s_.windows.windowOpen[4])) s_.windows.windowOpen[w] = false;
  s_.pool.fileName(b)[0] = 0;
  s_.onDisk[b].reset();
  r.size = 0;
  r.lineCount = 1;
  r.scrollColumn = 0;
  r.modified = 0;
  while (!s_.windows.windowOpen[s_.windows.activeWindow]) --s_.windows.activeWindow;
  RedrawAllWindows(s_);
  return EditContinue::EditRefresh;
}

EditContinue Editor::OneWindow() {
  s_.windows.OneWindow();
  s_.message.ShowEditMessage("");
  return EditContinue::EditFullRedraw;
}

EditContinue Editor::ChangeBuffer() {
  screen::Console& console = s_.services.console;
  WholeScreen(s_);
  s_.message.ShowEditMessage("");
  console.SetCursor(25, kMessageColumn);
  console.WriteString("Buffer: ");
  std::uint8_t field[5] = {' ', ' ', ' ', ' ', ' '};
  s_.services.prompt.SetOptions({.width = 5, .digits = true});
  s_.services.prompt.PromptInput(field);
  // The whole number counts: 65537 is no buffer, not buffer 1.
  std::int32_t number = 0;
  screen::TextToNumber(field, 5, screen::NumberType::I, &number);
  if (s_.services.prompt.PromptEndedByEscape() || number == 0) {
    s_.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  if (number < 0 || number > kBufferCount) {
    s_.message.ShowEditMessage("Invalid Buffer Number");
    s_.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  s_.windows.ShowBufferInWindow(s_.windows.activeWindow, number);
  RedrawAllWindows(s_);
  s_.message.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Editor::Alternate() {
  screen::Console& console = s_.services.console;
  const EditBuffer& r = s_.Active();
  const std::span<const std::uint8_t> text = s_.pool.text(s_.ActiveBuffer());
  const std::uint32_t at = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, text.size() - 1);
  const std::uint8_t under = text[at];
  const auto [row, column] = console.GetCursor();
  console.WriteReversed({reinterpret_cast<const char*>(&under), 1});
  s_.message.ShowEditMessage("");
  WholeScreen(s_);
  console.SetCursor(25, kMessageColumn);
  console.WriteString("ALTERNATE: ");
  std::uint8_t letter = ' ';
  s_.services.prompt.SetOptions({.width = 1, .upper = true});
  s_.services.prompt.SetPromptAutoReturn();
  s_.services.prompt.PromptInput(&letter);
  s_.message.ShowEditMessage("");
  EnterActiveWindow(s_);
  console.SetCursor(row, column);
  console.SetForeground(s_.settings.editForegroundColor);
  console.WriteChar(under);
  console.SetForeground(s_.settings.editStatusLineColor);
  if (s_.services.prompt.PromptEndedByEscape()) return EditContinue::EditKeys;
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
  WholeScreen(s_);
  if (!AnyModified() || s_.message.AskYesNo("Changes Not Saved - Exit?", true)) return EditContinue::EditorExit;
  s_.message.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Editor::Discard() {
  WholeScreen(s_);
  if (AnyModified() && !s_.message.AskYesNo("Changes Not Saved - Exit?", true)) {
    s_.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  s_.leftDiscarding = true;
  s_.mark = {};
  s_.windows.OneWindow();
  s_.windows.windowBuffer = {0, 1, 2, 3, 4};
  for (int b = 1; b <= kBufferCount; ++b) {
    s_.pool.fileName(b)[0] = 0;
    s_.onDisk[b].reset();
    s_.pool.buffer(b).size = 0;
  }
  for (int b = 1; b <= kBufferCount; ++b) {
    s_.pool.activateBuffer(b);
    s_.pool.resetBufferView(b);
  }
  return EditContinue::EditorExit;
}

EditContinue Editor::MarkBlock() { return editor::MarkBlock(s_); }
EditContinue Editor::CopyBlock() { return editor::CopyBlock(s_); }
EditContinue Editor::MoveBlock() { return editor::MoveBlock(s_); }
EditContinue Editor::DeleteBlock() { return editor::DeleteBlock(s_); }
EditContinue Editor::GotoLine() { return editor::GotoLine(s_); }
EditContinue Editor::InsertLine() { return editor::InsertLine(s_); }
EditContinue Editor::DeleteCursorLine() { return editor::DeleteCursorLine(s_); }
EditContinue Editor::UndoDeletedLine() { return editor::UndoDeletedLine(s_); }
EditContinue Editor::Search() { return editor::Search(s_); }
EditContinue Editor::RepeatSearch() { return editor::RepeatSearch(s_); }
EditContinue Editor::Replace() { return editor::Replace(s_); }
EditContinue Editor::StatusPage() { return editor::StatusPage(s_); }
EditContinue Editor::Help() { return editor::Help(s_); }
EditContinue Editor::Print() { return editor::Print(s_); }
EditContinue Editor::AsciiConvert() { return editor::AsciiConvert(s_); }
EditContinue Editor::EditNewFile() { return editor::EditNewFile(s_); }
EditContinue Editor::ChangeFileName() { return editor::ChangeFileName(s_); }
EditContinue Editor::WriteActive() { return editor::WriteActive(s_); }

}  // namespace editor
