// Texts of Linux beside those of MS-DOS, as a user meets them: files with LF line ends and
// UTF-8 characters read as they came and written back byte for byte, what typing, Return,
// blocks, search, printing, recovery files and the status page make of them, the limits of the
// buffer's room, and PLIX_STRICT=1, which reads and writes every file as MS-DOS did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "support/editor_session.h"

namespace {

using platform::HostKey;
using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;

constexpr double kErrorToneHz = 932.2;

std::string Repeated(const std::string& piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// A Linux text of about 500 KB with a few UTF-8 characters on each line.
std::string LargeLinuxText() {
  std::string text;
  for (int i = 0; text.size() < 500 * 1024; ++i)
    text += "line " + std::to_string(i) + " caf\xC3\xA9 na\xC3\xAFve \xE2\x94\x82 text\n";
  return text;
}

void Type(Session& s, char32_t c) { s.tm->Press(HostKey{HostKeyType::Char, c}); }

// The error tones sounded so far.
int ErrorTones(Session& s) {
  s.tm->Advance(0.5);
  int n = 0;
  for (const platform::Tone& tone : s.tm->Tones()) n += std::abs(tone.segments[0].hz - kErrorToneHz) < 1;
  return n;
}

struct RoundTrip {
  const char* name;
  std::string file;
  const char* message;
  int lines;  // 0: one more than the LFs
};

class TextForms : public ::testing::TestWithParam<RoundTrip> {};

// E and Alt-W on a file that is not changed: the same bytes on disk, whatever they are.
TEST_P(TextForms, AFileReadAndSavedUnchangedKeepsItsBytes) {
  const RoundTrip& c = GetParam();
  Session s;
  s.File("t.txt", c.file);
  s.Start();
  s.Keys("e");
  EXPECT_EQ(Message(*s.tm), c.message) << ScreenText(*s.tm);
  const int lines = c.lines != 0 ? c.lines : static_cast<int>(std::count(c.file.begin(), c.file.end(), '\n')) + 1;
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(1, lines));
  s.Keys("{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK");
  EXPECT_EQ(Contents(s.Path("t.txt")), c.file);
}

const std::string kBlockEdge(61439, 'a');  // the next byte begins the second read block

INSTANTIATE_TEST_SUITE_P(
    EditorTextForm, TextForms,
    ::testing::Values(RoundTrip{"Empty", "", "Read OK", 1}, RoundTrip{"OneLetter", "a", "Read OK", 1},
                      RoundTrip{"LfEnded", "a\n", "Read OK", 2}, RoundTrip{"LfBetween", "a\nb", "Read OK", 2},
                      RoundTrip{"CrLfWithEndMarker", "a\r\nb\r\n\x1A", "Read OK", 3},
                      RoundTrip{"CrLfBetween", "a\r\nb", "Read OK", 2},
                      RoundTrip{"Mixed", "a\r\nb\n", "Invalid CR-LF Sequences", 2},
                      RoundTrip{"LoneCr", "a\rb\n", "Invalid CR-LF Sequences", 2},
                      RoundTrip{"Utf8OfTheCodePage", "caf\xC3\xA9\nna\xC3\xAFve \xE2\x94\x82\n", "Read OK", 3},
                      RoundTrip{"Emoji", "smile \xF0\x9F\x98\x80\n", "Non-CP437 Chars: Edited as Bytes", 2},
                      RoundTrip{"Cjk", "\xE4\xB8\xAD\xE6\x96\x87\r\n", "Non-CP437 Chars: Edited as Bytes", 2},
                      RoundTrip{"Latin1", "caf\xE9\nna\xEFve\n", "Not UTF-8: Edited as Bytes", 3},
                      RoundTrip{"NulAndEndMarkerInside",
                                std::string("a\0b\x1A"
                                            "c\n",
                                            6),
                                "Read OK", 2},
                      RoundTrip{"LargeLinuxText", LargeLinuxText(), "Read OK", 0},
                      RoundTrip{"LinesOf159And160AfterTranslation",
                                std::string(157, 'x') + "\n" + Repeated("\xC3\xA9", 158) + "\nend", "Read OK", 3},
                      RoundTrip{"Utf8AcrossTheBlockEdge", kBlockEdge + "\xC3\xA9\n\xE2\x94\x82\n", "Read OK", 3},
                      RoundTrip{"CrLfAcrossTheBlockEdge", kBlockEdge + "\r\nend\r\n", "Read OK", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorTextForm, AUtf8TextShowsEachCharacterInOneColumn) {
  Session s;
  s.File("t.txt", "caf\xC3\xA9\nna\xC3\xAFve\n");
  s.Start();
  s.Keys("e");
  EXPECT_EQ(WindowRow(*s.tm, 2), "caf\x82");
  EXPECT_EQ(WindowRow(*s.tm, 3), "na\x8Bve");
  s.Keys("{Down}{CtrlRight}");
  EXPECT_EQ(Chars(*s.tm, 25, 65, 67), "  6");
}

// The lines of exactly 159 and 160 bytes with their CR LF in the buffer: the first is edited in
// a copy that may grow by one byte, the second in the text itself.
TEST(EditorTextForm, TheWorkAreaCountsTheBytesOfTheBuffer) {
  Session s;
  s.File("t.txt", Repeated("\xC3\xA9", 157) + "\n" + Repeated("\xC3\xA9", 158) + "\n");
  s.Start();
  s.Keys("e{Ins}xy{Down}xy{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK");
  EXPECT_EQ(ErrorTones(s), 0);
  EXPECT_EQ(s.Tones(), 1u) << "the engine's beep for the y";
  EXPECT_EQ(Contents(s.Path("t.txt")),
            "x" + Repeated("\xC3\xA9", 157) + "\n\xC3\xA9xy" + Repeated("\xC3\xA9", 157) + "\n");
}

TEST(EditorTextForm, TypedCharactersGoOutAsTheFilesCharacters) {
  Session s;
  s.File("t.txt", "caf\xC3\xA9\n");
  s.Start();
  s.Keys("e{Ins}");
  Type(s, U'\u00E9');  // é
  Type(s, U'\u2502');  // │
  Type(s, U'\u00A0');  // no-break space, code FFh
  s.Keys("{Ret}{Alt-W}");
  EXPECT_EQ(Contents(s.Path("t.txt")), "\xC3\xA9\xE2\x94\x82\xC2\xA0\ncaf\xC3\xA9\n");
  EXPECT_EQ(ErrorTones(s), 0);
}

// A character that the file could not give back as typed sounds the error tone (the Z-100's
// keyboard beep) and leaves the text as it was: one the code page lacks, the smiling face it
// shows for 01h, a Greek beta (which the keyboard would type as the German sharp s).
TEST(EditorTextForm, AUtf8TextRefusesCharactersItCannotHold) {
  for (const bool z100 : {false, true}) {
    for (const char32_t c : {U'\U0001F600', U'\u4E2D', U'\u263A', U'\u03B2'}) {
      Session s;
      s.options.kind = z100 ? platform::MachineKind::Z100 : platform::MachineKind::IbmColor;
      s.File("t.txt", "ab\n");
      s.Start();
      s.Keys("e{Ins}");
      Type(s, c);
      s.Keys("x");
      EXPECT_EQ(z100 ? static_cast<int>(s.Tones()) : ErrorTones(s), 1) << static_cast<std::uint32_t>(c);
      EXPECT_EQ(WindowRow(*s.tm, 2), "xab") << static_cast<std::uint32_t>(c);
      if (z100) s.tm->PressZ100("\x1bJ");  // F0, then the letter
      s.Keys(z100 ? "w" : "{Alt-W}");
      EXPECT_EQ(Contents(s.Path("t.txt")), "xab\n");
    }
  }
}

// In a text edited as its bytes, typing is as it always was: a character of the code page is
// its byte, one it lacks does nothing.
TEST(EditorTextForm, ATextOfBytesTakesTheCodePagesBytes) {
  Session s;
  s.File("t.txt", "caf\xE9\n");
  s.Start();
  s.Keys("e{Ins}");
  Type(s, U'\u00E9');
  Type(s, U'\U0001F600');
  Type(s, U'\u263A');
  s.Keys("{Alt-W}");
  EXPECT_EQ(ErrorTones(s), 0);
  EXPECT_EQ(Contents(s.Path("t.txt")),
            "\x82\x01"
            "caf\xE9\n");
}

// A file without a line end holds no MS-DOS line ends either: it gets LF ones, as a new text.
TEST(EditorTextForm, ReturnAltIAndAltDKeepTheFilesLineEnds) {
  for (const auto& [file, saved] : {std::pair<std::string, std::string>{"one\ntwo\n", "o\n\nne\n"},
                                    std::pair<std::string, std::string>{"one\r\ntwo\r\n", "o\r\n\r\nne\r\n"},
                                    std::pair<std::string, std::string>{"one", "o\n\n"}}) {
    Session s;
    s.File("t.txt", file);
    s.Start();
    s.Keys("e{Right}{Ret}{Alt-I}{Down}{Down}{Alt-D}{Alt-W}");
    EXPECT_EQ(Contents(s.Path("t.txt")), saved);
  }
}

// A block copied or moved between a DOS and a Linux text takes the form of the text it lands in.
TEST(EditorTextForm, ABlockTakesTheFormOfTheTextItLandsIn) {
  Session s;
  s.File("dos.txt", "d1\r\nd2\r\n");
  s.File("lin.txt", "l\xC3\xA9\nl2\n");
  s.Start(1);
  s.Keys("e{Esc}{Down}e{F2}");                      // window 1: LIN.TXT, window 2: DOS.TXT
  s.Keys("{F8}{Down}{F8}{F1}{Alt-C}");              // DOS lines 1-2 into the Linux text
  s.Keys("{F8}{F8}{F2}{Alt-M}{Alt-W}{F1}{Alt-W}");  // its first line moved to the DOS text
  EXPECT_EQ(Contents(s.Path("lin.txt")), "d2\nl\xC3\xA9\nl2\n");
  EXPECT_EQ(Contents(s.Path("dos.txt")), "d1\r\nd1\r\nd2\r\n");
}

TEST(EditorTextForm, SearchAndReplaceFindTheCharacterTyped) {
  Session s;
  s.File("t.txt", "caf\xC3\xA9 CAF\xC3\xA9\n");
  s.Start();
  s.Keys("e{Alt-S}");
  Type(s, U'\u00E9');
  s.Keys("{Ret}");
  EXPECT_EQ(Message(*s.tm), "Found");
  EXPECT_EQ(Chars(*s.tm, 25, 65, 67), "  4");
  s.Keys("{Home}{Alt-R}{Ret}e{Ret}G");
  EXPECT_EQ(Message(*s.tm), "2 Replaced");
  s.Keys("{Alt-W}");
  EXPECT_EQ(Contents(s.Path("t.txt")), "cafe CAFe\n");
}

// Alt-F and Alt-W under another name keep the text's form, its end marker too.
TEST(EditorTextForm, ASaveUnderAnotherNameKeepsTheForm) {
  Session s;
  s.File("a.txt", "a\r\n\x1A");
  s.File("b.txt", "b\xC3\xA9\n");
  s.Start(1);
  s.Keys("e{Alt-F}^XC.TXT{Ret}{Alt-W}{Esc}{Down}e{Alt-F}^XD.TXT{Ret}{Alt-W}");
  EXPECT_EQ(Contents(s.Path("c.txt")), "a\r\n\x1A");
  EXPECT_EQ(Contents(s.Path("d.txt")), "b\xC3\xA9\n");
}

// A new text, from "Filespec: " or as a file that does not exist, is a Linux UTF-8 text.
TEST(EditorTextForm, ANewTextIsALinuxUtf8Text) {
  Session s;
  s.File("a.txt", "x");
  s.Start();
  s.Keys("e{Alt-E}^XNEW.TXT{Ret}{Ins}");
  EXPECT_EQ(Message(*s.tm), "File Not Found, New File Assumed");
  Type(s, U'\u00E9');
  s.Keys("{Ret}{F2}two{Alt-W}^XTWO.TXT{Ret}{F1}{Alt-W}");
  EXPECT_EQ(Contents(s.Path("new.txt")), "\xC3\xA9\n");
  EXPECT_EQ(Contents(s.Path("two.txt")), "two");
}

TEST(EditorTextForm, TheStatusPageNamesTheActiveTextsForm) {
  const struct {
    std::string file;
    const char* row;
  } cases[] = {{"a\n", "Text Form: Linux (LF), UTF-8"},
               {"a\r\n", "Text Form: DOS (CR LF), CP437 Bytes"},
               {"caf\xC3\xA9\r\n", "Text Form: DOS (CR LF), UTF-8"},
               {"caf\xE9\n", "Text Form: Linux (LF), CP437 Bytes"}};
  for (const auto& c : cases) {
    Session s;
    s.File("t.txt", c.file);
    s.Start();
    s.Keys("e{Alt-K}");
    EXPECT_EQ(Trimmed(Chars(*s.tm, 21, 1, 80)), std::string(14, ' ') + c.row) << ScreenText(*s.tm);
    EXPECT_EQ(s.tm->Attr(21, 15) & 0x0F, s.tm->Attr(16, 32) & 0x0F);
  }
}

// The printer gets the lines as the file holds them, the last one's line end too.
TEST(EditorTextForm, PrintingSendsTheFilesBytes) {
  Session s;
  s.File("t.txt", "caf\xC3\xA9\nend");
  s.Start();
  s.Keys("e{Alt-P}{Ret}");
  EXPECT_EQ(s.tm->PrinterBytes(), "caf\xC3\xA9\nend\n");
}

// A text kept as the program ends is in its recovery file as the file would hold it.
TEST(EditorTextForm, ARecoveryFileHoldsTheTextInItsFilesForm) {
  Session s;
  s.File("a.txt", "caf\xC3\xA9\nend\n");
  s.Start();
  s.Keys("eX");
  s.tm->RequestEnd(SIGTERM);
  ASSERT_TRUE(s.tm->Ended());
  EXPECT_EQ(Contents(s.Path("a.txt.save")), "Xaf\xC3\xA9\nend\n");
}

// The room a text needs is its size in the buffer: a text of LFs too large once they are CR LF
// is refused; a UTF-8 text larger than the room in its file but not in the buffer is read, and
// goes back whole, its sequences cut by the reads included.
TEST(EditorTextForm, TheRoomCountsTheBufferBytes) {
  const struct {
    std::string file;
    const char* message;
  } cases[] = {{std::string(12000, '\n'), "Insufficient Memory to Load File"},
               {Repeated("\xE2\x94\x80", 20000) + "\n", "Read OK"},
               {Repeated("\xE2\x94\x80", 25000) + "\n", "Insufficient Memory to Load File"}};
  for (const auto& c : cases) {
    Session s;
    s.options.conventionalKB = 100;  // a pool of about 22 KB
    s.File("t.txt", c.file);
    s.Start();
    s.Keys("e");
    EXPECT_EQ(Message(*s.tm), c.message) << c.file.size();
    if (std::string(c.message) != "Read OK") {
      EXPECT_EQ(Chars(*s.tm, 25, 47, 61), "               ");
      continue;
    }
    EXPECT_EQ(Chars(*s.tm, 2, 2, 4), "\xC4\xC4\xC4");
    s.Keys("{Alt-W}");
    EXPECT_EQ(Contents(s.Path("t.txt")), c.file);
  }
}

// PLIX_STRICT=1: every file an MS-DOS text, as the editor always read and wrote them.
TEST(EditorTextForm, UnderStrictEveryFileIsAnMsDosText) {
  Session s;
  s.options.strict = true;
  s.File("t.txt", "caf\xC3\xA9\nna\xC3\xAFve\n");
  s.Start();
  s.Keys("e");
  EXPECT_EQ(Message(*s.tm), "Invalid CR-LF Sequences");
  EXPECT_EQ(WindowRow(*s.tm, 2), "caf\xC3\xA9\x0Ana\xC3\xAFve\x0A");
  s.Keys("{Alt-K}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 21, 15, 80)), "Text Form: DOS (CR LF), CP437 Bytes");
  s.Keys("{Esc}");
  Type(s, U'\u00E9');
  s.Keys("{Alt-W}");
  EXPECT_EQ(Contents(s.Path("t.txt")),
            "\x82"
            "af\xC3\xA9\nna\xC3\xAFve\n\x1A");
  s.Keys("{Alt-E}^XNEW.TXT{Ret}x{Alt-W}");
  EXPECT_EQ(Contents(s.Path("new.txt")), "x\x1A");
}

}  // namespace
