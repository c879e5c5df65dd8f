// Alt-K, Alt-H and Alt-P as a user meets them: the status page's table, figures and bar, its
// edit pass and save, the help screen, and printing the active text or the marked block.
#include <gtest/gtest.h>

#include <string>

#include "support/editor_session.h"

namespace {

using platform::TestMachine;
using namespace testing_support;

// The paragraphs of the editor's pool: the last block of the arena that the program owns.
std::uint32_t PoolParagraphs(const TestMachine& tm) {
  const platform::Memory& memory = tm.computer().machine.memory();
  const std::uint16_t psp = tm.computer().dos.ProgramPsp();
  std::uint32_t pool = 0;
  // The walk starts at the program's own block, whose header lies one paragraph below the PSP. In
  // a header, byte 0 is 'Z' on the last block, the word at 1 is the owner and the word at 3 the
  // size in paragraphs without the header.
  for (std::uint16_t mcb = static_cast<std::uint16_t>(psp - 1);;) {
    const std::uint16_t size = memory.Read16(mcb, 3);
    // Later blocks overwrite the result, so the last owned one wins; 0 comes back if the program
    // owns none.
    if (memory.Read16(mcb, 1) == psp) pool = size;
    if (memory.Read8(mcb, 0) == 'Z') return pool;
    // The extra 1 steps over the header itself: a block of 10h paragraphs with its header at 2000h
    // is followed by a header at 2011h.
    mcb = static_cast<std::uint16_t>(mcb + size + 1);
  }
}

// Pads on the left: 57 in width 3 gives " 57". The value must fit, as with more digits than
// `width` the subtraction wraps and the string constructor throws.
std::string Right(std::uint32_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(width - digits.size(), ' ') + digits;
}

// Counts full-block characters and stops at the first other one, so the result is 0 to 50 and one
// cell stands for 2% of the pool.
int BarLength(const TestMachine& tm) {
  int n = 0;
  while (n < 50 && Chars(tm, 18, 16 + n, 16 + n) == "\xDB") ++n;
  return n;
}

TEST(EditorStatus, ThePageListsEveryWindowSlotWithItsBuffer) {
  Session s;
  s.File("a.txt", Lines({"one", "two", "three"}));
  s.Start();
  // X makes buffer 1 modified and the two F8 mark a block, which gives the Y under MOD and under
  // MARK on row 8. F2 opens window 2 on its own buffer, so slot 2 shows size 1 where slots 3 and 4
  // show 0.
  s.Keys("e{Ins}X{F8}{F8}{F2}{Alt-K}");
  const TestMachine& tm = *s.tm;
  EXPECT_EQ(Chars(tm, 4, 20, 33), "WINDOW BUFFERS") << ScreenText(tm);
  EXPECT_EQ(Chars(tm, 4, 60, 72), "CONFIGURATION");
  EXPECT_EQ(Chars(tm, 6, 3, 50), "\xBA W-B  FILENAME        LINES   SIZE  MOD  MARK \xBA");
  EXPECT_EQ(Chars(tm, 5, 3, 4) + Chars(tm, 5, 50, 50), "\xC9\xCD\xBB");
  EXPECT_EQ(Chars(tm, 7, 3, 3) + Chars(tm, 7, 50, 50) + Chars(tm, 12, 3, 3), "\xC7\xB6\xC8");
  EXPECT_EQ(Chars(tm, 8, 3, 50), "\xBA 1-1  A.TXT               3     17   Y     Y  \xBA");
  EXPECT_EQ(Chars(tm, 9, 3, 50), "\xBA 2-2                      1      1            \xBA");
  EXPECT_EQ(Chars(tm, 10, 5, 37), "3-3                      1      0");
  EXPECT_EQ(Chars(tm, 11, 5, 37), "4-4                      1      0");
  EXPECT_EQ(Chars(tm, 6, 54, 78), "\xBA ENHANCED   VIDEO:   N \xBA");
  EXPECT_EQ(Chars(tm, 7, 56, 78), "FOREGROUND COLOR:   2 \xBA");
  EXPECT_EQ(Chars(tm, 8, 56, 77), "BACKGROUND COLOR:   0 ");
  EXPECT_EQ(Chars(tm, 11, 56, 77), "HI-LITE    COLOR:  14 ");
  EXPECT_EQ(Chars(tm, 12, 56, 77), "VERTICAL   SPLIT:  41 ");
  EXPECT_EQ(Chars(tm, 13, 56, 77), "HORIZONTAL SPLIT:  13 ");
  EXPECT_EQ(Chars(tm, 14, 54, 54) + Chars(tm, 14, 78, 78), "\xC8\xBC");
  EXPECT_EQ(Chars(tm, 16, 32, 46), "CONSUMED MEMORY");
  EXPECT_EQ(Chars(tm, 20, 15, 16) + Chars(tm, 20, 40, 40), "0k\xAB");
  // The figure counts thousands of bytes, not 1,024s, and drops the rest: 20,000 paragraphs are
  // 320,000 bytes, "320k".
  EXPECT_EQ(Chars(tm, 20, 63, 66), Right(PoolParagraphs(tm) * 16 / 1000, 3) + "k");
  // Sizes 17 and 1 round up to two paragraphs and one. That is far below 2% of the pool, yet one
  // cell shows.
  EXPECT_EQ(BarLength(tm), 1);  // three paragraphs of texts
  EXPECT_EQ(Chars(tm, 24, 3, 78), std::string(76, '\xC4'));
  EXPECT_EQ(Trimmed(Chars(tm, 25, 1, 80)), "  E-Edit, X-Exit:");
  s.Keys(" ");  // back to the windows, the buffers as they were
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B2");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 40)), "Xone");
}

TEST(EditorStatus, TheBarShowsTheShareOfThePoolThatTheTextsTake) {
  Session s;
  s.options.conventionalKB = 100;
  s.File("a.txt", "");
  s.Start();
  s.Keys("e{Alt-K}");
  const std::uint32_t pool = PoolParagraphs(*s.tm);
  EXPECT_EQ(BarLength(*s.tm), 1);
  s.Keys("{Esc}");
  // The file can only be made now, as its size depends on the running program's pool. It ends one
  // byte short of pool / 2 paragraphs, so it still rounds up to that many and the bar fills 25 of
  // its 50 cells.
  s.File("half.txt", std::string(pool / 2 * 16 - 1, 'h'));
  s.Keys("{Alt-E}^XHALF.TXT{Ret}");
  EXPECT_EQ(Message(*s.tm), "Read OK");
  s.Keys("{Alt-K}");
  EXPECT_EQ(BarLength(*s.tm), 25);
}

TEST(EditorStatus, TheEditPassRefusesOutOfRangeValuesAndAppliesColoursAtOnce) {
  Session s;
  s.File("a.txt", "text");
  s.Start();
  s.Keys("e{Alt-K}E");
  TestMachine& tm = *s.tm;
  EXPECT_EQ(Trimmed(tm.Row(25)), "");
  EXPECT_EQ(Chars(tm, 6, 75, 77), "[N]");
  // Takes the tone count afresh for each entry and wants exactly one more, so a second beep fails
  // as silence does.
  const auto refused = [&](const std::string& keys) {
    const std::size_t tones = s.Tones();
    s.Keys(keys);
    EXPECT_EQ(s.Tones(), tones + 1) << keys;
  };
  s.Keys("{Ret}");
  refused("^X16{Ret}");
  EXPECT_EQ(Chars(tm, 7, 74, 77), "[2 ]");  // asked again, with the value it had
  s.Keys("^X5{Ret}");
  EXPECT_EQ(tm.Attr(4, 20) & 0x0F, 5);
  // Up goes back to the foreground and Ret passes it unchanged, so the 8 below reaches the
  // background. A text attribute has four bits for the foreground but three for the background,
  // hence the limits 15 and 7.
  s.Keys("{Up}{Ret}");
  refused("^X8{Ret}");
  s.Keys("^X1{Ret}");
  EXPECT_EQ(tm.Attr(4, 20) >> 4, 1);
  // Three Ret keep the fields on rows 9 to 11 and lead to the vertical split.
  s.Keys("{Ret}{Ret}{Ret}");
  refused("^X2{Ret}");
  refused("^X79{Ret}");
  s.Keys("^X60{Ret}");
  refused("^X23{Ret}");
  s.Keys("^X10{Ret}");
  EXPECT_EQ(Chars(tm, 7, 75, 76) + Chars(tm, 8, 75, 76) + Chars(tm, 12, 75, 76) + Chars(tm, 13, 75, 76), " 5 16010");
  EXPECT_EQ(Trimmed(Chars(tm, 25, 1, 80)), "  E-Edit, X-Exit, S-Save:");
  s.Keys("X{F2}{F3}");  // the splits take effect with the next frame
  EXPECT_EQ(Chars(tm, 1, 60, 60) + Chars(tm, 10, 1, 1), "\xCB\xCC") << ScreenText(tm);
}

TEST(EditorStatus, SSavesTheEditorsPartIntoPlixCfgOnlyAfterAnEditPass) {
  Session s;
  services::Settings settings;
  settings.directoryColor = 9;
  WriteConfig(s.f, settings);
  s.File("a.txt", "text");
  s.Start();
  s.Keys("e{Alt-K}");
  const std::size_t tones = s.Tones();
  s.Keys("S");
  EXPECT_EQ(s.Tones(), tones + 1);
  s.Keys("EY{Ret}{Esc}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 1, 80)), "  E-Edit, X-Exit, S-Save:");
  s.Keys("S");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 1, 80)), "  E-Edit, X-Exit:");
  const std::string saved = Contents(s.f.path() + "/plix/plix.cfg");
  ASSERT_EQ(saved.size(), 340u);
  EXPECT_EQ(saved.substr(0, 2), std::string("\x09\x00", 2));
  EXPECT_EQ(saved.substr(325), std::string("\x01\x02\x00\x00\x00\x03\x00\x07\x00\x0E\x00\x29\x00\x0D\x00", 15));
}

TEST(EditorStatus, SIsNotOfferedWithoutAPlaceForPlixCfg) {
  Session s;
  // DOS 3 and later put the program's own path behind the environment; DOS 2 does not, so the
  // program can't learn its folder from there.
  s.options.dosMajor = 2;  // and no PLIX= in the environment
  s.File("a.txt", "text");
  s.Start();
  s.Keys("e{Alt-K}E{Esc}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 1, 80)), "  E-Edit, X-Exit:");
  const std::size_t tones = s.Tones();
  s.Keys("S");
  EXPECT_EQ(s.Tones(), tones + 1);
  EXPECT_FALSE(std::filesystem::exists(s.f.path() + "/plix/plix.cfg"));
}

TEST(EditorStatus, TheHelpScreenListsTheCommands) {
  for (const char* key : {"{Alt-H}", "{F7}"}) {
    Session s;
    s.File("a.txt", "text");
    s.Start();
    s.Keys(std::string("e") + key);
    const TestMachine& tm = *s.tm;
    EXPECT_EQ(Chars(tm, 1, 31, 48), "EDITOR HELP SCREEN");
    EXPECT_EQ(Chars(tm, 2, 1, 2) + Chars(tm, 2, 46, 48) + Chars(tm, 2, 79, 80), "\xC9\xCD\xCD\xD1\xCD\xCD\xBB");
    EXPECT_EQ(Chars(tm, 23, 1, 1) + Chars(tm, 23, 47, 47) + Chars(tm, 23, 80, 80), "\xC8\xCF\xBC");
    EXPECT_EQ(tm.Row(3), "\u2551 ALT-A  ASCII (Mask 8th Bit) Convert         \u2502 F0   Generate ALT Key  (Z-100) \u2551");
    EXPECT_EQ(Trimmed(Chars(tm, 15, 3, 46)), "ALT-R  Replace, Search and");
    EXPECT_EQ(Trimmed(Chars(tm, 16, 49, 79)), "");
    EXPECT_EQ(Trimmed(Chars(tm, 22, 3, 46)), "CTRL-RIGHT  Moves Cursor to End of Line");
    EXPECT_EQ(Trimmed(Chars(tm, 22, 49, 79)), "     ever memory required.");
    EXPECT_EQ(Trimmed(tm.Row(25)), "Press Any Key to Continue");
    s.Keys("q");
    EXPECT_EQ(WindowRow(tm, 2), "text");
    EXPECT_EQ(Chars(tm, 25, 62, 63), "B1");
  }
}

TEST(EditorPrint, PrintsTheWholeTextWithALineEndAfterTheLastLine) {
  Session s;
  s.File("a.txt", Lines({"one\ttab", "", "three"}));
  s.Start();
  s.Keys("e{Alt-P}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 34)), "Ready Printer, Press Return");
  s.Keys("x");  // refused
  EXPECT_TRUE(s.tm->PrinterBytes().empty());
  s.Keys("{Ret}");
  EXPECT_EQ(s.tm->PrinterBytes(), "one\ttab\r\n\r\nthree\r\n");
  EXPECT_EQ(Message(*s.tm), "");
  // The printer's bytes add up over the test, so the same bytes again show that Escape printed
  // nothing.
  s.Keys("{Alt-P}{Esc}");
  EXPECT_EQ(s.tm->PrinterBytes(), "one\ttab\r\n\r\nthree\r\n");
}

TEST(EditorPrint, PrintsTheMarkedBlockOfAnotherBuffer) {
  Session s;
  s.File("a.txt", Numbered(6));
  s.Start();
  s.Keys("e{Down}{F8}{Down}{F8}{F2}{Alt-P}{Ret}");
  EXPECT_EQ(s.tm->PrinterBytes(), "line 2\r\nline 3\r\n");
  s.Keys("{F1}{Alt-G}0{Ret}");  // the block is still there
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(2, 6));
}

TEST(EditorPrint, AFirstMarkAloneIsLostToTheWholeText) {
  Session s;
  s.File("a.txt", Numbered(3));
  s.Start();
  s.Keys("e{Down}{F8}{Alt-P}{Ret}");
  EXPECT_EQ(s.tm->PrinterBytes(), Numbered(3) + "\r\n");
  s.Keys("{Alt-G}0{Ret}");
  EXPECT_EQ(Message(*s.tm), "No Source Block");
}

TEST(EditorPrint, EscapeStopsAfterTheLineBeingPrinted) {
  Session s;
  s.File("a.txt", Numbered(5));
  s.Start();
  s.Keys("e{Alt-P}");
  // The Return answers the prompt, and x shows that a key other than Escape does not end the
  // print.
  s.tm->Type("\rx\x1b");  // read between the lines: x before line 1, Escape before line 2
  EXPECT_EQ(s.tm->PrinterBytes(), "line 1\r\n");
  EXPECT_EQ(Message(*s.tm), "");
}

TEST(EditorPrint, APrinterThatTakesNothingEndsThePrint) {
  Session s;
  s.File("a.txt", Numbered(50));
  s.Start();
  s.Keys("e{Alt-P}");
  s.tm->SetPrinterOffline(true);
  const double before = s.tm->Seconds();
  s.Keys("{Ret}");
  EXPECT_EQ(Message(*s.tm), "Printer Not Ready");
  EXPECT_LT(s.tm->Seconds() - before, 10);
  s.tm->SetPrinterOffline(false);
  s.Keys("{Alt-P}{Ret}");
  s.tm->Advance(1);  // a print that only polls the keyboard waits a tick now and then
  EXPECT_EQ(Message(*s.tm), "");
  EXPECT_EQ(s.tm->PrinterBytes(), Numbered(50) + "\r\n");
}

// On the Z-100 the Alt letters come through F0.
TEST(EditorPrint, TheZ100GivesAltLettersThroughF0) {
  Session s;
  s.options.kind = platform::MachineKind::Z100;
  s.File("a.txt", Numbered(3));
  s.Start();
  s.Keys("e");
  s.tm->PressZ100("\x1bJ");  // F0
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 34)), "ALTERNATE:");
  s.Keys("p");
  s.Keys("{Ret}");
  EXPECT_EQ(s.tm->PrinterBytes(), Numbered(3) + "\r\n");
  s.tm->PressZ100("\x1bM");  // the delete-line key
  s.tm->PressZ100("\x1bJ");
  s.Keys("u");
  s.tm->PressZ100("\x1bJ");
  s.Keys("w");
  EXPECT_EQ(Contents(s.Path("a.txt")), Numbered(3));
}

}  // namespace
