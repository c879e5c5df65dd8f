// The editor's status and configuration page, its help screen and printing.
#include "editor/status.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/blocks.h"
#include "editor/window.h"
#include "screen/box.h"
#include "screen/format.h"

namespace editor {
namespace {
using namespace screen::box;
using services::EditorSettings;

constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr std::uint8_t kLineEnd[2] = {kCr, kLf};

struct NumberField {
  std::uint16_t EditorSettings::*value;
  std::int16_t low, high;
};

constexpr const char* kLabels[8] = {"ENHANCED   VIDEO:", "FOREGROUND COLOR:", "BACKGROUND COLOR:", "GRAPHICS   COLOR:",
                                    "STATUSLINE COLOR:", "HI-LITE    COLOR:", "VERTICAL   SPLIT:", "HORIZONTAL SPLIT:"};
// Rows 7 to 13, after ENHANCED VIDEO on row 6.
constexpr NumberField kNumbers[7] = {
    {&EditorSettings::editForegroundColor, 0, 15}, {&EditorSettings::editBackgroundColor, 0, 7},
    {&EditorSettings::editGraphicsColor, 0, 15},   {&EditorSettings::editStatusLineColor, 0, 15},
    {&EditorSettings::editHiliteColor, 0, 15},     {&EditorSettings::verticalSplit, 3, 78},
    {&EditorSettings::horizontalSplit, 3, 22},
};
constexpr int kForeground = 0, kBackground = 1, kGraphics = 2, kStatusLine = 3;
constexpr int kFieldRow = 6, kFlagColumn = 76, kNumberColumn = 75;

constexpr const char* kHelp[20][2] = {
    {"ALT-A  ASCII (Mask 8th Bit) Convert", "F0   Generate ALT Key  (Z-100)"},
    {"ALT-B  Buffer Change, Active Window", "F1   Window 1"},
    {"ALT-C  Copy Marked Block to Current Cursor", "F2   Window 2"},
    {"ALT-D  Delete Line at Current Cursor", "F3   Window 3"},
    {"ALT-E  Edit New File, Active Window", "F4   Window 4"},
    {"ALT-F  Filename Change, Active Window", "F5   Close Window and Buffer"},
    {"ALT-G  Goto Line Number or Marked Block", "F6   Goto Line or Mark (ALT-G)"},
    {"ALT-I  Insert Line at Current Cursor", "F7   Help              (ALT-H)"},
    {"ALT-K  Configuration and Status Page", "F8   Mark Block"},
    {"ALT-M  Move Marked Block to Current Cursor", "F9   Delete Marked Block"},
    {"ALT-O  One Window (1), Keep Open Buffers", "F10  Repeat Search"},
    {"ALT-P  Print Active Window or Marked Block", "F11  Page Up           (Z-100)"},
    {"ALT-R  Replace, Search and", "F12  Page Down         (Z-100)"},
    {"ALT-S  Search", ""},
    {"ALT-U  Undo Deleted Line from Delete Stack", ""},
    {"ALT-W  Write (save) File in Active Window", "ESC  Aborts Commands and Exits"},
    {"ALT-X  Exits, Discarding any Open Buffers", "     the Editor.  When used to"},
    {"CTRL-X      Deletes Remainder of Line", "     exit, open buffers remain"},
    {"CTRL-LEFT   Moves Cursor to Start of Line", "     resident, consuming what-"},
    {"CTRL-RIGHT  Moves Cursor to End of Line", "     ever memory required."},
};

bool IsKey(const screen::Key& key, screen::CommandKey command) {
  return key.ch == 0 && key.code == static_cast<std::uint8_t>(command);
}

void Put(screen::Console& console, int row, int column, const char* text) {
  console.SetCursor(row, column);
  console.WriteString(text);
}

// A box row: the left corner, `count` times the line, the right corner.
void PutBoxRow(screen::Console& console, int row, int column, std::uint8_t left, std::uint8_t line, int count,
               std::uint8_t right) {
  console.SetCursor(row, column);
  console.WriteText(screen::BoxRow(left, line, count, right));
}

void Number(screen::Console& console, int row, int column, std::uint32_t value, int width) {
  const std::int32_t number = static_cast<std::int32_t>(value);
  console.SetCursor(row, column);
  screen::WriteNumberRight(console, &number, screen::NumberType::I, width, false);
}

}  // namespace

void StatusCommands::SetPageColours() {
  screen::Console& console = e_.services_.console;
  const EditorSettings& s = e_.settings_;
  console.SetForeground(s.editForegroundColor);
  console.SetBackground(s.editBackgroundColor);
  console.SetGraphicsColor(s.editGraphicsColor);
}

void StatusCommands::DrawPage() {
  screen::Console& console = e_.services_.console;
  BufferPool& pool = e_.pool_;
  const EditorSettings& s = e_.settings_;
  e_.WholeScreen();
  console.CursorHide();
  console.SetForeground(s.editForegroundColor);
  // Every capacity becomes the size of its text, so that the bar shows what the texts take.
  pool.packBuffers();

  Put(console, 4, 20, "WINDOW BUFFERS");
  Put(console, 4, 60, "CONFIGURATION");
  PutBoxRow(console, 5, 3, kTopLeft, kDouble, 46, kTopRight);
  Put(console, 6, 3, "\xBA W-B  FILENAME        LINES   SIZE  MOD  MARK \xBA");
  PutBoxRow(console, 7, 3, kSingleTeeRight, kSingle, 46, kSingleTeeLeft);
  for (int w = 1; w <= 4; ++w) {
    const int row = 7 + w, b = e_.windowBuffer_[w];
    const EditBuffer& r = pool.buffer(b);
    Put(console, row, 3, "\xBA");
    const char slot[4] = {static_cast<char>('0' + w), '-', static_cast<char>('0' + b), 0};
    Put(console, row, 5, slot);
    const char* name = pool.fileName(b).data();
    if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
    console.SetCursor(row, 10);
    console.WriteText(name, std::min<std::size_t>(std::strlen(name), 16));
    Number(console, row, 26, r.lineCount, 5);
    Number(console, row, 32, r.size, 6);
    if (r.modified) Put(console, row, 41, "Y");
    if (e_.MarkIn(b) && e_.mark_.markLast != 0) Put(console, row, 47, "Y");
    Put(console, row, 50, "\xBA");
  }
  PutBoxRow(console, 12, 3, kBottomLeft, kDouble, 46, kBottomRight);

  PutBoxRow(console, 5, 54, kTopLeft, kDouble, 23, kTopRight);
  for (int i = 0; i < 8; ++i) {
    Put(console, kFieldRow + i, 54, (std::string("\xBA ") + kLabels[i] + "     \xBA").c_str());
    if (i == 0) {
      Put(console, kFieldRow, kFlagColumn, s.enhancedVideo ? "Y" : "N");
    } else {
      Number(console, kFieldRow + i, kNumberColumn, s.*kNumbers[i - 1].value, 2);
    }
  }
  PutBoxRow(console, 14, 54, kBottomLeft, kDouble, 23, kBottomRight);

  const TextPool& textPool = pool.textPool();
  Put(console, 16, 32, "CONSUMED MEMORY");
  PutBoxRow(console, 17, 15, kTopLeft, kDouble, 50, kTopRight);
  Put(console, 18, 15, "\xBA");
  Put(console, 18, 66, "\xBA");
  PutBoxRow(console, 19, 15, kBottomLeft, kDouble, 50, kBottomRight);
  Put(console, 20, 15, "0k");
  Put(console, 20, 40, "\xAB");
  Number(console, 20, 63, std::uint32_t{textPool.poolSize} * 16 / 1000, 3);
  console.WriteString("k");
  std::uint32_t taken = 0;
  for (int b = 1; b <= kBufferCount; ++b) taken += pool.buffer(b).capacity;
  if (taken != 0 && textPool.poolSize != 0) {
    console.SetCursor(18, 16);
    console.WriteRepeated(0xDB, static_cast<int>(std::min<std::uint32_t>(taken * 49 / textPool.poolSize + 1, 50)));
  }
}

void StatusCommands::DrawFooter() {
  screen::Console& console = e_.services_.console;
  console.SetForeground(e_.settings_.editStatusLineColor);
  console.SetCursor(24, 3);
  console.WriteRepeated(kSingle, 76);
  console.SetCursor(25, 3);
  console.EraseToEndOfLine();
  console.WriteString("E-Edit, X-Exit");
  if (changed_ && e_.services_.config.configPathKnown) console.WriteString(", S-Save");
  console.WriteString(": ");
}

EditContinue StatusCommands::StatusPage() {
  screen::Console& console = e_.services_.console;
  e_.services_.clock.ClockHide();
  console.ClearScreen();
  DrawPage();
  for (;;) {
    DrawFooter();
    for (;;) {
      console.CursorNormal();
      const screen::Key key = e_.services_.keyboard.GetCommandKey();
      console.CursorHide();
      if (IsKey(key, screen::CommandKey::Escape) || key.ch == 'X' || key.ch == ' ') {
        e_.RedrawAllWindows();
        e_.services_.clock.ClockShowEditor();
        e_.ShowEditMessage("");
        return EditContinue::EditRefresh;
      }
      if (key.ch == 'E') {
        for (int row : {24, 25}) {
          console.SetCursor(row, 1);
          console.EraseToEndOfLine();
        }
        EditFields();
        changed_ = true;
        break;
      }
      if (key.ch == 'S' && changed_ && e_.services_.config.configPathKnown) {
        services::ConfigFile& config = e_.services_.config;
        e_.settings_.ToBytes(config.ConfigImage.data() + services::Settings::kSize);
        config.writeConfigFile();
        changed_ = false;
        break;
      }
      e_.services_.clock.RefusalBeep();
      if (key.ch == 'S') break;
    }
  }
}

// Y or N; false when the pass ends here (Escape).
bool StatusCommands::EditEnhancedVideo() {
  prompt::Prompt& prompt = e_.services_.prompt;
  std::uint8_t& flag = e_.settings_.enhancedVideo;
  for (;;) {
    prompt.OpenBracket(kFieldRow, kFlagColumn);
    std::uint8_t answer = flag ? 'Y' : 'N';
    prompt.SetOptions({.width = 1, .closer = ']', .upper = true});
    prompt.PromptInput(&answer);
    prompt.CloseBracket();
    if (answer == 'Y' || answer == 'N') {
      flag = answer == 'Y';
      break;
    }
    e_.services_.clock.RefusalBeep();
  }
  e_.services_.console.SetShowControls(flag != 0);
  return !prompt.PromptEndedByEscape();
}

void StatusCommands::EditFields() {
  screen::Console& console = e_.services_.console;
  prompt::Prompt& prompt = e_.services_.prompt;
  EditorSettings& s = e_.settings_;
  console.SetForeground(s.editForegroundColor);
  prompt.SetPromptCloser(']');
  for (int field = 0; field < 8;) {
    if (field == 0) {
      if (!EditEnhancedVideo()) break;
      field = 1;
      continue;
    }
    const NumberField& number = kNumbers[field - 1];
    const int row = kFieldRow + field;
    std::uint16_t& value = s.*number.value;
    // A value out of range is refused; the field keeps its valid value.
    std::int16_t typed;
    for (;;) {
      prompt.OpenBracket(row, kNumberColumn);
      typed = static_cast<std::int16_t>(value);
      prompt.SetOptions({.width = 2, .closer = ']', .digits = true, .upAllowed = true, .type = 'K'});
      prompt.PromptInput(&typed);
      prompt.CloseBracket();
      if (typed >= number.low && typed <= number.high) break;
      e_.services_.clock.RefusalBeep();
    }
    const bool changedValue = value != static_cast<std::uint16_t>(typed);
    value = static_cast<std::uint16_t>(typed);
    const int which = field - 1;
    if (which == kStatusLine) {
      console.SetHiliteColor(value);
    } else if (changedValue && (which == kForeground || which == kBackground || which == kGraphics)) {
      SetPageColours();
      if (which == kBackground) console.ClearScreen();
      DrawPage();
    }
    if (prompt.PromptEndedByEscape()) break;
    field += prompt.PromptEndedByUp() ? -1 : 1;
  }
  prompt.SetPromptCloser(' ');
}

EditContinue StatusCommands::Help() {
  screen::Console& console = e_.services_.console;
  e_.WholeScreen();
  e_.services_.clock.ClockHide();
  console.ClearScreen();
  console.SetForeground(e_.settings_.editForegroundColor);
  Put(console, 1, 31, "EDITOR HELP SCREEN");
  auto divided = [&](int row, std::uint8_t left, std::uint8_t middle, std::uint8_t right) {
    PutBoxRow(console, row, 1, left, kDouble, 45, middle);
    console.WriteRepeated(kDouble, 32);
    console.WriteChar(right);
  };
  divided(2, kTopLeft, kThinTeeDown, kTopRight);
  for (int i = 0; i < 20; ++i) {
    std::string line(80, ' ');
    line[0] = '\xBA';
    line.replace(2, std::strlen(kHelp[i][0]), kHelp[i][0]);
    line[46] = '\xB3';
    line.replace(48, std::strlen(kHelp[i][1]), kHelp[i][1]);
    line[79] = '\xBA';
    console.SetCursor(3 + i, 1);
    console.WriteText(line.data(), line.size());
  }
  divided(23, kBottomLeft, kThinTeeUp, kBottomRight);
  Put(console, 25, 1, "Press Any Key to Continue");
  console.CursorNormal();
  e_.services_.keyboard.GetCommandKey();
  console.SetCursor(25, 1);
  console.EraseToEndOfLine();
  e_.RedrawAllWindows();
  e_.services_.clock.ClockShowEditor();
  e_.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue StatusCommands::Print() {
  screen::Console& console = e_.services_.console;
  e_.ShowEditMessage("");
  e_.WholeScreen();
  Put(console, 25, 2, "Ready Printer, Press Return");
  for (;;) {
    console.CursorNormal();
    const screen::Key key = e_.services_.keyboard.GetCommandKey();
    console.CursorHide();
    if (IsKey(key, screen::CommandKey::Escape)) {
      e_.ShowEditMessage("");
      return EditContinue::EditRefresh;
    }
    if (IsKey(key, screen::CommandKey::Return)) break;
    e_.services_.clock.RefusalBeep();
  }
  // Without a complete block the whole active text is printed, as a block for the time.
  BlockMark& mark = e_.mark_;
  const bool wholeText = mark.markLast == 0;
  if (wholeText) mark = {static_cast<std::uint16_t>(e_.ActiveBuffer()), 1, e_.Active().lineCount};
  e_.ShowEditMessage("Printing");
  std::uint16_t counter = 0;
  const int b = mark.markBuffer;
  const std::span<const std::uint8_t> text = e_.pool_.text(b);
  std::uint32_t pos = e_.pool_.lineStartOf(b, mark.markFirst);
  bool delivered = true;
  for (std::uint32_t n = mark.markFirst; n <= mark.markLast; ++n) {
    e_.blocks_.ShowProgress(counter);
    const LineSpan line = LineAt(text, pos);
    if (e_.services_.keyboard.PollKey() == kEscapeByte) break;
    // The last line goes without its end marker, with a line end.
    delivered = screen::PrinterWrite(console, text.data() + pos, static_cast<int>(line.last ? std::max(line.length, 1u) - 1 : line.length));
    if (delivered && line.last) delivered = screen::PrinterWrite(console, kLineEnd, 2);
    if (!delivered || line.last) break;
    pos += line.length;
  }
  if (delivered) {
    e_.ShowEditMessage("");
  } else {
    // The printer took nothing for a while: the print stops and says so.
    e_.ShowEditMessage("Printer Not Ready");
    e_.ErrorTone();
  }
  if (wholeText) mark = {};
  return EditContinue::EditRefresh;
}

}  // namespace editor
