// The editor's entry, its loop (the line engine's exits and the command keys) and its exits.
#include "editor/window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/blocks.h"
#include "editor/delstack.h"
#include "editor/fileio.h"
#include "editor/search.h"
#include "editor/status.h"
#include "editor/window_commands.h"
#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {

// These limits leave a window at least one cell. A vertical split at 3 gives window 1 column 2
// alone, and one at 78 gives window 2 column 79 alone; a horizontal split at 22 leaves window 3
// row 23.
constexpr int kMinSplit = 3, kMaxVerticalSplit = 78, kMaxHorizontalSplit = 22;

bool EndRequested(const EditSession& s) { return s.services.computer.machine.EndRequested() != 0; }

// A UTF-8 text takes a typed character only as the byte that its file gives back as that same
// character: one the code page lacks, a look-alike of one it has, or the shape it shows for a
// control code is refused with the error tone.
bool TakesTyped(EditSession& s, std::uint8_t ch) {
  const char32_t typed = s.services.computer.machine.TypedCharacter();
  if (typed == 0 || (ch != 0 && TextByteOf(typed) == ch)) return true;
  s.message.ErrorTone();
  return false;
}

bool AnyModified(const EditSession& s) {
  for (int b = 1; b <= kBufferCount; ++b)
    if (s.pool.buffer(b).modified) return true;
  return false;
}

void LineUp(EditSession& s) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  if (r.cursorRow > 1) {
    --r.cursorRow;
    r.cursorLinePos = r.cursorRow == 1 ? r.topLinePos : s.pool.previousLineStart(b, r.cursorLinePos);
    if (MakeCursorVisible(s, r, ActiveRect(s))) Redraw(s);
  } else if (r.topLine > 1) {
    --r.topLine;
    r.topLinePos = r.topLine == 1 ? 0 : s.pool.previousLineStart(b, r.topLinePos);
    r.cursorLinePos = r.topLinePos;
    MakeCursorVisible(s, r, ActiveRect(s));
    Redraw(s);
  }
}

void LineDown(EditSession& s, bool redraw) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  const EditWindow window = ActiveRect(s);
  if (r.topLine + r.cursorRow - 1u < r.lineCount) {
    r.cursorLinePos = s.pool.nextLineStart(b, r.cursorLinePos);
    if (r.cursorRow < window.height()) {
      ++r.cursorRow;
    } else {
      ++r.topLine;
      r.topLinePos = s.pool.nextLineStart(b, r.topLinePos);
      redraw = true;
    }
    redraw = MakeCursorVisible(s, r, window) || redraw;
  }
  if (redraw) Redraw(s);
}

void TextEnd(EditSession& s) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  const EditWindow window = ActiveRect(s);
  r.cursorLinePos = r.lineCount == 1 ? 0 : s.pool.lineStartOf(b, r.lineCount);
  r.topLine = static_cast<std::uint16_t>(std::max(r.lineCount - window.height() + 1, 1));
  r.topLinePos = s.pool.lineStartOf(b, r.topLine);
  r.cursorRow = static_cast<std::uint16_t>(r.lineCount - r.topLine + 1);
  const std::span<const std::uint8_t> text = s.pool.text(b);
  std::uint32_t column = 0;
  for (std::uint32_t i = r.cursorLinePos; i < text.size() && text[i] != kEndMarker && column < 0xFFFF; ++i)
    column = NextColumn(column, text[i]);
  r.cursorColumn = static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xFFFF));
  MakeCursorVisible(s, r, window);
  Redraw(s);
}

EditContinue PageUp(EditSession& s) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  const EditWindow window = ActiveRect(s);
  if (r.topLine == 1) return EditContinue::EditKeys;
  const int n = std::min<int>(r.topLine - 1, window.height());
  for (int i = 0; i < n; ++i) r.cursorLinePos = s.pool.previousLineStart(b, r.cursorLinePos);
  r.topLine = static_cast<std::uint16_t>(r.topLine - n);
  if (r.topLine == 1) {
    r.topLinePos = 0;
  } else {
    for (int i = 0; i < n; ++i) r.topLinePos = s.pool.previousLineStart(b, r.topLinePos);
  }
  if (r.cursorRow == 1) r.cursorLinePos = r.topLinePos;
  MakeCursorVisible(s, r, window);
  Redraw(s);
  return EditContinue::EditKeys;
}

EditContinue PageDown(EditSession& s) {
  EditBuffer& r = s.Active();
  const int b = s.ActiveBuffer();
  const EditWindow window = ActiveRect(s);
  const int rest = r.lineCount - r.topLine + 1;
  if (r.topLine == r.lineCount || rest <= window.height()) return EditContinue::EditKeys;
  const int n = std::min(rest - window.height(), window.height());
  r.topLine = static_cast<std::uint16_t>(r.topLine + n);
  for (int i = 0; i < n; ++i) {
    r.topLinePos = s.pool.nextLineStart(b, r.topLinePos);
    r.cursorLinePos = s.pool.nextLineStart(b, r.cursorLinePos);
  }
  MakeCursorVisible(s, r, window);
  Redraw(s);
  return EditContinue::EditKeys;
}

void Split(EditSession& s) {
  EditBuffer& r = s.Active();
  LineInsertedAt(s.mark, s.ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  ++r.lineCount;
  LineDown(s, true);
}

void Joined(EditSession& s) {
  EditBuffer& r = s.Active();
  const std::uint32_t line = r.topLine + r.cursorRow - 1u;
  if (s.MarkIn(s.ActiveBuffer())) {
    if (line < s.mark.markFirst) {
      --s.mark.markFirst;
      if (s.mark.markLast) --s.mark.markLast;
    } else if (line < s.mark.markLast) {
      --s.mark.markLast;
    }
  }
  --r.lineCount;
  Redraw(s);
}

EditContinue Leave(EditSession& s) {
  WholeScreen(s);
  if (!AnyModified(s) || s.message.AskYesNo("Changes Not Saved - Exit?", true)) return EditContinue::EditorExit;
  s.message.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Discard(EditSession& s) {
  WholeScreen(s);
  if (AnyModified(s) && !s.message.AskYesNo("Changes Not Saved - Exit?", true)) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  s.leftDiscarding = true;
  s.mark = {};
  s.windows.OnlyWindowOne();
  s.windows.windowBuffer = {0, 1, 2, 3, 4};
  for (int b = 1; b <= kBufferCount; ++b) {
    s.pool.fileName(b)[0] = 0;
    s.onDisk[b].reset();
    s.forms[b] = s.NewForm();
    s.pool.buffer(b).size = 0;
  }
  for (int b = 1; b <= kBufferCount; ++b) {
    s.pool.activateBuffer(b);
    s.pool.resetBufferView(b);
  }
  return EditContinue::EditorExit;
}

using Command = EditContinue (*)(EditSession&);

// A command key (an Alt letter, a function key's number) and what it does.
struct KeyCommand {
  int key;
  Command run;
};

EditContinue RunCommand(EditSession& s, std::span<const KeyCommand> table, int key) {
  for (const KeyCommand& command : table)
    if (command.key == key) return command.run(s);
  s.services.clock.RefusalBeep();
  return EditContinue::EditKeys;
}

// Alt letters; the others are refused.
constexpr KeyCommand kAltCommands[] = {
    {'A', AsciiConvert},    {'B', ChangeBuffer}, {'C', CopyBlock}, {'D', DeleteCursorLine}, {'E', EditNewFile},
    {'F', ChangeFileName},  {'G', GotoLine},     {'H', Help},      {'I', InsertLine},       {'K', StatusPage},
    {'M', MoveBlock},       {'O', OneWindow},    {'P', Print},     {'R', Replace},          {'S', Search},
    {'U', UndoDeletedLine}, {'W', WriteActive},  {'X', Discard},
};

EditContinue AltLetter(EditSession& s, int index) { return RunCommand(s, kAltCommands, 'A' + index); }

EditContinue Alternate(EditSession& s) {
  screen::Console& console = s.services.console;
  const EditBuffer& r = s.Active();
  const std::span<const std::uint8_t> text = s.pool.text(s.ActiveBuffer());
  const std::uint32_t at = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, text.size() - 1);
  const std::uint8_t under = text[at];
  const auto [row, column] = console.GetCursor();
  console.WriteReversed({reinterpret_cast<const char*>(&under), 1});
  s.message.ShowEditMessage("");
  WholeScreen(s);
  console.SetCursor(25, kMessageColumn);
  console.WriteString("ALTERNATE: ");
  std::uint8_t letter = ' ';
  s.services.prompt.SetOptions({.width = 1, .upper = true});
  s.services.prompt.SetPromptAutoReturn();
  s.services.prompt.PromptInput(&letter);
  s.message.ShowEditMessage("");
  EnterActiveWindow(s);
  console.SetCursor(row, column);
  console.SetForeground(s.settings.editForegroundColor);
  console.WriteChar(under);
  console.SetForeground(s.settings.editStatusLineColor);
  if (s.services.prompt.PromptEndedByEscape()) return EditContinue::EditKeys;
  return AltLetter(s, letter - 0x41);
}

// Function keys F0-F12.
constexpr KeyCommand kFunctionCommands[] = {
    {0, Alternate},
    {1, [](EditSession& s) { return OpenWindow(s, 1); }},
    {2, [](EditSession& s) { return OpenWindow(s, 2); }},
    {3, [](EditSession& s) { return OpenWindow(s, 3); }},
    {4, [](EditSession& s) { return OpenWindow(s, 4); }},
    {5, CloseWindow},
    {6, GotoLine},
    {7, Help},
    {8, MarkBlock},
    {9, DeleteBlock},
    {10, RepeatSearch},
    {11, PageUp},
    {12, PageDown},
};

EditContinue FunctionKey(EditSession& s, int index) { return RunCommand(s, kFunctionCommands, index); }

EditContinue OnLineExit(EditSession& s, LineExit exit) {
  EditBuffer& r = s.Active();
  switch (exit) {
    case LineExit::Split: Split(s); break;
    case LineExit::LineUp: LineUp(s); break;
    case LineExit::LineDown: LineDown(s, false); break;
    case LineExit::Joined: Joined(s); break;
    case LineExit::ScrollLeft:
    case LineExit::BackspaceScrolled:
      if (r.scrollColumn >= 8) r.scrollColumn -= 8;
      SetShownIndex(s, r);
      Redraw(s);
      break;
    case LineExit::ScrollRight:
      r.scrollColumn += 8;
      SetShownIndex(s, r);
      Redraw(s);
      break;
    case LineExit::LineStartScrolled:
      r.scrollColumn = 0;
      SetShownIndex(s, r);
      Redraw(s);
      break;
    case LineExit::LineEndBeyond:
      MakeCursorVisible(s, r, ActiveRect(s));
      Redraw(s);
      break;
    case LineExit::TextTop:
      r.topLinePos = r.cursorLinePos = 0;
      r.topLine = r.cursorRow = 1;
      r.cursorColumn = 0;
      MakeCursorVisible(s, r, ActiveRect(s));
      Redraw(s);
      break;
    case LineExit::TextEnd: TextEnd(s); break;
    case LineExit::PageUp: return PageUp(s);
    case LineExit::PageDown: return PageDown(s);
    case LineExit::AltKey: return AltLetter(s, s.services.keyboard.LastKeyIndex());
    case LineExit::FunctionKey: return FunctionKey(s, s.services.keyboard.LastKeyIndex());
    case LineExit::EscapeKey: return Leave(s);
  }
  return EditContinue::EditKeys;
}

}  // namespace

Editor::Editor(services::Services& services) : s_(services) {
  // A drive letter that a buffer's file name gives (one of a deep folder's too) stays with
  // its folder, so that the text is saved where it was read from.
  services.computer.files.KeepDrivesOf([this] {
    std::vector<std::string> names;
    for (int b = 1; b <= kBufferCount; ++b)
      if (s_.pool.fileName(b)[0] != 0) names.emplace_back(s_.pool.fileName(b).data());
    return names;
  });
}

Editor::~Editor() { s_.services.computer.files.KeepDrivesOf(nullptr); }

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
    s_.windows.OnlyWindowOne();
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
  if (EndRequested(s_)) return EditContinue::EditorExit;
  screen::Console& console = s_.services.console;
  console.SetForeground(s_.settings.editForegroundColor);
  EditBuffer& r = s_.Active();
  if (s_.MarkIn(s_.ActiveBuffer())) LineHighlight(s_, s_.ActiveBuffer(), r.topLine + r.cursorRow - 1u);
  platform::Machine& machine = s_.services.computer.machine;
  const bool utf8 = s_.forms[s_.ActiveBuffer()].characters == Characters::Utf8;
  machine.TakeUnshownCharacters(utf8);
  const LineExit exit = utf8 ? s_.engine.editLine(r, [this](std::uint8_t ch) { return TakesTyped(s_, ch); })
                             : s_.engine.editLine(r);
  machine.TakeUnshownCharacters(false);
  HighlightOff(s_);
  console.SetForeground(s_.settings.editStatusLineColor);
  if (EndRequested(s_)) return EditContinue::EditorExit;
  return OnLineExit(s_, exit);
}

void Editor::SaveUnsavedTexts() { editor::SaveUnsavedTexts(s_); }

std::vector<UnsavedText> Editor::UnsavedTexts() const { return editor::UnsavedTexts(s_); }

int Editor::EditorExit() {
  s_.services.clock.ClockHide();
  WholeScreen(s_);
  return s_.pool.closePool();
}

}  // namespace editor
