// The line engine on the test machine: typing in insert and overtype, tabs, the keys at the
// line ends, Return and Ctrl-X, the sideways exits, the copy and direct boundary, a full
// buffer, the status-row indicators, and texts of any bytes.
#include "editor/line.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "support/host_keys.h"
#include "support/run_console.h"

namespace {

using editor::BufferPool;
using editor::EditBuffer;
using editor::LineEngine;
using editor::LineExit;
using platform::MachineKind;
using platform::Memory;
using platform::TestMachine;
using testing_support::Chars;
using testing_support::PressKeys;

// The text window of the tests: 40 columns wide.
constexpr int kTop = 2, kLeft = 2, kBottom = 12, kRight = 41;

struct SilentFeedback final : editor::EditFeedback {
  void ShowEditMessage(const char*) override {}
  void ErrorTone() override {}
  void Pause(int) override {}
};

// The engine and a pool on the program's computer, buffer 1 holding `text`, the console set as
// the editor sets it, on the test window.
struct EngineRig {
  EngineRig(platform::Computer& c, const std::string& text)
      : console(c), keyboard(console), pool(c, mark, feedback), engine(console, keyboard) {
    (void)c.dos.Resize(c.dos.ProgramPsp(), services::kImageParagraphs);
    pool.openPool();
    pool.activateBuffer(1);
    EditBuffer& record = pool.buffer(1);
    c.machine.memory().Write(Memory::Linear(record.base, 0), reinterpret_cast<const std::uint8_t*>(text.data()),
                             text.size());
    record.size = static_cast<std::uint32_t>(text.size());
    pool.resetBufferView(1);
    console.SetControlMode(false);
    console.SetWindow(kTop, kLeft, kBottom, kRight);
  }
  screen::Console console;
  screen::Keyboard keyboard;
  editor::BlockMark mark;
  SilentFeedback feedback;
  BufferPool pool;
  LineEngine engine;
};

struct Setup {
  std::string text;
  std::uint16_t cursorColumn = 0;
  std::uint16_t scrollColumn = 0;  // the tests' lines have no TAB left of it
  bool tight = false;              // buffer 1 without room beyond its text
  MachineKind kind = MachineKind::IbmColor;
};

struct Outcome {
  std::string text;
  std::vector<LineExit> exits;  // without the closing Escape
  EditBuffer record;
  std::uint16_t lastKeyIndex = 0;
};

// Buffer 1 of a pool holds the text; the engine edits its first line in the test window, and
// the loop around it does what the window loop does as far as these tests need.
std::unique_ptr<TestMachine> Edit(const Setup& setup, const std::string& keys, Outcome& out) {
  platform::TestMachineOptions options;
  options.kind = setup.kind;
  auto tm = std::make_unique<TestMachine>(options, [&setup, &out](platform::Computer& c) {
    EngineRig rig(c, setup.text);
    BufferPool& pool = rig.pool;
    EditBuffer& record = pool.buffer(1);
    if (setup.tight) pool.activateBuffer(2);
    record.cursorColumn = setup.cursorColumn;
    record.scrollColumn = record.shownIndex = setup.scrollColumn;

    const auto text = pool.text(1);
    const std::size_t end = std::min(text.size(), setup.text.find_first_of("\r\x1A") + 1);
    rig.console.SetCursor(kTop, kLeft);
    if (end > setup.scrollColumn) rig.console.WriteText(text.data() + setup.scrollColumn, end - setup.scrollColumn);
    rig.console.EraseToEndOfLine();
    for (;;) {
      const LineExit exit = rig.engine.editLine(record);
      if (exit == LineExit::EscapeKey) break;
      out.exits.push_back(exit);
      if (exit == LineExit::Split) ++record.lineCount;
      if (exit == LineExit::Joined) --record.lineCount;
      const bool down = exit == LineExit::Split || exit == LineExit::LineDown;
      if (down && record.topLine + record.cursorRow - 1 < record.lineCount) {
        ++record.cursorRow;
        record.cursorLinePos = pool.nextLineStart(1, record.cursorLinePos);
      }
    }
    const auto after = pool.text(1);
    out.text.assign(after.begin(), after.end());
    out.record = record;
    out.lastKeyIndex = rig.keyboard.LastKeyIndex();
  });
  tm->Run();
  PressKeys(*tm, keys + "{Esc}");
  EXPECT_TRUE(tm->Ended());
  return tm;
}

std::string Row(const TestMachine& tm, int row) {
  std::string s = Chars(tm, row, kLeft, kRight);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

struct KeyCase {
  const char* name;
  std::string text;
  std::uint16_t column;
  std::string keys;
  std::string after;
  std::vector<LineExit> exits;
  std::uint16_t cursorColumn;
  std::string shown;  // the first row of the window afterwards
  std::size_t beeps = 0;
};

const KeyCase kKeyCases[] = {
    {"overtype replaces", "abcdef\x1A", 0, "XY", "XYcdef\x1A", {}, 2, "XYcdef"},
    {"insert mode inserts", "abcdef\x1A", 0, "{Ins}XY", "XYabcdef\x1A", {}, 2, "XYabcdef"},
    {"Ins twice is overtype again", "abc\x1A", 0, "{Ins}{Ins}X", "Xbc\x1A", {}, 1, "Xbc"},
    {"at the line end overtype inserts", "ab\r\ncd\x1A", 2, "xy", "abxy\r\ncd\x1A", {}, 4, "abxy"},
    {"overtype over a TAB closes its gap", "a\tb\x1A", 1, "x", "axb\x1A", {}, 2, "axb"},
    {"a TAB typed goes to the next stop", "ab\x1A", 1, "{Ins}{Tab}", "a\tb\x1A", {}, 8, "a       b"},
    {"Del in the line", "abc\x1A", 1, "{Del}", "ac\x1A", {}, 1, "ac"},
    {"Del on the end marker does nothing", "abc\x1A", 3, "{Del}", "abc\x1A", {}, 3, "abc"},
    {"Del on CR LF joins", "ab\r\ncd\x1A", 2, "{Del}", "abcd\x1A", {LineExit::Joined}, 2, "ab"},
    {"Del on a lone CR joins", "ab\rcd\x1A", 2, "{Del}", "abcd\x1A", {LineExit::Joined}, 2, "ab"},
    {"Backspace at the start does nothing", "ab\x1A", 0, "{BS}", "ab\x1A", {}, 0, "ab"},
    {"Backspace takes the byte before", "abc\x1A", 2, "{BS}", "ac\x1A", {}, 1, "ac"},
    {"Left at the start does nothing", "abc\x1A", 0, "{Left}x", "xbc\x1A", {}, 1, "xbc"},
    {"Right stops at the CR", "ab\r\ncd\x1A", 1, "{Right}{Right}x", "abx\r\ncd\x1A", {}, 3, "abx"},
    {"Return on d of a-f splits there", "abcdef\x1A", 3, "{Ret}", "abc\r\ndef\x1A", {LineExit::Split}, 0, "abcdef"},
    {"Ctrl-X deletes to the line end", "abcdef\r\ngh\x1A", 2, "^X", "ab\r\ngh\x1A", {}, 2, "ab"},
    {"Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-\\ are typed", "\x1A", 0, "{Ins}^C^S^Q^\\", "\x03\x13\x11\x1C\x1A", {}, 4,
     "\x03\x13\x11\x1C"},
    {"LF and 1Ah are not typed", "ab\x1A", 0, "^J^Z", "ab\x1A", {}, 0, "ab", 2},
    {"Ctrl-Right goes to the line end", "abc\r\nd\x1A", 0, "{CtrlRight}z", "abcz\r\nd\x1A", {}, 4, "abcz"},
    {"keys for more than the line", "abc\r\nd\x1A", 0, "{Up}{Home}{End}{PgUp}{PgDn}{Down}",
     "abc\r\nd\x1A",
     {LineExit::LineUp, LineExit::TextTop, LineExit::TextEnd, LineExit::PageUp, LineExit::PageDown,
      LineExit::LineDown},
     0, "abc"},
    // A TAB from column 8 to 16: column 13 puts the cursor after it, Up keeps 13, a key that
    // keeps the column sets 16.
    {"the kept column inside a TAB survives Up", "abcdefgh\tij\x1A", 13, "{Up}", "abcdefgh\tij\x1A",
     {LineExit::LineUp}, 13, "abcdefgh        ij"},
    {"the kept column inside a TAB becomes its end", "abcdefgh\tij\x1A", 13, "{Del}", "abcdefgh\tj\x1A", {}, 16,
     "abcdefgh        j"},
};

TEST(LineEngine, KeysEditTheLine) {
  for (const KeyCase& c : kKeyCases) {
    Outcome out;
    auto tm = Edit({c.text, c.column}, c.keys, out);
    EXPECT_EQ(out.text, c.after) << c.name;
    EXPECT_EQ(out.exits, c.exits) << c.name;
    EXPECT_EQ(out.record.cursorColumn, c.cursorColumn) << c.name;
    EXPECT_EQ(Row(*tm, kTop), c.shown) << c.name;
    EXPECT_EQ(tm->Tones().size(), c.beeps) << c.name;
    EXPECT_EQ(out.record.modified, c.after != c.text ? 1 : 0) << c.name;
  }
}

std::string Letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

struct SidewaysCase {
  const char* name;
  std::string text;
  std::uint16_t column, scroll;
  std::string keys;
  LineExit exit;
  std::uint16_t cursorColumn;
  std::string after;
};

TEST(LineEngine, MovesPastTheWindowSidesAskTheWindowToScroll) {
  const std::string long45 = Letters(45) + "\x1A";
  const SidewaysCase cases[] = {
      {"Right past the right column", long45, 39, 0, "{Right}", LineExit::ScrollRight, 40, long45},
      {"typing past the right column", Letters(39) + "\x1A", 39, 0, "x", LineExit::ScrollRight, 40,
       Letters(39) + "x\x1A"},
      {"Ctrl-Right to an end beyond the window", long45, 0, 0, "{CtrlRight}", LineExit::LineEndBeyond, 45, long45},
      {"Left from the first byte shown", long45, 8, 8, "{Left}", LineExit::ScrollLeft, 7, long45},
      {"Ctrl-Left on a line scrolled sideways", long45, 20, 8, "{CtrlLeft}", LineExit::LineStartScrolled, 0, long45},
      {"Backspace from the first byte shown", long45, 8, 8, "{BS}", LineExit::BackspaceScrolled, 7,
       Letters(7) + long45.substr(8)},
  };
  for (const SidewaysCase& c : cases) {
    Outcome out;
    Edit({c.text, c.column, c.scroll}, c.keys, out);
    EXPECT_EQ(out.exits, std::vector<LineExit>{c.exit}) << c.name;
    EXPECT_EQ(out.record.cursorColumn, c.cursorColumn) << c.name;
    EXPECT_EQ(out.text, c.after) << c.name;
  }
}

TEST(LineEngine, FunctionAndAltKeysEndTheLineWithTheirIndex) {
  Outcome f3;
  Edit({"ab\x1A"}, "{F3}", f3);
  EXPECT_EQ(f3.exits, std::vector<LineExit>{LineExit::FunctionKey});
  EXPECT_EQ(f3.lastKeyIndex, 3);
  Outcome altB;
  Edit({"ab\x1A"}, "{Alt-B}", altB);
  EXPECT_EQ(altB.exits, std::vector<LineExit>{LineExit::AltKey});
  EXPECT_EQ(altB.lastKeyIndex, 1);
  // The Z-100's delete-line key is its Alt-D.
  Outcome z100;
  Edit({"ab\x1A", 0, 0, false, MachineKind::Z100}, "x{Alt-D}", z100);
  EXPECT_EQ(z100.text, "xb\x1A");
  EXPECT_EQ(z100.exits, std::vector<LineExit>{LineExit::AltKey});
  EXPECT_EQ(z100.lastKeyIndex, 3);
}

// Only an overtype that changes the layout after the cursor redraws the rest of the line.
TEST(LineEngine, OvertypeRedrawsTheRestOnlyAroundATab) {
  for (const auto& [text, redrawn] : {std::pair{std::string("abc\x1A"), false}, std::pair{std::string("\tbc\x1A"), true}}) {
    platform::TestMachineOptions options;
    TestMachine tm(options, [&](platform::Computer& c) {
      EngineRig rig(c, text);
      rig.console.SetCursor(kTop, 30);
      rig.console.WriteChar('#');  // stands for what a redraw erases
      rig.engine.editLine(rig.pool.buffer(1));
    });
    tm.Run();
    PressKeys(tm, "x{Esc}");
    EXPECT_EQ(Chars(tm, kTop, 30, 30), redrawn ? " " : "#") << text;
    EXPECT_EQ(Chars(tm, kTop, kLeft, kLeft), "x");
  }
}

TEST(LineEngine, StatusRowShowsTheColumnAndTheLineOfTheLineCount) {
  Outcome out;
  auto tm = Edit({"ab\r\ncd\r\nef\x1A"}, "{Ins}xyz", out);
  EXPECT_EQ(Chars(*tm, 25, 65, 80), "  4      1/3    ");
  // Line numbers above 32,767 are shown as they are.
  platform::TestMachineOptions options;
  TestMachine high(options, [](platform::Computer& c) {
    screen::Console console(c);
    screen::Keyboard keyboard(console);
    LineEngine engine(console, keyboard);
    EditBuffer record;
    record.base = static_cast<std::uint16_t>(c.dos.ProgramPsp() + editor::kSearchTextOffset / 16);
    record.capacity = 2;
    record.size = 1;
    c.machine.memory().Fill(Memory::Linear(record.base, 0), 1, editor::kEndMarker);
    record.topLine = 40000;
    record.cursorRow = 2;
    record.lineCount = 65535;
    console.SetWindow(25, 10, 25, 35);
    engine.editLine(record);
  });
  high.Run();
  EXPECT_EQ(Chars(high, 25, 70, 80), "40001/65535");
  PressKeys(high, "{Esc}");
}

struct BoundaryCase {
  const char* name;
  std::string text;
  std::size_t typed;     // letters typed in insert mode at the start of the line
  std::size_t inserted;  // how many the line took
};

// A line of up to 159 bytes with its line end is edited in the 160-byte copy and can grow to
// 160; a longer one in the buffer, as long as the buffer has room.
TEST(LineEngine, CopyModeEndsAt159BytesAndDirectModeGrowsWithTheBuffer) {
  const BoundaryCase cases[] = {
      {"159 bytes with CR LF", Letters(157) + "\r\nnext\x1A", 3, 1},
      {"160 bytes with CR LF", Letters(158) + "\r\nnext\x1A", 3, 3},
      {"last line of 159 bytes with its marker", Letters(158) + "\x1A", 2, 1},
      {"last line of 160 bytes with its marker", Letters(159) + "\x1A", 2, 2},
  };
  for (const BoundaryCase& c : cases) {
    Outcome out;
    auto tm = Edit({c.text}, "{Ins}" + std::string(c.typed, '#'), out);
    EXPECT_EQ(out.text, std::string(c.inserted, '#') + c.text) << c.name;
    EXPECT_EQ(out.record.size, c.text.size() + c.inserted) << c.name;
    EXPECT_EQ(tm->Tones().size(), c.typed - c.inserted) << c.name;
  }
}

struct FullCase {
  const char* name;
  std::string text;  // buffer 1 keeps no more room than its text rounded to paragraphs
  std::string keys;
  std::string after;
  std::size_t beeps;
};

TEST(LineEngine, AFullBufferBeepsAndKeepsItsText) {
  const std::string full = Letters(31) + "\x1A";
  const std::string roomForOne = Letters(30) + "\x1A";
  const std::string longLine = Letters(200) + "\x1A";  // direct mode, room for 7 more bytes
  const FullCase cases[] = {
      {"insert into a full buffer", full, "{Ins}#", full, 1},
      {"overtype in a full buffer", full, "#", "#" + full.substr(1), 0},
      {"Return in a full buffer", full, "{Ret}", full, 1},
      {"Return with room for the LF alone", roomForOne, "{Ret}", roomForOne, 1},
      {"direct mode up to the last byte", longLine, "{Ins}#########", "#######" + longLine, 2},
  };
  for (const FullCase& c : cases) {
    Outcome out;
    auto tm = Edit({c.text, 0, 0, true}, c.keys, out);
    EXPECT_EQ(out.text, c.after) << c.name;
    EXPECT_TRUE(out.exits.empty()) << c.name;
    EXPECT_EQ(tm->Tones().size(), c.beeps) << c.name;
  }
}

TEST(LineEngine, ReturnThatWouldMakeLine65536IsRefused) {
  std::string text;
  for (int i = 1; i < 65535; ++i) text += "\r\n";
  text += "\x1A";
  Outcome out;
  auto tm = Edit({text}, "{Ret}", out);
  EXPECT_EQ(out.record.lineCount, 65535);
  EXPECT_TRUE(out.exits.empty());
  EXPECT_EQ(out.text.size(), text.size());
  EXPECT_EQ(tm->Tones().size(), 1u);
}

// A text of binary bytes, lone CRs and LFs, without an end marker, ending at the very last byte
// of the address space: any read or write beyond it leaves the machine's memory, which the
// sanitizers report. The engine edits line after line at ever other places.
TEST(LineEngine, BinaryTextIsEditedWithoutLeavingIt) {
  constexpr std::uint16_t kParagraphs = 6;
  std::size_t calls = 0;
  EditBuffer last;
  platform::TestMachineOptions options;
  TestMachine tm(options, [&](platform::Computer& c) {
    screen::Console console(c);
    screen::Keyboard keyboard(console);
    LineEngine engine(console, keyboard);
    EditBuffer record;
    record.capacity = kParagraphs;
    record.base = static_cast<std::uint16_t>(0x10000 - kParagraphs);
    record.size = kParagraphs * 16;
    record.lineCount = 7;
    for (std::uint32_t i = 0; i < record.size; ++i) {
      static constexpr std::uint8_t kBytes[] = {'a', 0x0D, 0x09, 0x0A, 0xFF, 0x1A, 0x00, 0x0D, 0x0A, 'z', 0x80};
      c.machine.memory().Fill(Memory::Linear(record.base, i), 1, kBytes[(i * 7 + i / 5) % sizeof kBytes]);
    }
    console.SetControlMode(false);
    console.SetWindow(kTop, kLeft, kBottom, kRight);
    for (;;) {
      const LineExit exit = engine.editLine(record);
      ++calls;
      if (exit == LineExit::EscapeKey) break;
      if (record.size > 0) record.cursorLinePos = (record.cursorLinePos + 5) % (record.size + 2);
      record.cursorColumn = static_cast<std::uint16_t>((record.cursorColumn + 3) % 50);
      record.shownIndex = record.scrollColumn = 0;
    }
    last = record;
  });
  tm.Run();
  const std::string round = "{CtrlRight}{Ins}ab{Del}{Left}{BS}{Right}{Right}{Right}c{Ins}d^X{Ret}{Del}{Down}";
  for (int i = 0; i < 40; ++i) PressKeys(tm, round);
  PressKeys(tm, "{Esc}");
  ASSERT_TRUE(tm.Ended());
  EXPECT_GT(calls, 40u);
  EXPECT_LE(last.size, kParagraphs * 16u);
}

}  // namespace
