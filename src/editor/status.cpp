// The editor's status and configuration page, its help screen and printing.
#include "editor/status.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/block_plan.h"
#include "editor/blocks.h"
#include "editor/windows.h"
#include "screen/box.h"
#include "screen/format.h"

namespace editor {
namespace {
using namespace screen::box;
using services::EditorSettings;

// Print compares this with the plain byte from PollKey. Keys from GetCommandKey are tested with
// IsKey instead, since a command key arrives there as a code with ch 0.
constexpr std::uint8_t kEscapeByte = 0x1B;
// Sent after the last line of a text, which has no CR LF of its own in the buffer.
constexpr std::uint8_t kLineEnd[2] = {kCr, kLf};

// One numeric setting, reached by member pointer so that a single table serves both drawing and
// editing. Both limits are inclusive.
struct NumberField {
  std::uint16_t EditorSettings::*value;
  std::int16_t low, high;
};

// Label i stands on row kFieldRow + i. Label 0 is the Y/N flag and label i from 1 on belongs to
// kNumbers[i - 1]. Each label is 17 characters wide; another width would push the right border out
// of column 78.
constexpr const char* kLabels[8] = {"ENHANCED   VIDEO:", "FOREGROUND COLOR:", "BACKGROUND COLOR:", "GRAPHICS   COLOR:",
                                    "STATUSLINE COLOR:", "HI-LITE    COLOR:", "VERTICAL   SPLIT:", "HORIZONTAL SPLIT:"};
// Rows 7 to 13, after ENHANCED VIDEO on row 6.
constexpr NumberField kNumbers[7] = {
    {&EditorSettings::editForegroundColor, 0, 15}, {&EditorSettings::editBackgroundColor, 0, 7},
    {&EditorSettings::editGraphicsColor, 0, 15},   {&EditorSettings::editStatusLineColor, 0, 15},
    {&EditorSettings::editHiliteColor, 0, 15},     {&EditorSettings::verticalSplit, 3, 78},
    {&EditorSettings::horizontalSplit, 3, 22},
};
// Indices into kNumbers, not rows or label numbers: EditFields compares them with field - 1. They
// must follow any reordering of that table.
constexpr int kForeground = 0, kBackground = 1, kGraphics = 2, kStatusLine = 3;
// The flag takes one column and a number two, from 75 to 76, so both end in column 76.
constexpr int kFieldRow = 6, kFlagColumn = 76, kNumberColumn = 75;

// Help lays these out in a fixed line of 80: the left text has room for 44 characters before the
// divider, the right one for 31 before the border. The 20 pairs fill rows 3 to 22, and the loop
// there counts to 20 itself.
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

// A command key has ch 0 and is told by its code. Without the test of ch, a typed character that
// came with the same code would pass for the command.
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

// The number writer reads its value through a pointer, so the argument is first copied into a
// signed 32-bit local, whatever the width of the field it came from.
void Number(screen::Console& console, int row, int column, std::uint32_t value, int width) {
  const std::int32_t number = static_cast<std::int32_t>(value);
  console.SetCursor(row, column);
  screen::WriteNumberRight(console, &number, screen::NumberType::I, width, false);
}

void SetPageColours(EditSession& s) {
  screen::Console& console = s.services.console;
  const EditorSettings& settings = s.settings;
  console.SetForeground(settings.editForegroundColor);
  console.SetBackground(settings.editBackgroundColor);
  console.SetGraphicsColor(settings.editGraphicsColor);
}

void DrawPage(EditSession& s) {
  screen::Console& console = s.services.console;
  BufferPool& pool = s.pool;
  const EditorSettings& settings = s.settings;
  WholeScreen(s);
  console.CursorHide();
  console.SetForeground(settings.editForegroundColor);
  // Every capacity becomes the size of its text, so that the bar shows what the texts take.
  pool.packBuffers();

  Put(console, 4, 20, "WINDOW BUFFERS");
  Put(console, 4, 60, "CONFIGURATION");
  PutBoxRow(console, 5, 3, kTopLeft, kDouble, 46, kTopRight);
  Put(console, 6, 3, "\xBA W-B  FILENAME        LINES   SIZE  MOD  MARK \xBA");
  PutBoxRow(console, 7, 3, kSingleTeeRight, kSingle, 46, kSingleTeeLeft);
  for (int w = 1; w <= 4; ++w) {
    const int row = 7 + w, b = s.windows.windowBuffer[w];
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
    if (s.MarkIn(b) && s.mark.markLast != 0) Put(console, row, 47, "Y");
    Put(console, row, 50, "\xBA");
  }
  PutBoxRow(console, 12, 3, kBottomLeft, kDouble, 46, kBottomRight);

  PutBoxRow(console, 5, 54, kTopLeft, kDouble, 23, kTopRight);
  for (int i = 0; i < 8; ++i) {
    Put(console, kFieldRow + i, 54, (std::string("\xBA ") + kLabels[i] + "     \xBA").c_str());
    if (i == 0) {
      Put(console, kFieldRow, kFlagColumn, settings.enhancedVideo ? "Y" : "N");
    } else {
      Number(console, kFieldRow + i, kNumberColumn, settings.*kNumbers[i - 1].value, 2);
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
  // How the active text's file holds it.
  const TextForm form = s.forms[s.ActiveBuffer()];
  Put(console, 21, 15,
      (std::string("Text Form: ") + (form.lineEnds == LineEnds::Lf ? "Linux (LF), " : "DOS (CR LF), ") +
       (form.characters == Characters::Utf8 ? "UTF-8" : "CP437 Bytes"))
          .c_str());
}

void DrawFooter(EditSession& s) {
  screen::Console& console = s.services.console;
  console.SetForeground(s.settings.editStatusLineColor);
  console.SetCursor(24, 3);
  console.WriteRepeated(kSingle, 76);
  console.SetCursor(25, 3);
  console.EraseToEndOfLine();
  console.WriteString("E-Edit, X-Exit");
  if (s.settingsEdited && s.services.config.configPathKnown) console.WriteString(", S-Save");
  console.WriteString(": ");
}

// Y or N; false when the pass ends here (Escape).
bool EditEnhancedVideo(EditSession& s) {
  prompt::Prompt& prompt = s.services.prompt;
  std::uint8_t& flag = s.settings.enhancedVideo;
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
    s.services.clock.RefusalBeep();
  }
  s.services.console.SetShowControls(flag != 0);
  return !prompt.PromptEndedByEscape();
}

void EditFields(EditSession& s) {
  screen::Console& console = s.services.console;
  prompt::Prompt& prompt = s.services.prompt;
  EditorSettings& settings = s.settings;
  console.SetForeground(settings.editForegroundColor);
  prompt.SetPromptCloser(']');
  for (int field = 0; field < 8;) {
    if (field == 0) {
      if (!EditEnhancedVideo(s)) break;
      field = 1;
      continue;
    }
    const NumberField& number = kNumbers[field - 1];
    const int row = kFieldRow + field;
    std::uint16_t& value = settings.*number.value;
    // A value out of range is refused; the field keeps its valid value.
    std::int16_t typed;
    for (;;) {
      prompt.OpenBracket(row, kNumberColumn);
      typed = static_cast<std::int16_t>(value);
      prompt.SetOptions({.width = 2, .closer = ']', .digits = true, .upAllowed = true, .type = 'K'});
      prompt.PromptInput(&typed);
      prompt.CloseBracket();
      if (typed >= number.low && typed <= number.high) break;
      s.services.clock.RefusalBeep();
    }
    const bool changedValue = value != static_cast<std::uint16_t>(typed);
    value = static_cast<std::uint16_t>(typed);
    const int which = field - 1;
    if (which == kStatusLine) {
      console.SetHiliteColor(value);
    } else if (changedValue && (which == kForeground || which == kBackground || which == kGraphics)) {
      SetPageColours(s);
      if (which == kBackground) console.ClearScreen();
      DrawPage(s);
    }
    if (prompt.PromptEndedByEscape()) break;
    field += prompt.PromptEndedByUp() ? -1 : 1;
  }
  prompt.SetPromptCloser(' ');
}

}  // namespace

EditContinue StatusPage(EditSession& s) {
  screen::Console& console = s.services.console;
  s.services.clock.ClockHide();
  console.ClearScreen();
  DrawPage(s);
  for (;;) {
    DrawFooter(s);
    for (;;) {
      console.CursorNormal();
      const screen::Key key = s.services.keyboard.GetCommandKey();
      console.CursorHide();
      if (IsKey(key, screen::CommandKey::Escape) || key.ch == 'X' || key.ch == ' ') {
        RedrawAllWindows(s);
        s.services.clock.ClockShowEditor();
        s.message.ShowEditMessage("");
        return EditContinue::EditRefresh;
      }
      if (key.ch == 'E') {
        for (int row : {24, 25}) {
          console.SetCursor(row, 1);
          console.EraseToEndOfLine();
        }
        EditFields(s);
        s.settingsEdited = true;
        break;
      }
      if (key.ch == 'S' && s.settingsEdited && s.services.config.configPathKnown) {
        services::ConfigFile& config = s.services.config;
        s.settings.ToBytes(config.ConfigImage.data() + services::Settings::kSize);
        config.writeConfigFile();
        s.settingsEdited = false;
        break;
      }
      s.services.clock.RefusalBeep();
      if (key.ch == 'S') break;
    }
  }
}

EditContinue Help(EditSession& s) {
  screen::Console& console = s.services.console;
  WholeScreen(s);
  s.services.clock.ClockHide();
  console.ClearScreen();
  console.SetForeground(s.settings.editForegroundColor);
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
  s.services.keyboard.GetCommandKey();
  console.SetCursor(25, 1);
  console.EraseToEndOfLine();
  RedrawAllWindows(s);
  s.services.clock.ClockShowEditor();
  s.message.ShowEditMessage("");
  return EditContinue::EditRefresh;
}

EditContinue Print(EditSession& s) {
  screen::Console& console = s.services.console;
  s.message.ShowEditMessage("");
  WholeScreen(s);
  Put(console, 25, 2, "Ready Printer, Press Return");
  for (;;) {
    console.CursorNormal();
    const screen::Key key = s.services.keyboard.GetCommandKey();
    console.CursorHide();
    if (IsKey(key, screen::CommandKey::Escape)) {
      s.message.ShowEditMessage("");
      return EditContinue::EditRefresh;
    }
    if (IsKey(key, screen::CommandKey::Return)) break;
    s.services.clock.RefusalBeep();
  }
  // Without a complete block the whole active text is printed, as a block for the time.
  BlockMark& mark = s.mark;
  const bool wholeText = mark.markLast == 0;
  if (wholeText) mark = {static_cast<std::uint16_t>(s.ActiveBuffer()), 1, s.Active().lineCount};
  s.message.ShowEditMessage("Printing");
  std::uint16_t counter = 0;
  const int b = mark.markBuffer;
  const std::span<const std::uint8_t> text = s.pool.text(b);
  std::uint32_t pos = s.pool.lineStartOf(b, mark.markFirst);
  bool delivered = true;
  // The printer gets the lines as the block's file holds them.
  FileEncoder encoder(s.forms[b]);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t n = mark.markFirst; n <= mark.markLast; ++n) {
    ShowProgress(s, counter);
    const LineSpan line = LineAt(text, pos);
    if (s.services.keyboard.PollKey() == kEscapeByte) break;
    // The last line goes without its end marker, with a line end.
    const std::uint32_t length = line.last ? std::max(line.length, 1u) - 1 : line.length;
    bytes.resize((length + 2) * FileEncoder::kMaxGrowth + 1);
    std::size_t count = encoder.Put(text.subspan(pos, length), bytes.data());
    if (line.last) count += encoder.Put(kLineEnd, bytes.data() + count);
    delivered = screen::PrinterWrite(console, bytes.data(), static_cast<int>(count));
    if (!delivered || line.last) break;
    pos += line.length;
  }
  if (delivered) {
    s.message.ShowEditMessage("");
  } else {
    // The printer took nothing for a while: the print stops and says so.
    s.message.ShowEditMessage("Printer Not Ready");
    s.message.ErrorTone();
  }
  if (wholeText) mark = {};
  return EditContinue::EditRefresh;
}

}  // namespace editor
