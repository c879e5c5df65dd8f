#include "filemgr/directory.h"

#include <cstring>
#include <string>

#include "screen/format.h"

namespace filemgr {
namespace {

constexpr std::uint8_t kTopLeft = 0xC9, kDouble = 0xCD, kTeeDown = 0xCB, kTopRight = 0xBB, kBar = 0xBA;
constexpr std::uint8_t kTeeRight = 0xCC, kTeeUp = 0xCA, kTeeLeft = 0xB9, kSingleTee = 0xC7, kSingle = 0xC4;
constexpr std::uint8_t kBottomLeft = 0xC8, kBottomRight = 0xBC, kIdle = 0xB0;

// The product box: three lines of 25 characters.
constexpr const char* kProductBox[3] = {
    "     pLIX for Linux      ",
    " File Manager and Editor ",
    "       Version 1.0       ",
};

std::string Fill(std::uint8_t ch, int count) { return std::string(static_cast<std::size_t>(count), static_cast<char>(ch)); }
std::string Ch(std::uint8_t ch) { return Fill(ch, 1); }

const std::string* HeaderRows() {
  static const std::string kRows[7] = {
      Ch(kTopLeft) + Fill(kDouble, 27) + Ch(kTeeDown) + Fill(kDouble, 25) + Ch(kTeeDown) + Fill(kDouble, 16) +
          Ch(kTeeDown) + Fill(kDouble, 7) + Ch(kTopRight),
      Ch(kBar) + "     CURRENT DIRECTORY     " + Ch(kBar) + kProductBox[0] + Ch(kBar) + " Date:   /  /   " + Ch(kBar) +
          " Page  " + Ch(kBar),
      Ch(kBar) + Fill(' ', 4) + Fill(kSingle, 19) + Fill(' ', 4) + Ch(kBar) + kProductBox[1] + Ch(kBar) +
          " Time:   :  :   " + Ch(kBar) + Fill(' ', 7) + Ch(kBar),
      Ch(kBar) + Fill(' ', 27) + Ch(kBar) + kProductBox[2] + Ch(kTeeRight) + Fill(kDouble, 16) + Ch(kTeeUp) +
          Fill(kDouble, 7) + Ch(kTeeLeft),
      Ch(kSingleTee) + Fill(kSingle, 27) + Ch(kBottomLeft) + Fill(kDouble, 25) + Ch(kTeeLeft) + " Free Memory:" +
          Fill(' ', 11) + Ch(kBar),
      Ch(kBar) + Fill(' ', 53) + Ch(kBar) + " Free Drive  :" + Fill(' ', 10) + Ch(kBar),
      Ch(kTeeRight) + Fill(kDouble, 53) + Ch(kTeeUp) + Fill(kDouble, 24) + Ch(kTeeLeft),
  };
  return kRows;
}

const std::string* PanelRows() {
  static const std::string kRows[3] = {
      Ch(kTeeRight) + Fill(kDouble, 52) + Ch(kTeeDown) + Fill(kDouble, 25) + Ch(kTeeLeft),
      Ch(kBar) + Fill(' ', 52) + Ch(kBar) + Fill(' ', 25) + Ch(kBar),
      Ch(kBottomLeft) + Fill(kDouble, 52) + Ch(kTeeUp) + Fill(kDouble, 25) + Ch(kBottomRight),
  };
  return kRows;
}

void WriteStd(screen::Console& console, const std::string& s) { console.WriteText(s.data(), s.size()); }

}  // namespace

void DirectoryScreen::DrawFrame() {
  console_.SetWindow(1, 1, 25, 80);
  clock_.ClockHide();
  console_.ClearScreen();
  for (int r = 0; r < 7; ++r) {
    console_.SetCursor(r + 1, 1);
    WriteStd(console_, HeaderRows()[r]);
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
  WriteStd(console_, Ch(kBottomLeft) + Fill(kDouble, 78) + Ch(kBottomRight));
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
}

void DirectoryScreen::ShowTotals() {
  ClearRow(6, 3, 52);
  // The totals: files (directories not counted) and their bytes.
  std::uint8_t files[9], bytes[9];
  FormatUnsigned(static_cast<std::uint32_t>(EntryCount - DirCount), 9, files);
  FormatUnsigned(TotalBytes, 9, bytes);
  auto cut = [](const std::uint8_t* field) {
    std::string s(reinterpret_cast<const char*>(field), 9);
    return s.substr(0, s.find(' '));
  };
  const std::string text = cut(files) + " Files Using " + cut(bytes);
  ClearRow(4, 3, 26);
  console_.SetCursor(4, 15 - static_cast<int>(text.size() / 2));
  WriteStd(console_, text);
}

void DirectoryScreen::ShowDate() {
  std::uint8_t date[8];
  screen::DateText(console_, date);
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
  ClearRow(3, 74, 6);
  if (EntryCount == 0) {
    ClearEntryArea();
    return;
  }
}

void DirectoryScreen::DrawBottomPanel() {
  console_.SetWindow(1, 1, 25, 80);
  for (int r = 0; r < 3; ++r) {
    console_.SetCursor(23 + r, 1);
    WriteStd(console_, PanelRows()[r]);
  }
  IdleStatusField();
  console_.SetWindow(1, 1, 25, 79);
}

void DirectoryScreen::ShowInfoLine() {
  if (EntryCount == 0) {
    ClearRow(24, 5, 49);
    return;
  }
}

void DirectoryScreen::ClearStatusField() {
  ClearRow(24, 55, 25);
  console_.SetCursor(24, 55);
}

void DirectoryScreen::IdleStatusField() {
  console_.SetCursor(24, 55);
  console_.WriteRepeated(kIdle, 25);
  console_.SetCursor(24, 55);
}

void DirectoryScreen::ShowStatus(const char* text) {
  ClearStatusField();
  console_.WriteString(reverseOn_);
  console_.WriteText(text, 25);
  console_.WriteString(reverseOff_);
}

void DirectoryScreen::FormatUnsigned(std::uint32_t value, int width, std::uint8_t* buffer) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) {
    std::memset(buffer, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(buffer, ' ', static_cast<std::size_t>(width));
  std::memcpy(buffer, digits.data(), digits.size());
}

void DirectoryScreen::PrintUnsigned(std::uint32_t value) {
  std::uint8_t field[9];
  FormatUnsigned(value, 9, field);
  int length = 0;
  while (length < 9 && field[length] != ' ') ++length;
  console_.WriteText(field, static_cast<std::size_t>(length));
}

}  // namespace filemgr
