#include "support/screen_reader.h"

#include "machine/bios_data.h"
#include "machine/screen_snapshot.h"

namespace testing_support {
namespace {

constexpr std::uint8_t kTopLeft = 0xC9, kDouble = 0xCD, kTeeDown = 0xCB, kTopRight = 0xBB, kBar = 0xBA;
constexpr std::uint8_t kTeeRight = 0xCC, kTeeUp = 0xCA, kTeeLeft = 0xB9, kSingleTee = 0xC7, kSingle = 0xC4;
constexpr std::uint8_t kBottomLeft = 0xC8, kBottomRight = 0xBC, kCross = 0xCE;

// The frame as runs of one character: row, first and last column, character.
struct Run {
  int row, from, to;
  std::uint8_t ch;
};
// Only the listed cells are compared. Row 2, for example, names its five bars, so the changing
// text between them can never count as damage.
constexpr Run kHeader[] = {
    {1, 1, 1, kTopLeft},     {1, 2, 28, kDouble},   {1, 29, 29, kTeeDown}, {1, 30, 54, kDouble},
    {1, 55, 55, kTeeDown},   {1, 56, 71, kDouble},  {1, 72, 72, kTeeDown}, {1, 73, 79, kDouble},
    {1, 80, 80, kTopRight},  {2, 1, 1, kBar},       {2, 29, 29, kBar},     {2, 55, 55, kBar},
    {2, 72, 72, kBar},       {2, 80, 80, kBar},     {3, 1, 1, kBar},       {3, 29, 29, kBar},
    {3, 55, 55, kBar},       {3, 72, 72, kBar},     {3, 80, 80, kBar},     {4, 1, 1, kBar},
    {4, 29, 29, kBar},       {4, 55, 55, kTeeRight}, {4, 56, 71, kDouble}, {4, 72, 72, kTeeUp},
    {4, 73, 79, kDouble},    {4, 80, 80, kTeeLeft}, {5, 1, 1, kSingleTee}, {5, 2, 28, kSingle},
    {5, 29, 29, kBottomLeft}, {5, 30, 54, kDouble}, {5, 55, 55, kTeeLeft}, {5, 80, 80, kBar},
    {6, 1, 1, kBar},         {6, 55, 55, kBar},     {6, 80, 80, kBar},     {7, 1, 1, kTeeRight},
    {7, 2, 54, kDouble},     {7, 55, 55, kTeeUp},   {7, 56, 79, kDouble},  {7, 80, 80, kTeeLeft},
};
constexpr Run kPanel[] = {
    {23, 1, 1, kTeeRight},   {23, 2, 53, kDouble}, {23, 54, 54, kTeeDown}, {23, 55, 79, kDouble},
    {23, 80, 80, kTeeLeft},  {24, 1, 1, kBar},     {24, 54, 54, kBar},     {24, 80, 80, kBar},
    {25, 1, 1, kBottomLeft}, {25, 2, 53, kDouble}, {25, 54, 54, kTeeUp},   {25, 55, 79, kDouble},
    {25, 80, 80, kBottomRight},
};
constexpr Run kPromptBox[] = {
    {23, 1, 1, kTeeRight}, {23, 2, 79, kDouble},   {23, 80, 80, kTeeLeft},     {24, 1, 1, kBar},
    {24, 80, 80, kBar},    {25, 1, 1, kBottomLeft}, {25, 2, 79, kDouble},     {25, 80, 80, kBottomRight},
};

}  // namespace

ScreenReader::ScreenReader(const platform::Machine& machine) : machine_(machine) {
  // -1 marks a cell not yet decoded. The cache is wider than a byte so that all codes from 0 to
  // 255 stay distinct from it.
  chars_.fill(-1);
  start_ = machine.CrtcRegister(12) << 8 | machine.CrtcRegister(13);
}

void ScreenReader::Decode(int row, int col) {
  const int i = (row - 1) * 80 + (col - 1);
  if (chars_[i] >= 0) return;
  if (machine_.IsZ100()) {
    const platform::ScreenSnapshot::Cell cell = platform::DecodeZ100Cell(machine_, row - 1, col - 1);
    chars_[i] = cell.ch;
    attrs_[i] = cell.attr;
    return;
  }
  const std::uint16_t seg =
      machine_.kind() == platform::MachineKind::IbmMono ? platform::layout::kMonoText : platform::layout::kColorText;
  // The start address counts cells, and a cell is a character byte followed by its attribute byte.
  // With start 0, row 24, column 55 is cell 1894 and lies at offset 3788.
  const auto off = static_cast<std::uint16_t>((start_ + i) * 2);
  chars_[i] = machine_.memory().Read8(seg, off);
  attrs_[i] = machine_.memory().Read8(seg, static_cast<std::uint16_t>(off + 1));
}

std::uint8_t ScreenReader::Char(int row, int col) {
  Decode(row, col);
  return static_cast<std::uint8_t>(chars_[(row - 1) * 80 + (col - 1)]);
}

std::uint8_t ScreenReader::Attr(int row, int col) {
  Decode(row, col);
  return attrs_[(row - 1) * 80 + (col - 1)];
}

std::string ScreenReader::Text(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(Char(row, c));
  return s;
}

bool ScreenReader::CursorShown() const {
  const std::uint8_t start = machine_.CrtcRegister(10);
  // A set bit 5 (20h) in the cursor start register hides the cursor.
  return start != 0xFF && !(start & 0x20);
}

ScreenKind Classify(ScreenReader& s) {
  if (s.Text(13, 32, 46) == "Retry, Ignore: ") return ScreenKind::CritErr;
  if (s.Text(2, 7, 23) == "CURRENT DIRECTORY") {
    if (s.Contains(24, "(Y/N): [")) return ScreenKind::YesNo;
    if (s.Text(24, 55, 79) == "Press Any Key to Continue") return ScreenKind::Help;
    return s.CursorShown() ? ScreenKind::StatusPrompt : ScreenKind::Directory;
  }
  if (s.Text(5, 10, 14) == "FLAGS" || s.Text(4, 60, 72) == "CONFIGURATION") return ScreenKind::Config;
  if (s.Char(25, 62) == 'B' && s.Char(25, 63) >= '1' && s.Char(25, 63) <= '4') {
    if (s.Text(25, 2, 11) == "Filespec: " || s.Text(25, 2, 9) == "Buffer: " || s.Text(25, 2, 12) == "ALTERNATE: ")
      return ScreenKind::EditorPrompt;
    const std::string message = s.Text(25, 2, 34);
    for (const char* question : {"Proceed?", "Exit?", "Convert?", "Overwrite?"})
      if (message.find(question) != std::string::npos && s.CursorShown()) return ScreenKind::EditorYesNo;
    return ScreenKind::Editor;
  }
  for (int row = 1; row <= 8; ++row)
    if (s.Contains(row, "Press Return to Resume pLIX")) return ScreenKind::Resume;
  return ScreenKind::Other;
}

namespace {

// Both codes are reported in decimal, so an expected CDh reads as 205.
std::string Damage(ScreenReader& s, int row, int column, std::uint8_t expected) {
  return "frame damaged at row " + std::to_string(row) + ", column " + std::to_string(column) + ": " +
         std::to_string(s.Char(row, column)) + " for " + std::to_string(expected) + "; row reads \"" +
         s.Text(row, 1, 80) + "\"";
}

// The editor's frame for the windows that its junctions show open, drawn in the editor's order
// (later lines over earlier ones).
std::string EditorFrameDamage(ScreenReader& s) {
  // v is the column of the vertical divider and h the row of the horizontal one, 0 if absent. One
  // v serves the upper and lower halves. A stray junction on row 24 alone sets v but opens no
  // window, so the plain edge is expected there and the junction is reported.
  int v = 0, h = 0;
  for (int c = 2; c <= 79 && v == 0; ++c)
    if (s.Char(1, c) == kTeeDown || s.Char(24, c) == kTeeUp) v = c;
  for (int row = 2; row <= 23 && h == 0; ++row)
    if (s.Char(row, 1) == kTeeRight) h = row;
  const bool open2 = v != 0 && s.Char(1, v) == kTeeDown;
  const bool open3 = h != 0;
  const bool open4 = open3 && v != 0 && (s.Char(h, v) == kTeeDown || s.Char(h, v) == kCross);
  std::array<std::array<std::uint8_t, 81>, 25> frame{};  // 0: not part of the frame
  auto line = [&frame](int row, std::uint8_t left, std::uint8_t right) {
    frame[row][1] = left;
    for (int c = 2; c <= 79; ++c) frame[row][c] = kDouble;
    frame[row][80] = right;
  };
  line(1, kTopLeft, kTopRight);
  for (int row = 2; row <= 23; ++row) frame[row][1] = frame[row][80] = kBar;
  line(24, kBottomLeft, kBottomRight);
  if (open3) line(h, kTeeRight, kTeeLeft);
  if (open2) {
    // With h = 12 the upper divider covers rows 2 to 11 and ends in a junction on row 12; without
    // a lower half it runs to row 23 and ends on row 24.
    const int bottom = open3 ? h - 1 : 23;
    frame[1][v] = kTeeDown;
    for (int row = 2; row <= bottom; ++row) frame[row][v] = kBar;
    frame[bottom + 1][v] = kTeeUp;
  }
  if (open4) {
    frame[h][v] = kTeeDown;
    for (int row = h + 1; row <= 23; ++row) frame[row][v] = kBar;
    frame[24][v] = kTeeUp;
  }
  // Both dividers have written a junction at this cell, so the cross must come last.
  if (open2 && open4) frame[h][v] = kCross;
  for (int row = 1; row <= 24; ++row)
    for (int c = 1; c <= 80; ++c)
      if (frame[row][c] && s.Char(row, c) != frame[row][c]) return Damage(s, row, c, frame[row][c]);
  return "";
}

}  // namespace

std::string FrameDamage(ScreenReader& s) {
  const ScreenKind kind = Classify(s);
  if (kind == ScreenKind::Editor || kind == ScreenKind::EditorPrompt || kind == ScreenKind::EditorYesNo)
    return EditorFrameDamage(s);
  if (s.Text(2, 7, 23) != "CURRENT DIRECTORY") return "";
  // The damage text is also the stop signal: once it is filled, the remaining runs are skipped and
  // the first damaged cell is kept.
  auto check = [&s](const auto& runs, std::string& damage) {
    for (const Run& r : runs)
      for (int c = r.from; c <= r.to && damage.empty(); ++c)
        if (s.Char(r.row, c) != r.ch) damage = Damage(s, r.row, c, r.ch);
  };
  std::string damage;
  check(kHeader, damage);
  for (int row = 8; row <= 22 && damage.empty(); ++row)
    check(std::initializer_list<Run>{{row, 1, 1, kBar}, {row, 80, 80, kBar}}, damage);
  if (damage.empty()) {
    // This one cell chooses between the split panel and the wide prompt box. If it is itself
    // damaged, the prompt box is assumed and the cell is reported against CDh.
    if (s.Char(23, 54) == kTeeDown) check(kPanel, damage);
    else check(kPromptBox, damage);
  }
  return damage;
}

}  // namespace testing_support
