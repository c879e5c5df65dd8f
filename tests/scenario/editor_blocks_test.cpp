// The editor's whole-line commands as a user meets them: marking a block with F8, copying and
// moving it with Alt-C and Alt-M, deleting it with F9 and bringing lines back with Alt-U,
// Alt-G and F6, Alt-I and Alt-D, and the stack of deleted lines; each checked on the screen
// and in the bytes that Alt-W writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/editor_session.h"

namespace {

using platform::TestMachine;
using namespace testing_support;

// Drives the editor through a Session: the text file and any machine options come first, then the
// start, then the keys. Results are read from the screen, where a marked line has colour 14 in the
// low four bits of its attribute, and in many tests also from the saved file, which ends with the
// byte 1A hex. F1 and F2 select windows with separate buffers, while the block and the stack of
// deleted lines are shared between them.
constexpr int kHilite = 14;

// The texts of the rows of the full-width window 1 that show in the hi-lite colour.
std::vector<std::string> Marked(const TestMachine& tm) {
  std::vector<std::string> rows;
  // Column 2 is the first text column, and its colour stands for the whole row. A marked empty
  // line is therefore returned too, as an empty string.
  for (int row = 2; row <= 23; ++row)
    if ((tm.Attr(row, 2) & 0x0F) == kHilite) rows.push_back(WindowRow(tm, row));
  return rows;
}

std::vector<std::string> LineTexts(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// The text "line 1" to "line n" in T.TXT, opened in the editor.
void Edit(Session& s, int n) {
  // Numbered puts no CR LF after the last line, so the editor counts exactly n lines. Tests that
  // touch line n depend on this.
  s.File("t.txt", Numbered(n));
  s.Start();
  s.Keys("e");
}

// F8 on line `first`, then on line `last`.
void MarkLines(Session& s, int first, int last) {
  s.ToLine(first);
  s.Keys("{F8}");
  s.ToLine(last);
  s.Keys("{F8}");
}

std::string Saved(Session& s, const std::string& name = "t.txt") {
  s.Keys("{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK") << ScreenText(*s.tm);
  return Contents(s.Path(name));
}

TEST(EditorBlocks, F8MarksInEitherOrderAndTheThirdF8RemovesTheBlock) {
  // The pairs cover a second mark above the first, one below it, and both on one line, which makes
  // a block of one line. After a single F8 no row is highlighted yet.
  for (const auto& [first, second] : {std::pair{7, 3}, std::pair{3, 7}, std::pair{5, 5}}) {
    Session s;
  Edit(s, 10);
    s.ToLine(first);
    s.Keys("{F8}");
    EXPECT_EQ(Message(*s.tm), "Second Mark ...");
    EXPECT_TRUE(Marked(*s.tm).empty());
    s.ToLine(second);
    s.Keys("{F8}");
    EXPECT_EQ(Message(*s.tm), "");
    EXPECT_EQ(Marked(*s.tm), LineTexts(std::min(first, second), std::max(first, second))) << first << second;
    s.Keys("{F8}");
    EXPECT_TRUE(Marked(*s.tm).empty());
    EXPECT_EQ(Message(*s.tm), "");
  }
}

TEST(EditorBlocks, F8InAnotherBufferStartsANewBlockThere) {
  Session s;
  Edit(s, 10);
  s.ToLine(2);
  s.Keys("{F8}{Down}{F8}{F2}{F8}");
  EXPECT_EQ(Message(*s.tm), "Second Mark ...");
  // Window 1 (columns 2-40) lost its highlight.
  EXPECT_EQ(s.tm->Attr(3, 2) & 0x0F, 2) << ScreenText(*s.tm);
}

struct CopyCase {
  const char* name;
  int cursor;  // the line the copy goes before
  // The saved text; empty means that the copy must be refused and the file stay unchanged.
  std::string saved;
  std::vector<std::string> markedAfter;
};

// googletest finds this by its name and argument types and prints the case name on a failure, not
// the raw bytes of the struct.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class EditorCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(EditorCopy, CopiesTheBlockBeforeTheCursorLine) {
  const CopyCase& c = GetParam();
  Session s;
  Edit(s, 10);
  MarkLines(s, 3, 7);
  s.ToLine(c.cursor);
  s.Keys("{Alt-C}");
  EXPECT_EQ(Marked(*s.tm), c.markedAfter) << ScreenText(*s.tm);
  if (c.saved.empty()) {
    EXPECT_EQ(Message(*s.tm), "Can't Target Within a Block");
    EXPECT_EQ(s.Tones(), 1u);
    EXPECT_EQ(Saved(s), Numbered(10));
    return;
  }
  EXPECT_EQ(Message(*s.tm), "");
  // The cursor keeps its row and stands on the first copied line.
  EXPECT_EQ(WindowRow(*s.tm, 1 + c.cursor), "line 3");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(c.cursor, 15));
  EXPECT_EQ(Saved(s), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    EditorBlocks, EditorCopy,
    ::testing::Values(CopyCase{"BeforeTheBlock", 3, Numbered({{1, 7}, {3, 10}}), {"line 3", "line 4", "line 5", "line 6", "line 7"}},
                      CopyCase{"InsideIsRefused", 5, "", LineTexts(3, 7)},
                      CopyCase{"AfterTheBlock", 8, Numbered({{1, 7}, {3, 10}}), LineTexts(3, 7)},
                      CopyCase{"OnTheLastLine", 10, Numbered({{1, 9}, {3, 7}, {10, 10}}), LineTexts(3, 7)}),
    [](const auto& info) { return std::string(info.param.name); });

// The saved text can't tell the copy from the original here, so the rows of the highlight are
// checked. Five lines go in above the block, and its start moves from 3 to 8.
TEST(EditorBlocks, CopyBeforeTheBlockMovesTheBlockDown) {
  Session s;
  Edit(s, 10);
  MarkLines(s, 3, 7);
  s.ToLine(3);
  s.Keys("{Alt-C}");
  // Rows 9-13 show lines 8-12, the block's new place.
  for (int row = 2; row <= 23; ++row) {
    const bool inBlock = row >= 9 && row <= 13;
    EXPECT_EQ((s.tm->Attr(row, 2) & 0x0F) == kHilite, inBlock) << row;
  }
  s.Keys("{Alt-G}0{Ret}");  // the block's first line
  EXPECT_EQ(Chars(*s.tm, 25, 70, 74), "    8");
}

TEST(EditorBlocks, ABlockEndingOnTheLastLineGetsItsLineEndWhenCopied) {
  Session s;
  Edit(s, 5);
  s.ToLine(4);
  s.Keys("{F8}{Down}{F8}{Home}{Alt-C}");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(1, 7));
  EXPECT_EQ(Saved(s), Numbered({{4, 5}, {1, 5}}));
}

TEST(EditorBlocks, CopyIntoAnotherBuffer) {
  Session s;
  Edit(s, 5);
  s.ToLine(4);
  s.Keys("{F8}{Down}{F8}{F2}{Alt-C}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 42, 79)), "line 4");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 3, 42, 79)), "line 5");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(1, 3));
  s.Keys("{Alt-W}COPY.TXT{Ret}");
  // The lines take the new text's form: LF line ends, no end marker.
  EXPECT_EQ(Contents(s.Path("copy.txt")), "line 4\nline 5\n");
  s.Keys("{F1}");
  EXPECT_EQ(Saved(s), Numbered(5));
}

TEST(EditorBlocks, CopyAndMoveNeedACompleteBlock) {
  for (const char* keys : {"{Alt-C}", "{Alt-M}", "{F9}", "{F8}{Alt-C}", "{F8}{Alt-M}", "{F8}{F9}"}) {
    Session s;
  Edit(s, 5);
    s.Keys(keys);
    EXPECT_EQ(Message(*s.tm), "No Source Block") << keys;
    EXPECT_EQ(Saved(s), Numbered(5));
  }
}

struct MoveCase {
  const char* name;
  int first, last, cursor;
  std::string saved;
  int markedFrom;  // where the moved lines stand; the cursor is on the first of them
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class EditorMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(EditorMove, MovesTheBlockAndMarksItsNewPlace) {
  const MoveCase& c = GetParam();
  Session s;
  Edit(s, 10);
  MarkLines(s, c.first, c.last);
  s.ToLine(c.cursor);
  s.Keys("{Alt-M}");
  EXPECT_EQ(Message(*s.tm), "");
  EXPECT_EQ(Marked(*s.tm), LineTexts(c.first, c.last)) << ScreenText(*s.tm);
  EXPECT_EQ(WindowRow(*s.tm, 1 + c.markedFrom), "line " + std::to_string(c.first));
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(c.markedFrom, 10));
  EXPECT_EQ(Saved(s), c.saved);
}

// Moving down, the block lands above the cursor line and the lines it leaves close up: from 2-3 to
// before 6 it starts at 6 - 2 = 4. Moving up, it starts at the cursor's own line number.
INSTANTIATE_TEST_SUITE_P(EditorBlocks, EditorMove,
                         ::testing::Values(MoveCase{"Down", 2, 3, 6, Numbered({{1, 1}, {4, 5}, {2, 3}, {6, 10}}), 4},
                                           MoveCase{"Up", 6, 7, 2, Numbered({{1, 1}, {6, 7}, {2, 5}, {8, 10}}), 2},
                                           MoveCase{"ToTheEnd", 1, 2, 10, Numbered({{3, 9}, {1, 2}, {10, 10}}), 8},
                                           MoveCase{"OntoItsOwnStart", 4, 5, 4, Numbered(10), 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorBlocks, MoveToAnotherBufferKeepsTheSourceWindowOnItsText) {
  Session s;
  s.File("t.txt", Numbered(40));
  s.Start();
  s.Keys("e{F2}{F1}");  // window 1: columns 2-40, rows 2-23
  s.ToLine(3);
  s.Keys("{F8}{Down}{Down}{F8}{End}");  // lines 19-40 shown, the cursor on line 40
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 2, 40)), "line 19");
  s.Keys("{F2}{Alt-M}");
  EXPECT_EQ(Message(*s.tm), "");
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(Trimmed(Chars(*s.tm, row, 2, 40)), "line " + std::to_string(17 + row));
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 42, 79)), "line 3");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 4, 42, 79)), "line 5");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(1, 4));
  s.Keys("{Alt-W}MOVED.TXT{Ret}");
  EXPECT_EQ(Contents(s.Path("moved.txt")), "line 3\nline 4\nline 5\n");
  s.Keys("{F1}");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(37, 37));  // the cursor still on "line 40"
  EXPECT_EQ(Saved(s), Numbered({{1, 2}, {6, 40}}));
}

TEST(EditorBlocks, MovingAnotherBuffersLastLineGivesItsTextAnEmptyLastLine) {
  Session s;
  Edit(s, 3);
  s.ToLine(2);
  s.Keys("{F8}{Down}{F8}{F2}{Alt-M}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 2, 40)), "line 1");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 3, 2, 40)), "");
  s.Keys("{Alt-W}MOVED.TXT{Ret}");
  EXPECT_EQ(Contents(s.Path("moved.txt")), "line 2\nline 3\n");
  s.Keys("{F1}");
  EXPECT_EQ(Saved(s), "line 1\r\n");
}

TEST(EditorBlocks, F9AsksAndAltUBringsTheLinesBackInOrder) {
  Session s;
  Edit(s, 10);
  s.ToLine(4);
  s.Keys("{F8}{Down}{Down}{F8}{Up}");
  s.Keys("{F9}");
  EXPECT_EQ(Message(*s.tm), "Confirm Deleting Marked Block?");
  s.Keys("N{Ret}");
  EXPECT_EQ(Marked(*s.tm), LineTexts(4, 6));
  s.Keys("{F9}Y{Ret}");
  EXPECT_EQ(Message(*s.tm), "Marked Block Deleted");
  EXPECT_TRUE(Marked(*s.tm).empty());
  EXPECT_EQ(WindowRow(*s.tm, 5), "line 7");  // the cursor row, which was inside the block
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(4, 7));
  s.Keys("{Alt-U}{Alt-U}{Alt-U}");
  EXPECT_EQ(WindowRow(*s.tm, 5), "line 4");
  EXPECT_EQ(Saved(s), Numbered(10));
  s.Keys("{Alt-U}");
  EXPECT_EQ(Message(*s.tm), "Delete Stack Empty");
}

TEST(EditorBlocks, F9OnABlockEndingOnTheLastLineKeepsAnEmptyLastLine) {
  Session s;
  Edit(s, 4);
  s.ToLine(3);
  s.Keys("{F8}{Down}{F8}{F9}Y{Ret}");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(3, 3));
  s.Keys("{Alt-U}");
  EXPECT_EQ(Saved(s), Numbered({{1, 2}, {4, 4}}) + "\r\n");
}

TEST(EditorBlocks, F9OnABlockInAnotherBufferKeepsThatWindowOnItsText) {
  Session s;
  s.File("t.txt", Numbered(40));
  s.Start();
  s.Keys("e{F2}{F1}");
  s.ToLine(3);
  s.Keys("{F8}{Down}{F8}{End}{F2}{F9}Y{Ret}");
  EXPECT_EQ(Message(*s.tm), "Marked Block Deleted");
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(Trimmed(Chars(*s.tm, row, 2, 40)), "line " + std::to_string(17 + row));
  s.Keys("{F1}");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(38, 38));
  EXPECT_EQ(Saved(s), Numbered({{1, 2}, {5, 40}}));
}

struct GotoCase {
  const char* name;
  const char* keys;
  const char* message;
  const char* indicator;  // the line indicator afterwards
};

void PrintTo(const GotoCase& c, std::ostream* os) { *os << c.name; }

class EditorGoto : public ::testing::TestWithParam<GotoCase> {};

TEST_P(EditorGoto, GoesToTheLineOrSaysWhyNot) {
  const GotoCase& c = GetParam();
  Session s;
  Edit(s, 30);
  s.Keys("{Down}");
  s.Keys(c.keys);
  EXPECT_EQ(Message(*s.tm), c.message);
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), c.indicator);
}

// For 0, one mark is enough, but it must be in the current buffer; an empty answer there gives the
// same message. 65537 cut to 16 bits would be 1, a valid line, so the number must be checked at
// full width.
INSTANTIATE_TEST_SUITE_P(
    EditorBlocks, EditorGoto,
    ::testing::Values(GotoCase{"ALine", "{Alt-G}25{Ret}", "", "   25/30   "},
                      GotoCase{"F6", "{F6}30{Ret}", "", "   30/30   "},
                      GotoCase{"ZeroWithOneMark", "{Down}{Down}{F8}{End}{Alt-G}0{Ret}", "", "    4/30   "},
                      GotoCase{"ZeroWithoutAMark", "{Alt-G}0{Ret}", "No Source Block", "    2/30   "},
                      GotoCase{"ZeroWithTheBlockElsewhere", "{F8}{F2}{Alt-G}{Ret}", "No Source Block", "    1/1    "},
                      GotoCase{"BeyondTheEnd", "{Alt-G}31{Ret}", "Invalid Line Number", "    2/30   "},
                      GotoCase{"SixteenBitsAreNotEnough", "{Alt-G}65537{Ret}", "Invalid Line Number", "    2/30   "},
                      GotoCase{"Escape", "{Alt-G}7{Esc}", "", "    2/30   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorBlocks, GotoCentresALineThatWasNotInView) {
  Session s;
  Edit(s, 200);
  s.Keys("{F3}{F1}");  // window 1: rows 2-12, 11 rows
  s.Keys("{Alt-G}100{Ret}");
  EXPECT_EQ(WindowRow(*s.tm, 2), "line 94") << ScreenText(*s.tm);
  EXPECT_EQ(WindowRow(*s.tm, 12), "line 104");
  EXPECT_EQ(s.tm->computer().machine.memory().Read8(0x40, 0x51), 7);  // the cursor on row 8 (window row 7)
  s.Keys("{Alt-G}96{Ret}");  // in view: only the cursor moves
  EXPECT_EQ(WindowRow(*s.tm, 2), "line 94");
  EXPECT_EQ(s.tm->computer().machine.memory().Read8(0x40, 0x51), 3);
  s.Keys("{Alt-G}3{Ret}");  // fewer lines above it than half the window
  EXPECT_EQ(WindowRow(*s.tm, 2), "line 1");
}

TEST(EditorBlocks, AltIAndAltDFollowTheBlock) {
  Session s;
  Edit(s, 10);
  s.ToLine(3);
  s.Keys("{F8}{Down}{Down}{F8}");  // lines 3-5
  s.ToLine(3);
  s.Keys("{Alt-I}");  // inside: the block grows at its end and holds the new line
  EXPECT_EQ(Marked(*s.tm), (std::vector<std::string>{"", "line 3", "line 4", "line 5"}));
  s.ToLine(1);
  s.Keys("{Alt-I}");  // above: the block moves down
  EXPECT_EQ(WindowRow(*s.tm, 5), "");
  EXPECT_EQ(Marked(*s.tm).size(), 4u);
  s.Keys("{Alt-D}{Alt-D}");  // lines 1 and 2 above it: the block moves up
  EXPECT_EQ(Marked(*s.tm), (std::vector<std::string>{"", "line 3", "line 4", "line 5"}));
  EXPECT_EQ(WindowRow(*s.tm, 2), "line 2");
  s.Keys("{Alt-U}{Alt-U}");
  EXPECT_EQ(Saved(s), Lines({"", "line 1", "line 2", "", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8",
                             "line 9", "line 10"}) +
                          "");
}

TEST(EditorBlocks, AltDOfTheOnlyMarkedLineClearsTheBlock) {
  Session s;
  Edit(s, 5);
  s.ToLine(2);
  s.Keys("{F8}{F8}{Alt-D}");
  EXPECT_TRUE(Marked(*s.tm).empty());
  s.Keys("{Alt-G}0{Ret}");
  EXPECT_EQ(Message(*s.tm), "No Source Block");
}

TEST(EditorBlocks, AltDOnTheLastLineLeavesAnEmptyLineAndAltUBringsItBackWhole) {
  Session s;
  Edit(s, 2);
  s.Keys("{Down}{Alt-D}");
  EXPECT_EQ(WindowRow(*s.tm, 2), "line 1");
  EXPECT_EQ(WindowRow(*s.tm, 3), "");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(2, 2));
  s.Keys("{Up}{Alt-U}");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), Indicator(1, 3));
  EXPECT_EQ(Saved(s), "line 2\r\nline 1\r\n");
}

TEST(EditorBlocks, TheDeleteStackKeepsTheNewest2048Bytes) {
  Session s;
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back(std::string(92, 'a' + i % 26) + " " + (i < 10 ? "0" : "") + std::to_string(i) + "...");
  lines.push_back("end");
  s.File("t.txt", Lines(lines));
  s.Start();
  s.Keys("e");
  for (int i = 0; i < 30; ++i) s.Keys("{Alt-D}");  // 30 lines of 100 bytes with their CR LF
  for (int i = 0; i < 20; ++i) s.Keys("{Alt-U}");
  EXPECT_EQ(Message(*s.tm), "");
  const std::size_t tones = s.Tones();
  s.Keys("{Alt-U}");
  EXPECT_EQ(Message(*s.tm), "Delete Stack Empty");
  EXPECT_EQ(s.Tones(), tones + 1);
  EXPECT_EQ(Saved(s), Lines(std::vector<std::string>(lines.begin() + 10, lines.end())));
}

TEST(EditorBlocks, ALineLongerThanTheStackIsNotKept) {
  Session s;
  s.File("t.txt", Lines({"short", std::string(2998, 'x'), "end"}));
  s.Start();
  s.Keys("e{Alt-D}{Alt-D}{Alt-U}{Alt-U}");
  EXPECT_EQ(Message(*s.tm), "Delete Stack Empty");
  EXPECT_EQ(Saved(s), "short\r\nend");
}

TEST(EditorBlocks, UndoIntoAnotherBuffer) {
  Session s;
  Edit(s, 3);
  s.Keys("{Down}{Alt-D}{F2}{Alt-U}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 42, 79)), "line 2");
  s.Keys("{Alt-W}UNDONE.TXT{Ret}");
  EXPECT_EQ(Contents(s.Path("undone.txt")), "line 2\n");
  s.Keys("{F1}");
  EXPECT_EQ(Saved(s), Numbered({{1, 1}, {3, 3}}));
}

// With little memory a copy stops at the first line that does not fit: the lines before it
// stay copied, whole, and the counts match them.
TEST(EditorBlocks, ACopyThatDoesNotFitKeepsTheLinesDoneSoFar) {
  Session s;
  s.options.conventionalKB = 100;  // a pool of about 22 KB
  std::vector<std::string> lines;
  for (int i = 1; i <= 250; ++i) lines.push_back(std::string(60, 'a' + i % 26) + std::to_string(i));
  s.File("t.txt", Lines(lines));
  s.Start();
  s.Keys("e{F8}{End}{F8}{Home}{Alt-C}");
  EXPECT_EQ(Message(*s.tm), "Memory Full, Operation Aborted") << ScreenText(*s.tm);
  const std::string saved = Saved(s);
  // The saved text: the first n lines, a CR LF, then the whole text again.
  const std::string text = Lines(lines);
  ASSERT_GT(saved.size(), text.size());
  const std::string copied = saved.substr(0, saved.size() - text.size());
  EXPECT_EQ(saved.substr(copied.size()), text);
  EXPECT_TRUE(text.starts_with(copied));
  EXPECT_TRUE(copied.ends_with("\r\n"));
  const auto n = std::count(copied.begin(), copied.end(), '\n');
  EXPECT_GT(n, 50);
  EXPECT_LT(n, 250);
}

}  // namespace
