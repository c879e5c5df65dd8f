#include "filemgr/directory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/box.h"
#include "screen/format.h"
#include "screen/wait.h"

namespace filemgr {
namespace {

using namespace screen::box;
using screen::BoxRow;
using screen::Char;
using screen::Repeat;
constexpr std::uint8_t kIdle = 0xB0;  // the status field when it shows nothing

// The product box: three lines of 25 characters.
constexpr const char* kProductBox[3] = {
    "     pLIX for Linux      ",
    " File Manager and Editor ",
    "       Version 1.0       ",
};

// Built at the first call and kept. A row is 80 columns wide: the first has 5 frame characters and
// fields of 27, 25, 16 and 7.
const std::string* HeaderRows() {
  static const std::string kRows[7] = {
      Char(kTopLeft) + Repeat(kDouble, 27) + Char(kTeeDown) + Repeat(kDouble, 25) + Char(kTeeDown) + Repeat(kDouble, 16) +
          Char(kTeeDown) + Repeat(kDouble, 7) + Char(kTopRight),
      Char(kBar) + "     CURRENT DIRECTORY     " + Char(kBar) + kProductBox[0] + Char(kBar) + " Date:   /  /   " + Char(kBar) +
          " Page  " + Char(kBar),
      Char(kBar) + Repeat(' ', 4) + Repeat(kSingle, 19) + Repeat(' ', 4) + Char(kBar) + kProductBox[1] + Char(kBar) +
          " Time:   :  :   " + Char(kBar) + Repeat(' ', 7) + Char(kBar),
      Char(kBar) + Repeat(' ', 27) + Char(kBar) + kProductBox[2] + Char(kTeeRight) + Repeat(kDouble, 16) + Char(kTeeUp) +
          Repeat(kDouble, 7) + Char(kTeeLeft),
      Char(kSingleTeeRight) + Repeat(kSingle, 27) + Char(kBottomLeft) + Repeat(kDouble, 25) + Char(kTeeLeft) + " Free Memory:" +
          Repeat(' ', 11) + Char(kBar),
      Char(kBar) + Repeat(' ', 53) + Char(kBar) + " Free Drive  :" + Repeat(' ', 10) + Char(kBar),
      Char(kTeeRight) + Repeat(kDouble, 53) + Char(kTeeUp) + Repeat(kDouble, 24) + Char(kTeeLeft),
  };
  return kRows;
}

// The divider falls in column 54 (1 + 52 + 1), which leaves columns 55 to 79 for the 25-character
// status field.
const std::string* PanelRows() {
  static const std::string kRows[3] = {
      Char(kTeeRight) + Repeat(kDouble, 52) + Char(kTeeDown) + Repeat(kDouble, 25) + Char(kTeeLeft),
      Char(kBar) + Repeat(' ', 52) + Char(kBar) + Repeat(' ', 25) + Char(kBar),
      Char(kBottomLeft) + Repeat(kDouble, 52) + Char(kTeeUp) + Repeat(kDouble, 25) + Char(kBottomRight),
  };
  return kRows;
}

}  // namespace

void DirectoryScreen::DrawFrame() {
  statusIdle_ = false;
  console_.SetWindow(1, 1, 25, 80);
  clock_.ClockHide();
  console_.ClearScreen();
  for (int r = 0; r < 7; ++r) {
    console_.SetCursor(r + 1, 1);
    console_.WriteText(HeaderRows()[r]);
  }
  clock_.ClockShowDirectory();
  if (clock_.ClockEnabled == 0) {
    console_.SetCursor(3, 63);
    console_.WriteString("DISABLED");
  }
  for (int r = 8; r <= 22; ++r) {
    console_.SetCursor(r, 1);
    console_.WriteChar(kBar);
    console_.SetCursor(r, 80);
    console_.WriteChar(kBar);
  }
  console_.SetCursor(23, 1);
  console_.WriteText(BoxRow(kBottomLeft, kDouble, 78, kBottomRight));
  console_.SetWindow(1, 1, 25, 79);
}

void DirectoryScreen::ClearRow(int row, int col, int count) {
  console_.SetCursor(row, col);
  console_.WriteRepeated(' ', count);
}

void DirectoryScreen::ShowHeaderValues() {
  ShowTotals();
  ShowDate();
  console_.SetCursor(5, 71);
  screen::WriteNumberRight(console_, &FreeMemoryBytes, screen::NumberType::I, 8, false);
  // Column 68 is the blank before the colon in the header text, so drive C reads "Free Drive C:".
  console_.SetCursor(6, 68);
  console_.WriteChar(static_cast<std::uint8_t>(table_.DriveLetter));
  console_.SetCursor(6, 71);
  screen::WriteNumberRight(console_, &table_.FreeDriveBytes, screen::NumberType::I, 8, false);
}

void DirectoryScreen::ShowTotals(bool tagged) {
  ClearRow(6, 3, 52);
  // A path too long for the 50 columns before the frame keeps its drive and its end.
  std::string path = table_.CurrentPath;
  if (path.size() > 50) path = path.substr(0, 3) + "..." + path.substr(path.size() - 44);
  console_.SetCursor(6, 5);
  console_.WriteText(path);

  auto number = [](std::uint64_t value, int width = 9) {
    std::uint8_t field[9];
    FormatUnsigned(value, width, field);
    std::string s(reinterpret_cast<const char*>(field), static_cast<std::size_t>(width));
    return s.substr(0, s.find(' '));
  };
  // The text stays inside the frame's columns 2 to 28: the byte figure gets the columns the
  // rest leaves it (at most its 9), with asterisks when it needs more.
  auto bytes = [&number](std::uint64_t value, const std::string& rest) {
    return number(value, std::clamp(27 - static_cast<int>(rest.size()), 1, 9));
  };
  std::string text;
  if (const int count = table_.TaggedCount(); count > 0 || tagged) {
    const std::string counted = number(static_cast<std::uint64_t>(count)) + " Tagged, ";
    text = counted + bytes(table_.TaggedBytes(), counted + " Bytes") + " Bytes";
  } else {
    const std::string counted =
        number(static_cast<std::uint64_t>(table_.EntryCount - table_.DirCount)) + " Files Using ";
    text = counted + bytes(table_.TotalBytes, counted);
  }
  ClearRow(4, 3, 26);
  console_.SetCursor(4, 15 - static_cast<int>(text.size() / 2));
  console_.WriteText(text);
}

void DirectoryScreen::ShowDate() {
  std::uint8_t date[8];
  screen::DateText(console_, date);
  // Has to follow DateText, which fills the array; the dashes match the dates that ShowInfoLine
  // writes.
  date[2] = date[5] = '-';
  if (date[0] == '0') date[0] = ' ';
  console_.SetCursor(2, 63);
  console_.WriteText(date, 8);
}

void DirectoryScreen::ClearEntryArea() {
  for (int r = 8; r <= 22; ++r) {
    console_.SetCursor(r, 2);
    console_.EraseToEndOfLine();
  }
}

void DirectoryScreen::DrawPage() {
  ClearRow(3, 73, 7);
  if (table_.EntryCount == 0) {
    ClearEntryArea();
    return;
  }
  ShowPageNumber();
  ClearEntryArea();
  const int first = (selection_.CurrentPage - 1) * SelectionState::kPerPage;
  for (int pos = 1; pos <= SelectionState::kPerPage && first + pos - 1 < table_.EntryCount; ++pos) {
    const DirEntry e = table_.Entry(first + pos - 1);
    console_.SetCursor(RowOf(pos), ColumnOf(pos));
    DrawEntry(e, false);
    if (e.tag != 0) {
      console_.SetCursor(RowOf(pos), ColumnOf(pos) + 12);
      console_.WriteChar(' ');
      console_.WriteReversed("T");
    }
  }
}

// The page and the number of pages in the 7 columns the frame leaves them, from column 74 while
// they fit there. When even 7 columns are too few for the last page's figures, the page alone.
void DirectoryScreen::ShowPageNumber() {
  const std::string page = std::to_string(selection_.CurrentPage);
  const std::string pages = std::to_string((table_.EntryCount - 1) / SelectionState::kPerPage + 1);
  const std::size_t widest = 2 * pages.size() + 1;
  console_.SetCursor(3, widest <= 6 ? 74 : 73);
  console_.WriteText(widest <= 7 ? page + '/' + pages : page);
}

void DirectoryScreen::DrawEntry(const DirEntry& e, bool highlighted) {
  std::uint8_t field[12];
  if (e.IsParent()) {
    std::memcpy(field, "PREVIOUS <D>", 12);
  } else {
    std::memset(field, ' ', 12);
    const int length = e.NameLength();
    int i = 0;
    for (int k = 0; i < length && e.name[i] != '.'; ++i)
      if (k < 9) field[k++] = e.name[i];
    if (i < length) ++i;
    for (int k = 9; i < length && k < 12; ++i) field[k++] = e.name[i];
    if (e.IsDirectory()) std::memcpy(field + 9, "<D>", 3);
  }
  int colour = settings_.otherFileColor;
  if (e.IsDirectory()) colour = settings_.directoryColor;
  else if (DirectoryTable::IsExecutable(e.name.data(), e.attributes) != Executable::No)
    colour = settings_.executableColor;
  console_.SetForeground(colour);
  if (highlighted) console_.WriteReverseCode(true);
  console_.WriteText(field, 12);
  console_.SetForeground(settings_.statusTextColor);
  console_.WriteReverseCode(false);
}

void DirectoryScreen::DrawBottomPanel() {
  console_.SetWindow(1, 1, 25, 80);
  for (int r = 0; r < 3; ++r) {
    console_.SetCursor(23 + r, 1);
    console_.WriteText(PanelRows()[r]);
  }
  // Any status message is lost here and the left field is blank, so ShowInfoLine and ShowStatus
  // belong after this method.
  IdleStatusField();
  console_.SetWindow(1, 1, 25, 79);
}

void DirectoryScreen::DrawPromptBox() {
  statusIdle_ = false;
  console_.SetWindow(1, 1, 25, 80);
  console_.SetCursor(23, 1);
  console_.WriteText(BoxRow(kTeeRight, kDouble, 78, kTeeLeft));
  console_.SetCursor(24, 1);
  console_.EraseToEndOfLine();
  console_.WriteChar(kBar);
  console_.SetCursor(24, 80);
  console_.WriteChar(kBar);
  console_.SetCursor(25, 1);
  console_.WriteText(BoxRow(kBottomLeft, kDouble, 78, kBottomRight));
  console_.SetCursor(24, 3);
  console_.SetWindow(1, 1, 25, 79);
}

void DirectoryScreen::ShowInfoLine() {
  WriteInfoLine();
  if (statusIdle_) IdleStatusField();  // for the entry now selected
}

void DirectoryScreen::WriteInfoLine() {
  if (table_.EntryCount == 0) {
    ClearRow(24, 5, 49);
    return;
  }
  selection_.CaptureSelection(table_);
  const DirEntry e = table_.Entry(selection_.SelectedEntry(table_));
  ClearRow(24, 5, 12);
  console_.SetCursor(24, 5);
  if (e.name[0] == '.' && e.name[1] == '.') {
    console_.WriteString("PREVIOUS ");
  } else {
    console_.WriteText(e.name.data(), static_cast<std::size_t>(e.NameLength()));
  }
  console_.SetCursor(24, 17);
  if (e.IsDirectory()) {
    console_.WriteString("   <DIR>");
  } else {
    screen::WriteNumberRight(console_, &e.size, screen::NumberType::I, 8, false);
  }
  console_.SetCursor(24, 29);
  std::uint8_t date[8];
  screen::TwoDigits((e.date >> 5) & 0x0F, date);
  if (date[0] == '0') date[0] = ' ';
  date[2] = '-';
  screen::TwoDigits(e.date & 0x1F, date + 3);
  date[5] = '-';
  screen::TwoDigits(((e.date >> 9) + 1980) % 100, date + 6);
  console_.WriteText(date, 8);
  console_.WriteString("    ");
  if (e.time == 0) {
    console_.WriteString("       ");
    return;
  }
  const int hour = e.time >> 11;
  int h12 = hour % 12;
  if (h12 == 0) h12 = 12;
  std::uint8_t time[7];
  screen::TwoDigits(h12, time);
  if (time[0] == '0') time[0] = ' ';
  time[2] = ':';
  screen::TwoDigits((e.time >> 5) & 0x3F, time + 3);
  time[5] = hour >= 12 ? 'p' : 'a';
  time[6] = 'm';
  console_.WriteText(time, 7);
}

void DirectoryScreen::ClearStatusField() {
  statusIdle_ = false;
  ClearRow(24, 55, 25);
  console_.SetCursor(24, 55);
}

// The field shows the host name of a selected entry that is listed by an alias, so that it can
// be told from its neighbours.
void DirectoryScreen::IdleStatusField() {
  statusIdle_ = true;
  std::string name;
  if (table_.EntryCount > 0) name = table_.ShownHostName(table_.Entry(selection_.SelectedEntry(table_)));
  name.resize(std::min<std::size_t>(name.size(), 25));
  console_.SetCursor(24, 55);
  console_.WriteGlyphs(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  console_.WriteRepeated(kIdle, 25 - static_cast<int>(name.size()));
  console_.SetCursor(24, 55);
}

void DirectoryScreen::ShowStatus(const char* text) {
  ClearStatusField();
  // Exactly 25 characters are read whatever the terminator, so a text must be padded to at least
  // that length.
  console_.WriteReversed({text, 25});
}

Continue DirectoryScreen::Refuse(const char* status) {
  ShowStatus(status);
  clock_.RefusalBeep();
  // Returned so that a handler can refuse and leave in one statement.
  return Continue::LoopTop;
}

void DirectoryScreen::BlankProgressLine() {
  ClearRow(24, 2, 78);
  console_.SetCursor(24, 3);
}

void DirectoryScreen::ShowLineError(std::string_view message) {
  console_.WriteReversed(message);
  clock_.ErrorTone();
  // Holds the message on the screen before the caller draws over row 24.
  screen::Pause(console_, 3);
}

void DirectoryScreen::ShowHelp() {
  static constexpr const char* kHelp[15][2] = {
      {"  C - Copies Selected or Tagged     ", " ARROWS  Move the Selection Bar          "},
      {"  D - Deletes Selected or Tagged    ", " RETURN  If Selected is a Directory, a   "},
      {"  E - Edits Selected (F7 = help)    ", " (or +)  Change Will be Made to it. Or,  "},
      {"  K - Configuration/Status Menu     ", "         if Selected is an Executable    "},
      {"  L - Log onto Another Disk Drive   ", "         File (.COM, .EXE, or .BAT), it  "},
      {"  M - Enter MS-DOS Command Mode     ", "         Will be Loaded and Run.         "},
      {"  N - Next Page (if there is one)   ", "  SPACE  Executes Selected w/Parameters  "},
      {"  O - Toggles Clock (On or Off)     ", " UPAROW  Retrieves Last Text in Prompts  "},
      {"  P - Prints the Selected File      ", " ESCAPE  Cancels Inadvertent Commands    "},
      {"  R - Renames the Selected File     ", " F1-F10  Generate a Macro Key Expansion  "},
      {"  S - Searches for a Filename       ", "         (refer to Configuration), that  "},
      {"  T - Tag (toggle) Selected File    ", "         can Prefix/Suffix the Filename  "},
      {"  U - Untags all Tagged Files       ", "         /Extension Selected and Run It  "},
      {"  W - Toggles Wait After Execute    ", "   HOME  Selects 1st File in Directory   "},
      {"  X - Exits and Returns to MS-DOS   ", "   PgDn  Next Page (same as Command N)   "},
  };
  ClearEntryArea();
  console_.SetForeground(settings_.statusTextColor);
  // A help line is 36 + 1 + 41 = 78 columns, filling 2 to 79, and the 15 lines fill rows 8 to 22,
  // so the frame stays untouched.
  for (int r = 0; r < 15; ++r) {
    console_.SetCursor(8 + r, 2);
    console_.WriteString(kHelp[r][0]);
    console_.WriteChar(0xB3);
    console_.WriteString(kHelp[r][1]);
  }
  ShowStatus("Press Any Key to Continue");
  while (!keyboard_.PollKey()) {
  }
  keyboard_.PollKey();  // the second byte of an extended key
  // The help text covered the entries; row 24 needs only its status field put back.
  DrawPage();
  IdleStatusField();
}

void DirectoryScreen::FormatUnsigned(std::uint64_t value, int width, std::uint8_t* buffer) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) {
    std::memset(buffer, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(buffer, ' ', static_cast<std::size_t>(width));
  std::memcpy(buffer, digits.data(), digits.size());
}

void DirectoryScreen::PrintUnsigned(std::uint64_t value) {
  std::uint8_t field[9];
  FormatUnsigned(value, 9, field);
  int length = 0;
  while (length < 9 && field[length] != ' ') ++length;
  console_.WriteText(field, static_cast<std::size_t>(length));
}

void DirectoryScreen::WriteSubject(int tagged) {
  // Zero tags means the command acts on the selected entry, whose name must have been captured
  // before.
  if (tagged == 0) {
    console_.WriteString(selection_.SelectedName.data());
  } else {
    PrintUnsigned(static_cast<std::uint32_t>(tagged));
    console_.WriteString(" Tagged File(s)");
  }
}

}  // namespace filemgr
