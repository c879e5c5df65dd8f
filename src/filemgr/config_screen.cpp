#include "filemgr/config_screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "filemgr/macro_keys.h"
#include "screen/box.h"
#include "screen/format.h"

namespace filemgr {
namespace {

using screen::CommandKey;

using namespace screen::box;
using screen::BoxRow;
using screen::Char;
using screen::Repeat;

// Where things are on the screen.
constexpr int kTemplateRow = 6, kTemplateColumn = 2;
// These follow from the template: its second line, DIR SORT, lands on row 6 + 1 = 7, and its
// eighth, STATUS TEXT, on row 13. Moving the template means moving these too.
constexpr int kOptionRow = 7, kOptionColumn = 15;
constexpr int kColourRow = 13, kColourColumn = 17;
// F1 stands on row 8 + 1 = 9 and F10 on row 18. The macro box has 46 inner columns, 33 to 78; the
// expansion uses 34 to 77, which leaves one blank at either side.
constexpr int kKeyRowBase = 8, kKeyColumn = 28, kExpansionColumn = 34, kExpansionWidth = 44;
// Row 19 is also the bottom border of the macro box, so the edit box takes that border's place
// while it is open.
constexpr int kBoxColumn = 26, kBoxTop = 19, kEditRow = 22;
constexpr int kPrefixColumn = 34, kFnExtColumn = 52, kSuffixColumn = 63;
constexpr int kHintColumn = 29, kFnExtHintColumn = 44;
constexpr int kMenuRow = 25, kLineRow = 24;
// Fields 0 to 2 are the flags, 3 to 8 the colours, and 9 stands for all the macro keys together.
constexpr int kMacroKeys = 10, kMacroField = 9;  // the fields before the macro keys: 3 flags, 6 colours

constexpr const char* kHint = "Use SPACE BAR to Select";
constexpr std::uint8_t kSample[13] = "selected.ext";

// A setting's byte is the index into words. The words of one list are padded to equal length, so a
// shorter one covers the whole of a longer one when written over it.
struct Options {
  const char* const* words;
  int count;
};
constexpr const char* kSortWords[] = {"NONE  ", "EXEC  ", "FN+EXT", "EXT+FN"};
constexpr const char* kShowWords[] = {"ALL ", "EXEC"};
constexpr const char* kWaitWords[] = {"NO ", "YES"};
constexpr const char* kFnExtWords[] = {"NEITHER", "FN ONLY", "FN+EXT "};
constexpr Options kFlagOptions[3] = {{kSortWords, 4}, {kShowWords, 2}, {kWaitWords, 2}};
constexpr Options kFnExtOptions = {kFnExtWords, 3};

// A value read from PLIX.CFG may lie beyond the options: it shows as the last one.
const char* Word(const Options& options, std::uint8_t value) {
  return options.words[std::min<int>(value, options.count - 1)];
}
// Steps to the next option and from the last back to 0: with four options 3 gives 0. A stored
// value beyond the options also gives 0, so one key press brings it back into range.
std::uint8_t Advance(const Options& options, std::uint8_t value) {
  return value + 1 < options.count ? static_cast<std::uint8_t>(value + 1) : 0;
}

// The colour fields from the top, and the limit of each.
constexpr std::uint16_t services::Settings::*kColours[6] = {
    &services::Settings::statusTextColor, &services::Settings::directoryColor, &services::Settings::executableColor,
    &services::Settings::otherFileColor,  &services::Settings::graphicsColor,  &services::Settings::backgroundColor};
// Indexes into kColours, not field numbers of the whole pass; they must change if that table is
// reordered.
constexpr int kStatusText = 0, kGraphics = 4, kBackground = 5;

// The text must not be longer than the width, or the repeat count goes negative.
std::string Pad(const std::string& text, int width) { return text + Repeat(' ', width - static_cast<int>(text.size())); }

// The left boxes are 21 columns wide, the macro box 54, with 3 columns between them.
std::string LeftBorder(bool top) {
  return BoxRow(top ? kTopLeft : kBottomLeft, kDouble, 19, top ? kTopRight : kBottomRight);
}
std::string LeftLabel(const char* label) { return Char(kBar) + Pad(std::string(" ") + label, 19) + Char(kBar); }
std::string MacroBorder(bool top) {
  return Char(top ? kTopLeft : kBottomLeft) + Repeat(kDouble, 5) + Char(top ? kThinTeeDown : kThinTeeUp) + Repeat(kDouble, 46) +
         Char(top ? kTopRight : kBottomRight);
}
std::string MacroKeyRow(int key) {
  return Char(kBar) + Pad(" F" + std::to_string(key), 5) + Char(kThinBar) + Repeat(' ', 46) + Char(kBar);
}

// Each string is one screen line across both boxes, for rows 6 to 19. They are built on the first
// call and kept, with the value places left blank for drawConfigScreen to fill in.
const std::array<std::string, 14>& TemplateRows() {
  static const std::string kGap = Repeat(' ', 3);
  static const std::array<std::string, 14> kRows = {
      LeftBorder(true) + kGap + MacroBorder(true),
      LeftLabel("DIR SORT:") + kGap + Char(kBar) + " KEY " + Char(kThinBar) + Pad(" GENERATES", 46) + Char(kBar),
      LeftLabel("DIR SHOW:") + kGap + Char(kSingleTeeRight) + Repeat(kSingle, 5) + Char(kCross) + Repeat(kSingle, 46) +
          Char(kSingleTeeLeft),
      LeftLabel("EXEC WAIT:") + kGap + MacroKeyRow(1),
      LeftBorder(false) + kGap + MacroKeyRow(2),
      Pad(Repeat(' ', 7) + "COLORS", 21) + kGap + MacroKeyRow(3),
      LeftBorder(true) + kGap + MacroKeyRow(4),
      LeftLabel("STATUS TEXT:") + kGap + MacroKeyRow(5),
      LeftLabel("DIRECTORIES:") + kGap + MacroKeyRow(6),
      LeftLabel("EXECUTABLES:") + kGap + MacroKeyRow(7),
      LeftLabel("OTHER FILES:") + kGap + MacroKeyRow(8),
      LeftLabel("GRAPHICS:") + kGap + MacroKeyRow(9),
      LeftLabel("BACKGROUND:") + kGap + MacroKeyRow(10),
      LeftBorder(false) + kGap + MacroBorder(false),
  };
  return kRows;
}

// The edit box under the macro box, rows 19 to 23: key, prefix, FN-EXT, suffix.
std::string EditBoxRow(std::uint8_t left, std::uint8_t fill, std::uint8_t keyJoin, std::uint8_t join,
                       std::uint8_t right) {
  // The parts add up to 1 + 5 + 1 + 17 + 1 + 10 + 1 + 17 + 1 = 54 columns, the width of the macro
  // box, so the two boxes join without a step.
  return Char(left) + Repeat(fill, 5) + Char(keyJoin) + Repeat(fill, 17) + Char(join) + Repeat(fill, 10) + Char(join) +
         Repeat(fill, 17) + Char(right);
}
const std::array<std::string, 5>& EditBoxRows() {
  static const std::array<std::string, 5> kRows = {
      EditBoxRow(kTeeRight, kDouble, kThinCross, kThinTeeDown, kTeeLeft),
      Char(kBar) + " KEY " + Char(kThinBar) + Pad(" PREFIX", 17) + Char(kThinBar) + Pad(" FN-EXT", 10) + Char(kThinBar) +
          Pad(" SUFFIX", 17) + Char(kBar),
      EditBoxRow(kSingleTeeRight, kSingle, kCross, kCross, kSingleTeeLeft),
      EditBoxRow(kBar, ' ', kThinBar, kThinBar, kBar),
      EditBoxRow(kBottomLeft, kDouble, kThinTeeUp, kThinTeeUp, kBottomRight),
  };
  return kRows;
}

// A command key has no character, so ch must be 0; a typed character whose code happens to match
// is not taken for a command.
bool Is(screen::Key key, CommandKey command) { return key.ch == 0 && key.code == static_cast<std::uint8_t>(command); }
bool IsNext(screen::Key key) { return Is(key, CommandKey::Return) || Is(key, CommandKey::Down); }

}  // namespace

Continue ConfigScreen::configCommand() {
  fm_.selection.CaptureSelection(fm_.table);
  // This must come before drawConfigScreen, whose previews put the sample name into SelectedName.
  fm_.selection.RememberedName = fm_.selection.SelectedName;
  services_.clock.ClockHide();
  listNeedsReread_ = false;
  services_.console.ClearScreen();
  drawConfigScreen();
  bool menu = true;
  for (;;) {
    if (menu) DrawMenu();
    menu = true;
    services_.console.CursorNormal();
    const screen::Key key = services_.keyboard.GetCommandKey();
    services_.console.CursorHide();
    if (Is(key, CommandKey::Escape) || key.ch == 'X' || key.ch == ' ') break;
    if (key.ch == 'E') {
      EraseRow(kLineRow);
      EraseRow(kMenuRow);
      editConfig();
      // Any edit pass counts as a change, even one that was ended at once, and makes S available
      // if the configuration path is known.
      settingsChanged = 1;
    } else if (key.ch == 'S' && settingsChanged == 1 && services_.config.configPathKnown) {
      services_.config.saveSettings();
      settingsChanged = 0;
      fm_.ReadDirectory();  // the file may be new in the directory shown
      fm_.table.ReadFreeSpace();
    } else {
      services_.clock.RefusalBeep();
      menu = key.ch == 'S';  // a refused S shows the menu again, other keys leave it as it is
    }
  }
  // The list is read again once on the way out, however often sort or show was changed, and before
  // the frame and panels are drawn.
  if (listNeedsReread_) fm_.ReadDirectory();
  fm_.screen.DrawFrame();
  services_.critErr.CritErrorSeen = 0;
  services_.clock.InstallTickHook();
  fm_.screen.ShowHeaderValues();
  fm_.selector.Reposition();
  fm_.screen.DrawBottomPanel();
  return Continue::LoopTop;
}

Continue ConfigScreen::toggleExecWait() {
  // Any value other than 1 becomes 1, so a stray value from the file turns into plain "on". The
  // two messages have equal length and cover each other.
  services_.settings.execWait = services_.settings.execWait == 1 ? 0 : 1;
  fm_.screen.ClearStatusField();
  services_.console.WriteReversed(services_.settings.execWait == 1 ? "  Wait After Execute On  "
                                                                   : "  Wait After Execute Off ");
  return Continue::LoopTop;
}

void ConfigScreen::DrawMenu() {
  services_.console.SetCursor(kLineRow, 2);
  // The line is drawn again along with the menu because an edit pass starts by erasing both rows.
  services_.console.WriteRepeated(kSingle, 78);
  services_.console.SetCursor(kMenuRow, 2);
  services_.console.EraseToEndOfLine();
  services_.console.WriteString("E-Edit, X-Exit");
  if (settingsChanged == 1 && services_.config.configPathKnown) services_.console.WriteString(", S-Save");
  services_.console.WriteString(": ");
}

// Draws the template first and then the values into its blanks. EditColour calls it again to
// repaint in new colours; the edit box is not part of it, which works because that box is closed
// while colours are edited.
void ConfigScreen::drawConfigScreen() {
  screen::Console& con = services_.console;
  con.SetCursor(5, 10);
  con.WriteString("FLAGS");
  con.SetCursor(5, 48);
  con.WriteString("MACRO KEYS");
  for (int r = 0; r < 14; ++r) {
    con.SetCursor(kTemplateRow + r, kTemplateColumn);
    con.WriteText(TemplateRows()[r]);
  }
  for (int f = 0; f < 3; ++f) {
    con.SetCursor(kOptionRow + f, kOptionColumn);
    WriteOptionWord(f);
  }
  for (int j = 0; j < 6; ++j) {
    con.SetCursor(kColourRow + j, kColourColumn);
    screen::WriteNumberRight(con, &(services_.settings.*kColours[j]), screen::NumberType::K, 2, false);
  }
  for (int k = 1; k <= kMacroKeys; ++k) {
    con.SetCursor(kKeyRowBase + k, kExpansionColumn);
    ShowMacroExpansion(k);
  }
}

// The expansion for the sample file, without its "/C ", at the cursor.
int ConfigScreen::ShowMacroExpansion(int key) {
  std::copy(std::begin(kSample), std::end(kSample), fm_.selection.SelectedName.begin());
  fm_.selection.SelectedAttr = 0;
  const MacroTail tail =
      expandMacroKey(services_.settings.macroKeys[key - 1], fm_.selection.SelectedName.data(),
                     fm_.selection.SelectedAttr);
  const int n = tail.count - MacroTail::kPrefixLength;
  services_.console.WriteGlyphs(tail.chars.data() + MacroTail::kPrefixLength, static_cast<std::size_t>(n));
  return n;
}

std::uint8_t& ConfigScreen::Flag(int field) {
  // The array is local but holds addresses of the settings, so the returned reference stays valid
  // and writing through it changes the setting itself.
  std::uint8_t* flags[3] = {&services_.settings.dirSort, &services_.settings.dirShow, &services_.settings.execWait};
  return *flags[field];
}

void ConfigScreen::WriteOptionWord(int field) { services_.console.WriteString(Word(kFlagOptions[field], Flag(field))); }

void ConfigScreen::WriteFnExtWord(int key) {
  services_.console.WriteString(Word(kFnExtOptions, services_.settings.macroKeys[key - 1].fnExtMode));
}

void ConfigScreen::EraseRow(int row) {
  services_.console.SetCursor(row, 1);
  services_.console.EraseToEndOfLine();
}

void ConfigScreen::editConfig() {
  services_.prompt.SetPromptCloser(']');
  // Field 5, for example, is EditColour(2), the executables' colour. The number cannot fall below
  // 0, since EditOption refuses Up on field 0, and Next from the last colour, 8, reaches the macro
  // keys at 9.
  int field = 0;
  for (;;) {
    if (field == kMacroField) {
      if (!EditMacroKeys()) break;
      // Up from the first macro key lands on field 8, the background colour.
      --field;
      continue;
    }
    const Move move = field < 3 ? EditOption(field) : EditColour(field - 3);
    if (move == Move::End) break;
    field += move == Move::Next ? 1 : -1;
  }
  // Every way out of the loop passes here, so the closer set for this pass does not stay on for
  // other prompts.
  services_.prompt.SetPromptCloser(' ');
}

// Shows the word in reverse video with the hint below it. Space changes the setting at once, so
// Escape later does not undo it; a key that neither changes nor leaves the field beeps and starts
// the round again.
ConfigScreen::Move ConfigScreen::EditOption(int field) {
  std::uint8_t& value = Flag(field);
  for (;;) {
    services_.console.SetCursor(kMenuRow, kHintColumn);
    services_.console.WriteReverseCode(true);
    services_.console.WriteString(kHint);
    services_.console.SetCursor(kOptionRow + field, kOptionColumn);
    WriteOptionWord(field);
    services_.console.WriteReverseCode(false);
    const screen::Key key = services_.keyboard.GetCommandKey();
    EraseRow(kMenuRow);
    if (key.ch == ' ') {
      value = Advance(kFlagOptions[field], value);
      if (field < 2) listNeedsReread_ = true;  // sort and show change the list itself
      continue;
    }
    services_.console.SetCursor(kOptionRow + field, kOptionColumn);
    WriteOptionWord(field);
    if (IsNext(key)) return Move::Next;
    if (Is(key, CommandKey::Up) && field > 0) return Move::Previous;
    if (Is(key, CommandKey::Escape)) return Move::End;
    services_.clock.RefusalBeep();
  }
}

ConfigScreen::Move ConfigScreen::EditColour(int field) {
  std::uint16_t& value = services_.settings.*kColours[field];
  const std::uint16_t limit = field == kBackground ? 7 : 15;
  std::uint16_t before;
  for (;;) {
    before = value;
    services_.prompt.OpenBracket(kColourRow + field, kColourColumn);
    services_.prompt.SetPromptWidth(2);
    services_.prompt.SetPromptType('K');
    services_.prompt.SetPromptDigits('Y');
    services_.prompt.SetPromptUpAllowed('Y');
    services_.prompt.PromptInput(&value);
    services_.prompt.CloseBracket();
    services_.console.CursorHide();
    if (value <= limit) break;
    services_.clock.RefusalBeep();
  }
  // The colours of this screen itself change at once; the list's colours wait for the list.
  if (value != before && (field == kStatusText || field == kGraphics || field == kBackground)) {
    const services::Settings& s = services_.settings;
    services_.console.SetForeground(s.statusTextColor);
    if (field != kStatusText) {
      services_.console.SetBackground(s.backgroundColor);
      services_.console.SetGraphicsColor(s.graphicsColor);
    }
    if (field == kBackground) services_.console.ClearScreen();
    drawConfigScreen();
  }
  if (services_.prompt.PromptEndedByEscape()) return Move::End;
  return services_.prompt.PromptEndedByUp() ? Move::Previous : Move::Next;
}

// True when Up on the prefix of F1 goes back to the colours.
bool ConfigScreen::EditMacroKeys() {
  DrawEditBox();
  enum class Part { Prefix, FnExt, Suffix } part = Part::Prefix;
  int key = 1;
  bool back = false;
  ShowEditedKey(key);
  for (;;) {
    int step = 0;
    if (part == Part::FnExt) {
      const Move move = EditFnExt(key);
      if (move == Move::End) break;
      part = move == Move::Next ? Part::Suffix : Part::Prefix;
      continue;
    }
    const prompt::Ending ending = EditText(key, part == Part::Suffix);
    if (ending == prompt::Ending::Escape) break;
    if (part == Part::Prefix) {
      if (ending == prompt::Ending::Up) {
        if (key == 1) {
          back = true;
          break;
        }
        // Key 1 has already left the loop, so the key never drops below 1.
        step = -1;
      } else if (ending == prompt::Ending::Down) {
        step = 1;
      } else {
        part = Part::FnExt;
        continue;
      }
    } else if (ending == prompt::Ending::Up) {
      part = Part::FnExt;
      continue;
    } else {
      step = 1;
      part = Part::Prefix;
    }
    // With key 10 and a step of 1, 11 is over the limit, so finishing the suffix of F10 or
    // pressing Down on its prefix ends the pass.
    if (key + step > kMacroKeys) break;
    DrawKeyLine(key, false);
    key += step;
    ShowEditedKey(key);
  }
  // The part editors leave the key's line in reverse video, so it is put back to normal on the way
  // out.
  DrawKeyLine(key, false);
  RemoveEditBox();
  return back;
}

prompt::Ending ConfigScreen::EditText(int key, bool suffix) {
  services::MacroKey& record = services_.settings.macroKeys[key - 1];
  services_.prompt.OpenBracket(kEditRow, suffix ? kSuffixColumn : kPrefixColumn);
  services_.prompt.SetPromptWidth(15);
  services_.prompt.SetPromptType('A');
  services_.prompt.SetPromptUpper(' ');
  services_.prompt.SetPromptDigits(' ');
  services_.prompt.SetPromptUpAllowed('Y');
  services_.prompt.PromptInput(suffix ? record.suffix.data() : record.prefix.data());
  services_.prompt.CloseBracket();
  services_.console.CursorHide();
  DrawKeyLine(key, true);
  return services_.prompt.ending();
}

ConfigScreen::Move ConfigScreen::EditFnExt(int key) {
  std::uint8_t& mode = services_.settings.macroKeys[key - 1].fnExtMode;
  for (;;) {
    // Inside the loop, so each press of Space also updates the preview above the edit box.
    DrawKeyLine(key, true);
    services_.console.SetCursor(kMenuRow, kFnExtHintColumn);
    services_.console.WriteReverseCode(true);
    services_.console.WriteString(kHint);
    services_.console.SetCursor(kEditRow, kFnExtColumn);
    WriteFnExtWord(key);
    services_.console.WriteReverseCode(false);
    const screen::Key k = services_.keyboard.GetCommandKey();
    EraseRow(kMenuRow);
    if (k.ch == ' ') {
      mode = Advance(kFnExtOptions, mode);
      continue;
    }
    services_.console.SetCursor(kEditRow, kFnExtColumn);
    WriteFnExtWord(key);
    if (IsNext(k)) return Move::Next;
    if (Is(k, CommandKey::Up)) return Move::Previous;
    if (Is(k, CommandKey::Escape)) return Move::End;
    services_.clock.RefusalBeep();
  }
}

void ConfigScreen::DrawEditBox() {
  for (int r = 0; r < 5; ++r) {
    services_.console.SetCursor(kBoxTop + r, kBoxColumn);
    services_.console.WriteText(EditBoxRows()[r]);
  }
}

void ConfigScreen::RemoveEditBox() {
  services_.console.SetCursor(kBoxTop, kBoxColumn);
  // Puts back the border that the edit box replaced. The rows below are erased from column 26 on,
  // which leaves the left side alone.
  services_.console.WriteText(MacroBorder(false));
  for (int r = kBoxTop + 1; r <= kBoxTop + 4; ++r) {
    services_.console.SetCursor(r, kBoxColumn);
    services_.console.EraseToEndOfLine();
  }
}

// Row 22 of the edit box for a key, and its line in the macro box in reverse video.
void ConfigScreen::ShowEditedKey(int key) {
  const services::MacroKey& record = services_.settings.macroKeys[key - 1];
  WriteKeyName(kEditRow, key);
  services_.console.SetCursor(kEditRow, kPrefixColumn);
  services_.console.WriteGlyphs(record.prefix.data(), record.prefix.size());
  services_.console.SetCursor(kEditRow, kFnExtColumn);
  WriteFnExtWord(key);
  services_.console.SetCursor(kEditRow, kSuffixColumn);
  services_.console.WriteGlyphs(record.suffix.data(), record.suffix.size());
  DrawKeyLine(key, true);
}

// "F" and the key's number, in two columns.
void ConfigScreen::WriteKeyName(int row, int key) {
  // The number routine takes a pointer to a 16-bit value for type K, so the int is copied into one
  // first.
  const auto number = static_cast<std::int16_t>(key);
  services_.console.SetCursor(row, kKeyColumn);
  services_.console.WriteChar('F');
  screen::WriteNumber(services_.console, &number, screen::NumberType::K, 2, false);
}

void ConfigScreen::DrawKeyLine(int key, bool reversed) {
  if (reversed) services_.console.WriteReverseCode(true);
  WriteKeyName(kKeyRowBase + key, key);
  services_.console.SetCursor(kKeyRowBase + key, kExpansionColumn);
  // The argument is worked out first, so the preview is written before the blanks that follow it.
  // A preview of 12 characters gets 44 - 12 = 32 blanks, which wipe a longer earlier one.
  services_.console.WriteRepeated(' ', kExpansionWidth - ShowMacroExpansion(key));
  if (reversed) services_.console.WriteReverseCode(false);
}

}  // namespace filemgr
