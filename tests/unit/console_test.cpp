// The console's text rules read back from video memory, on both machines.
#include "screen/console.h"

#include <gtest/gtest.h>

#include "machine/bios_data.h"
#include "support/run_console.h"

namespace {

using platform::MachineKind;
using screen::Console;
using testing_support::Chars;
using testing_support::RunConsole;

// Scripts of Console calls run on an emulated machine through RunConsole, and the tests then read
// the result back from the returned TestMachine: characters, attributes, cursor, tones and the
// bytes that went to the console driver. What Console itself reports is copied out through
// captured variables, because the object is handed to the script alone. Rows and columns count
// from 1 in Console, Chars and Attr, but from 0 in the Screen() snapshot. The IBM tests switch
// reverse video with the two strings here, which end in a zero for WriteString; the plane test on
// the Z-100 asks GetReverseCodes for its own.
constexpr std::uint8_t kOn[] = {0x1B, 0x5B, 0x37, 0x6D, 0}, kOff[] = {0x1B, 0x5B, 0x30, 0x6D, 0};

// Adds 1 to the snapshot's zero-based position, so that results compare directly with SetCursor
// arguments: snapshot row 4, column 16 becomes {5, 17}.
std::pair<int, int> CursorOf(const platform::TestMachine& tm) {
  const auto shot = tm.Screen();
  return {shot.cursorRow + 1, shot.cursorCol + 1};
}

// A text written at a place in a window, and what the row shows afterwards.
struct RunCase {
  // Printed on failure and also turned into the test's name, so two cases must still differ once
  // punctuation and spaces have become underscores.
  const char* name;
  // Starting column, counted from 1; it may lie right of the window, as 17 does with a window that
  // ends at 16.
  int col;
  std::string text;
  bool controlMode, showControls, fullWidth;
  std::string expected;  // columns 1-16 of the row
  // Column after the write. It can pass the window's edge: 17 after a clipped run, 19 after a
  // full-width one.
  int cursorCol;
};

class TextRules : public ::testing::TestWithParam<RunCase> {};

TEST_P(TextRules, WritesRowAndMovesCursor) {
  const RunCase& c = GetParam();
  auto tm = RunConsole(MachineKind::IbmColor, [&](Console& con) {
    // The arguments are top, left, bottom, right. The window covers the same 16 columns that Chars
    // reads below, so output beyond column 16 shows up in the cursor position alone.
    con.SetWindow(1, 1, 25, 16);
    con.SetControlMode(c.controlMode);
    con.SetShowControls(c.showControls);
    con.SetCursor(5, c.col);
    // Holds for one write, so it comes directly before WriteText.
    if (c.fullWidth) con.FullWidthOnce();
    // The length is passed along because one case has a NUL in the middle, where a C string would
    // end after "A".
    con.WriteText(c.text.data(), c.text.size());
  });
  EXPECT_EQ(Chars(*tm, 5, 1, 16), c.expected) << c.name;
  EXPECT_EQ(CursorOf(*tm), std::make_pair(5, c.cursorCol)) << c.name;
}

// Tab stops are 8 columns apart: a tab at column 5 fills 5 to 8, X lands in 9 and the cursor ends
// at 10. Clipping drops the rest of a run: "ABCDE" from column 14 writes ABC in 14 to 16 and
// leaves the cursor at 17. With control mode off, CR and LF take a cell each, so the four
// characters of "A\r\nB" leave the cursor at 5; with it on, CR goes back to the left column and
// takes no cell.
INSTANTIATE_TEST_SUITE_P(
    Console, TextRules,
    ::testing::Values(
        RunCase{"clipped at the right column", 14, "ABCDE", false, false, false, std::string(13, ' ') + "ABC", 17},
        RunCase{"run right of the window writes nothing", 17, "AB", false, false, false, std::string(16, ' '), 17},
        RunCase{"full width once passes the right column", 15, "ABCD", false, false, true,
                std::string(14, ' ') + "AB", 19},
        RunCase{"tab at column 1 fills 8", 1, "\tX", false, false, false, "        X       ", 10},
        RunCase{"tab at column 5 fills 4", 5, "\tX", false, false, false, "        X       ", 10},
        RunCase{"tab at column 9 fills 8", 9, "\tX", false, false, false, std::string(16, ' '), 17},
        RunCase{"tab shown as a dot", 3, "\tX", false, true, false, "  \xFA     X       ", 10},
        RunCase{"CR LF in the editor: blank then the LF glyph", 1, "A\r\nB", false, false, false,
                "A \nB            ", 5},
        RunCase{"CR LF with controls shown", 1, "A\r\nB", false, true, false, "A\x16\nB            ", 5},
        RunCase{"CR returns to the left column", 4, "ABC\rX", true, false, false, "X  ABC          ", 2},
        RunCase{"SUB as a blank with control mode off", 1, "A\x1a" "B", false, false, false, "A B             ", 4},
        RunCase{"SUB as an arrow with control mode on", 1, "A\x1a" "B", true, false, false,
                "A\x1a" "B             ", 4},
        RunCase{"SUB shown as a diamond", 1, "A\x1a" "B", true, true, false, "A\x04" "B             ", 4},
        RunCase{"BEL and ESC are glyphs with control mode off", 1, "\x07\x1bQ", false, false, false,
                "\x07\x1bQ             ", 4},
        RunCase{"a NUL is an ordinary character", 1, std::string("A\0B", 3), false, false, false,
                std::string("A\0B", 3) + std::string(13, ' '), 4}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a parameterised test's name,
      // hence the replacement of everything else.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Foreground 14 on background 1 gives the normal attribute 0x1E, with the background in the high
// half and the foreground in the low one.
TEST(Console, ReverseCodesSwitchTheAttributeAndEraseUsesNormalColours) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetForeground(14);
    con.SetBackground(1);
    con.SetCursor(3, 1);
    con.WriteString(kOn);
    con.WriteString("MSG");
    con.WriteString(kOff);
    con.WriteString("ok");
    // Reverse is on again when the erase starts at column 6. Columns 6 and 80 must still come out
    // as 0x1E, which shows that the erase does not take the current attribute.
    con.WriteString(kOn);
    con.EraseToEndOfLine();
  });
  // The reverse codes take up no columns: MSG is followed directly by ok.
  EXPECT_EQ(Chars(*tm, 3, 1, 5), "MSGok");
  // Reverse swaps foreground and background; the bright bit is lost in the background.
  EXPECT_EQ(tm->Attr(3, 1), 0x61);
  EXPECT_EQ(tm->Attr(3, 4), 0x1E);
  EXPECT_EQ(tm->Attr(3, 6), 0x1E);
  EXPECT_EQ(tm->Attr(3, 80), 0x1E);
}

TEST(Console, ColourSettersIgnoreOutOfRangeValuesAndMonochrome) {
  std::uint8_t colourAttr = 0, monoAttr = 0;
  RunConsole(MachineKind::IbmEga, [&](Console& con) {
    // A valid colour goes in first, so that an ignored 16 can be told from one that was reduced to
    // another value: the result stays 5.
    con.SetForeground(5);
    con.SetForeground(16);
    // Backgrounds end at 7. Background 0 stays in force and the attribute remains 0x05.
    con.SetBackground(8);
    con.SetGraphicsColor(-1);
    colourAttr = con.state().normalAttr;
  });
  // On the monochrome machine both values are in range, yet the attribute keeps its 0x07.
  RunConsole(MachineKind::IbmMono, [&](Console& con) {
    con.SetForeground(5);
    con.SetBackground(3);
    monoAttr = con.state().normalAttr;
  });
  EXPECT_EQ(colourAttr, 0x05);
  EXPECT_EQ(monoAttr, 0x07);
}

TEST(Console, BoxCharactersUseTheGraphicsColourOnTheCurrentBackground) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetForeground(7);
    con.SetBackground(1);
    con.SetGraphicsColor(12);
    con.SetCursor(1, 1);
    // The literal is split before B because B is a hex digit and would otherwise be read as part
    // of the \xCD escape.
    con.WriteString("A\xBA\xCD" "B");
    con.WriteString(kOn);
    con.WriteString("\xC4");
  });
  EXPECT_EQ(tm->Attr(1, 1), 0x17);
  // The box character keeps background 1 and takes 12 (0xC) as its foreground, while the letters
  // on both sides stay 0x17.
  EXPECT_EQ(tm->Attr(1, 2), 0x1C);
  EXPECT_EQ(tm->Attr(1, 3), 0x1C);
  EXPECT_EQ(tm->Attr(1, 4), 0x17);
  EXPECT_EQ(tm->Attr(1, 5), 0x7C);  // reverse background 7, graphics foreground
}

TEST(Console, HiliteOnceColoursOnlyTheNextRun) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetForeground(7);
    con.SetHiliteColor(14);
    con.SetCursor(1, 1);
    con.HiliteOnce();
    // The tab ends the highlighted run: A and B are drawn in colour 14, the tab fills columns 3 to
    // 8, and C in column 9 is back to 0x07.
    con.WriteString("AB\tC");
  });
  EXPECT_EQ(tm->Attr(1, 1), 0x0E);
  EXPECT_EQ(tm->Attr(1, 2), 0x0E);
  EXPECT_EQ(tm->Attr(1, 9), 0x07);
}

TEST(Console, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetForeground(7);
    // Without control mode the line feed below would be drawn as a glyph instead of moving the
    // cursor.
    con.SetControlMode(true);
    for (int r = 1; r <= 25; ++r) {
      con.SetCursor(r, 1);
      con.FullWidthOnce();
      // Row 1 is filled with A and row 25 with Y, so a letter tells which row a cell came from.
      std::string row(80, static_cast<char>('A' + r - 1));
      con.WriteText(row.data(), row.size());
    }
    // Narrowed only after the fill, so column 80 holds text that the scroll must leave alone.
    con.SetWindow(1, 1, 25, 79);
    con.SetCursor(25, 10);
    con.WriteString("\n");
  });
  // Columns 1 to 79 moved up from row 2, while column 80 still has the A of row 1.
  EXPECT_EQ(Chars(*tm, 1), std::string(79, 'B') + "A");
  EXPECT_EQ(Chars(*tm, 24), std::string(79, 'Y') + "X");
  EXPECT_EQ(Chars(*tm, 25), std::string(79, ' ') + "Y");
  // A line feed keeps the column; on the bottom row the text moves and the cursor stays.
  EXPECT_EQ(CursorOf(*tm), std::make_pair(25, 10));
}

TEST(Console, EraseStopsAtTheWindowUnlessFullWidth) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    for (int r : {1, 2}) {
      // Six characters from column 75 put the exclamation mark in column 80, the one column
      // outside the window set below.
      con.SetCursor(r, 75);
      con.FullWidthOnce();
      con.WriteString("VWXYZ!");
    }
    con.SetWindow(1, 1, 25, 79);
    con.SetCursor(1, 80);
    con.EraseToEndOfLine();
    con.SetCursor(2, 80);
    // Lifts the window's limit for the next erase, so that column 80 is blanked in row 2 but not
    // in row 1.
    con.FullWidthOnce();
    con.EraseToEndOfLine();
  });
  EXPECT_EQ(Chars(*tm, 1, 75, 80), "VWXYZ!");
  EXPECT_EQ(Chars(*tm, 2, 75, 80), "VWXYZ ");
}

TEST(Console, SmallOperations) {
  std::pair<int, int> afterRepeat, afterRight, afterSave;
  auto tm = RunConsole(MachineKind::IbmMono, [&](Console& con) {
    con.SetCursor(7, 7);
    // A count of zero writes nothing and leaves the cursor where it was.
    con.WriteRepeated('*', 0);
    afterRepeat = con.GetCursor();
    // A column far beyond the screen; after the step to the right the cursor is reported at column
    // 80.
    con.SetCursor(2, 200);
    con.CursorRight();
    afterRight = con.GetCursor();
    con.SetCursor(4, 4);
    con.SaveCursor();
    con.SetCursor(9, 9);
    con.RestoreCursor();
    afterSave = con.GetCursor();
    // Much longer than a row, to show that a long string still fills row 10 to its last column.
    std::string longText(2100, 'x');
    con.SetCursor(10, 1);
    con.WriteString(longText.c_str());
  });
  EXPECT_EQ(afterRepeat, std::make_pair(7, 7));
  EXPECT_EQ(afterRight, std::make_pair(2, 80));
  EXPECT_EQ(afterSave, std::make_pair(4, 4));
  EXPECT_EQ(Chars(*tm, 10), std::string(80, 'x'));
}

TEST(Console, EscapeThatIsNoCodeGoesToTheConsoleDriverInControlMode) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetControlMode(true);
    con.SetCursor(1, 1);
    // A and B come before the escape and are not passed to the driver. From the ESC on, the rest
    // of the string goes there, CD included.
    con.WriteString("AB\x1b[2JCD");
    con.WriteString("\x07");
  });
  EXPECT_EQ(tm->ConsoleBytes(), "\x1b[2JCD\x07");
  // Stops the test here if there is no tone, since the next line reads the first element.
  ASSERT_EQ(tm->Tones().size(), 1u);
  EXPECT_EQ(tm->Tones()[0].source, platform::Tone::Source::Bell);
}

struct DetectCase {
  MachineKind kind;
  screen::DisplayKind display;
  std::uint8_t attr;
  int graphics;
  // Values expected in CRTC registers 10 and 11, the first and last scan line of the cursor.
  std::uint8_t normalShape[2], insertShape[2];
};

TEST(Console, DetectionAndCursorShapesOnEveryMachine) {
  const DetectCase cases[] = {
      {MachineKind::IbmMono, screen::DisplayKind::M, 0x07, 7, {0x0C, 0x0D}, {0x01, 0x0C}},
      {MachineKind::IbmColor, screen::DisplayKind::C, 0x02, 3, {0x06, 0x07}, {0x00, 0x07}},
      {MachineKind::IbmEga, screen::DisplayKind::E, 0x02, 3, {0x0B, 0x0D}, {0x01, 0x0C}},
      {MachineKind::Z100, screen::DisplayKind::M, 0x07, 7, {0x48, 0x48}, {0x40, 0x48}},
  };
  for (const DetectCase& c : cases) {
    screen::VideoState state;
    std::uint8_t normal[2], insert[2], hidden[2];
    bool z = false;
    auto tm = RunConsole(c.kind, [&](Console& con) {
      auto& m = con.computer().machine;
      // Reads both cursor registers at once. It has to run between the cursor calls, as each of
      // them overwrites the shape before it.
      auto regs = [&](std::uint8_t* out) {
        out[0] = m.CrtcRegister(10);
        out[1] = m.CrtcRegister(11);
      };
      z = con.DetectMachine();
      // Copied after DetectMachine, so the checks below see what detection stored.
      state = con.state();
      con.CursorNormal();
      regs(normal);
      con.CursorInsert();
      regs(insert);
      con.CursorHide();
      regs(hidden);
    });
    EXPECT_EQ(z, c.kind == MachineKind::Z100);
    EXPECT_EQ(state.machine, c.kind);
    EXPECT_EQ(state.display, c.display);
    EXPECT_EQ(state.normalAttr, c.attr);
    EXPECT_EQ(state.graphicsColor, c.graphics);
    EXPECT_EQ(normal[0], c.normalShape[0]);
    EXPECT_EQ(normal[1], c.normalShape[1]);
    EXPECT_EQ(insert[0], c.insertShape[0]);
    EXPECT_EQ(insert[1], c.insertShape[1]);
    EXPECT_EQ(hidden[0], 0xFF);
    EXPECT_EQ(hidden[1], 0xFF);
    // CursorHide was the last call of the script, so the final snapshot shows a hidden cursor.
    EXPECT_EQ(tm->Screen().cursorShape, platform::CursorShape::Hidden);
  }
}

TEST(Console, ReverseCodesDifferByMachine) {
  std::uint8_t ibmOn[4], ibmOff[4], zOn[4], zOff[4];
  RunConsole(MachineKind::IbmEga, [&](Console& con) { con.GetReverseCodes(ibmOn, ibmOff); });
  RunConsole(MachineKind::Z100, [&](Console& con) { con.GetReverseCodes(zOn, zOff); });
  EXPECT_EQ(std::string(ibmOn, ibmOn + 4), "\x1b[7m");
  EXPECT_EQ(std::string(ibmOff, ibmOff + 4), "\x1b[0m");
  // The Z-100 codes are two bytes filled up with zeros to four. The explicit length keeps those
  // zeros in the comparison.
  EXPECT_EQ(std::string(zOn, zOn + 4), std::string("\x1bp\0\0", 4));
  EXPECT_EQ(std::string(zOff, zOff + 4), std::string("\x1bq\0\0", 4));
}

TEST(Console, ResetScreenSetsTheVideoModeAgain) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    con.SetBackground(4);
    con.SetCursor(5, 5);
    con.WriteString("text");
    con.CursorHide();
    con.ResetScreen();
  });
  EXPECT_EQ(Chars(*tm, 5), std::string(80, ' '));
  // This cell had been written on background 4; the reset brings back 0x07 along with the blank,
  // and the underline cursor after CursorHide.
  EXPECT_EQ(tm->Attr(5, 5), 0x07);
  EXPECT_EQ(tm->Screen().cursorShape, platform::CursorShape::Underline);
}

TEST(Console, BeepIsOneToneOfTwoTicks) {
  auto ibm = RunConsole(MachineKind::IbmColor, [](Console& con) { con.Beep(); });
  ASSERT_EQ(ibm->Tones().size(), 1u);
  ASSERT_EQ(ibm->Tones()[0].segments.size(), 1u);
  EXPECT_NEAR(ibm->Tones()[0].segments[0].hz, 582.6, 0.1);
  // A length of 2 or 3 ticks is accepted.
  EXPECT_GE(ibm->Tones()[0].segments[0].ticks, 2u);
  EXPECT_LE(ibm->Tones()[0].segments[0].ticks, 3u);
  auto z = RunConsole(MachineKind::Z100, [](Console& con) { con.Beep(); });
  ASSERT_EQ(z->Tones().size(), 1u);
  EXPECT_EQ(z->Tones()[0].source, platform::Tone::Source::KeyboardBeep);
}

// --- the Z-100 plane ---

TEST(Z100Console, ReverseVideoInvertsEveryGlyphByteAndHiliteOnceDrawsNormal) {
  auto tm = RunConsole(MachineKind::Z100, [](Console& con) {
    // One byte longer than the four-byte codes and zeroed, so that WriteString finds an end.
    std::uint8_t on[5] = {}, off[5] = {};
    con.GetReverseCodes(on, off);
    con.SetCursor(2, 1);
    con.WriteString(on);
    con.WriteString("A B");
    // Asked for while reverse is on: C comes out in normal video, and D after it is normal because
    // reverse was switched off.
    con.HiliteOnce();
    con.WriteString("C");
    con.WriteString(off);
    con.WriteString("D");
  });
  const auto& mem = tm->computer().machine.memory();
  auto planeByte = [&](int row0, int scan, int col0) {
    return mem.Read8(platform::layout::kZ100Plane, static_cast<std::uint16_t>(row0 * 0x800 + scan * 0x80 + col0));
  };
  const std::uint8_t a[9] = {0x00, 0x1C, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x22, 0x00};
  for (int s = 0; s < 9; ++s) {
    // Reverse video stores the complement of the glyph byte, so 0x1C in the font is 0xE3 in the
    // plane.
    EXPECT_EQ(planeByte(1, s, 0), a[s] ^ 0xFF);
    EXPECT_EQ(planeByte(1, s, 1), 0xFF);  // the blank becomes a solid cell
  }
  const auto shot = tm->Screen();
  // The snapshot recognises the inverted pattern as the same letter and reports the reversal in
  // the attribute, 0x70.
  EXPECT_EQ(shot.at(1, 0).ch, 'A');
  EXPECT_EQ(shot.at(1, 0).attr, 0x70);
  EXPECT_EQ(shot.at(1, 1).ch, ' ');
  EXPECT_EQ(shot.at(1, 1).attr, 0x70);
  EXPECT_EQ(shot.at(1, 3).ch, 'C');
  EXPECT_EQ(shot.at(1, 3).attr, 0x07);
  EXPECT_EQ(shot.at(1, 4).ch, 'D');
  EXPECT_EQ(shot.at(1, 4).attr, 0x07);
}

TEST(Z100Console, ClearScreenEnablesTheStatusLineAndClearsThroughTheDriver) {
  auto tm = RunConsole(MachineKind::Z100, [](Console& con) {
    con.SetCursor(25, 1);
    con.FullWidthOnce();
    con.WriteString("bottom");
    con.SetCursor(3, 3);
    con.WriteString("gone");
    con.ClearScreen();
    con.SetCursor(25, 2);
    con.WriteString("status");
  });
  // The text written before and after leaves no trace here: it goes to the plane, not through the
  // driver. The literal is split because E is a hex digit.
  EXPECT_EQ(tm->ConsoleBytes(), "\x1bx1\x1b" "E");
  EXPECT_EQ(Chars(*tm, 3, 1, 10), std::string(10, ' '));
  // The blank in column 1 shows that "bottom" was cleared, and the rest that row 25 can be written
  // afterwards.
  EXPECT_EQ(Chars(*tm, 25, 1, 8), " status ");
}

TEST(Z100Console, LineFeedScrollsTheWindowsColumnsOfThePlane) {
  auto tm = RunConsole(MachineKind::Z100, [](Console& con) {
    con.SetControlMode(true);
    con.ClearScreen();
    // Rows 2 to 4 and columns 3 to 6. SetCursor below still takes screen positions, so rows 1 and
    // 5 can be filled too.
    con.SetWindow(2, 3, 4, 6);
    for (int r = 1; r <= 5; ++r) {
      con.SetCursor(r, 1);
      con.FullWidthOnce();
      con.WriteString(std::string(8, static_cast<char>('0' + r)).c_str());
    }
    con.SetCursor(4, 3);
    con.WriteString("\n");
  });
  EXPECT_EQ(Chars(*tm, 1, 1, 8), "11111111");
  // Columns 3 to 6 come from row 3 and the outer columns stay, giving 22 3333 22. In row 4 the
  // same four columns turn blank.
  EXPECT_EQ(Chars(*tm, 2, 1, 8), "22333322");
  EXPECT_EQ(Chars(*tm, 3, 1, 8), "33444433");
  EXPECT_EQ(Chars(*tm, 4, 1, 8), "44    44");
  EXPECT_EQ(Chars(*tm, 5, 1, 8), "55555555");
}

}  // namespace
