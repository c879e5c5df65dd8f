// The directory screen read from fixture folders: orders, limits, totals, pages, the
// information line, the selection bar, tags and help.
#include <gtest/gtest.h>

#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;

// Builds a small folder for each test, runs the directory screen on it in a test machine, and
// compares the characters, colours and bar position on the screen. The order matters: files first,
// then any settings, then StartIn, and after that the keys and the reading of fixed rows and
// columns. Positions count from 1 on the current page, which holds 60 entries in columns of 15.
void MixedFolder(FixtureFolder& f) {
  for (const char* name : {"work/a.com", "work/ab.z", "work/abc.a", "work/b.bat", "work/c.exe", "work/noext",
                           "work/prog.co", "work/readme.txt"}) {
    f.Folder("work");
    f.File(name, 10);
  }
  f.Folder("work/tools");
  f.Folder("work/zeta.dir");
}

struct OrderCase {
  std::uint8_t sort, show;
  std::vector<std::string> expected;
};

class Orders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Orders, FollowTheSortAndShowSettings) {
  FixtureFolder f;
  MixedFolder(f);
  services::Settings s;
  s.dirSort = GetParam().sort;
  s.dirShow = GetParam().show;
  WriteConfig(f, s);
  auto tm = StartIn(f, "WORK");
  EXPECT_EQ(EntryFields(*tm), GetParam().expected);
}

// Sort 0 mixes folders and files by name; 1, 2 and 3 put folders first. After them, 1 lists BAT,
// COM and EXE files and then the rest by extension, 2 goes by name, and 3 by extension with none
// first, so PROG.CO precedes A.COM. The parent entry leads in each case. Show 1 drops the other
// files but keeps folders: 11 entries become 6.
INSTANTIATE_TEST_SUITE_P(
    Directory, Orders,
    ::testing::Values(
        OrderCase{0, 0, {"PREVIOUS <D>", "A        COM", "AB       Z", "ABC      A", "B        BAT", "C        EXE",
                         "NOEXT", "PROG     CO", "README   TXT", "TOOLS    <D>", "ZETA     <D>"}},
        OrderCase{1, 0, {"PREVIOUS <D>", "TOOLS    <D>", "ZETA     <D>", "B        BAT", "A        COM", "C        EXE",
                         "NOEXT", "ABC      A", "PROG     CO", "README   TXT", "AB       Z"}},
        OrderCase{2, 0, {"PREVIOUS <D>", "TOOLS    <D>", "ZETA     <D>", "A        COM", "AB       Z", "ABC      A",
                         "B        BAT", "C        EXE", "NOEXT", "PROG     CO", "README   TXT"}},
        OrderCase{3, 0, {"PREVIOUS <D>", "TOOLS    <D>", "ZETA     <D>", "NOEXT", "ABC      A", "B        BAT",
                         "PROG     CO", "A        COM", "C        EXE", "README   TXT", "AB       Z"}},
        OrderCase{0, 1, {"PREVIOUS <D>", "A        COM", "B        BAT", "C        EXE", "TOOLS    <D>",
                         "ZETA     <D>"}}));

TEST(Directory, TheRootHasNoParentEntry) {
  FixtureFolder f;
  f.File("one.txt", 3);
  f.Folder("sub");
  auto tm = StartIn(f, "");
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"ONE      TXT", "SUB      <D>"}));
  EXPECT_NE(tm->Row(6).find("C:\\"), std::string::npos);
  EXPECT_NE(tm->Row(4).find("1 Files Using 3"), std::string::npos);
}

// The sum, 1,200,000,000, has ten digits and the field nine. It still fits in a signed 32-bit
// number, so the asterisks are about width, not overflow.
TEST(Directory, TotalsTooWideForTheFieldShowAsterisks) {
  FixtureFolder f;
  f.File("big1.dat", 600'000'000);
  f.File("big2.dat", 600'000'000);
  auto tm = StartIn(f, "");
  EXPECT_NE(tm->Row(4).find("2 Files Using *********"), std::string::npos) << tm->Row(4);
}

TEST(Directory, SixtyOneEntriesMakeTwoPages) {
  FixtureFolder f;
  char name[16];
  for (int i = 0; i < 61; ++i) {
    std::snprintf(name, sizeof name, "f%02d", i);
    f.File(name);
  }
  auto tm = StartIn(f, "");
  EXPECT_EQ(Chars(*tm, 3, 74, 79), "1/2   ");
  EXPECT_EQ(EntryFields(*tm).size(), 60u);
  tm->Type("n");
  EXPECT_EQ(Chars(*tm, 3, 74, 79), "2/2   ");
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"F60"});
  EXPECT_EQ(SelectedPosition(*tm), 1);
}

// Columns 5 to 47 hold the name (12), size (8), four blanks, date (8), four blanks and time (7).
// The month is padded with a blank, and the 40 seconds of noon.txt are dropped.
TEST(Directory, InformationLineShowsSizeDateAndTime) {
  FixtureFolder f;
  f.File("march.txt", 1234);
  f.Stamp("march.txt", 2003, 3, 1);
  f.File("noon.txt", 7);
  f.Stamp("noon.txt", 2026, 11, 30, 12, 5, 40);
  f.File("night.txt", 0);
  f.Stamp("night.txt", 1999, 12, 9, 23, 59);
  f.Folder("dir");
  auto tm = StartIn(f, "");
  // DIR, MARCH.TXT, NIGHT.TXT, NOON.TXT in name order.
  EXPECT_EQ(Chars(*tm, 24, 5, 24), "DIR" + std::string(12, ' ') + "<DIR>");
  tm->Press(TestMachine::Key(HostKeyType::Down));
  // A stamp given without a time of day leaves the time field blank.
  EXPECT_EQ(Chars(*tm, 24, 5, 47), std::string("MARCH.TXT   ") + "    1234" + "    " + " 3-01-03" + "    " + "       ");
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(Chars(*tm, 24, 5, 47), std::string("NIGHT.TXT   ") + "       0" + "    " + "12-09-99" + "    " + "11:59pm");
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(Chars(*tm, 24, 5, 47), std::string("NOON.TXT    ") + "       7" + "    " + "11-30-26" + "    " + "12:05pm");
}

// Folder of n plain files named so that name order is file order.
void NumberedFiles(FixtureFolder& f, int n) {
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "f%03d", i);
    f.File(name, 100);
  }
}

// Seven files do not fill a column, so Up from the first entry must find the last one in use, not
// the last place.
TEST(Selection, UpAndDownWrapOnThePage) {
  FixtureFolder f;
  NumberedFiles(f, 7);
  auto tm = StartIn(f, "");
  EXPECT_EQ(SelectedPosition(*tm), 1);
  tm->Press(TestMachine::Key(HostKeyType::Up));
  EXPECT_EQ(SelectedPosition(*tm), 7);
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(SelectedPosition(*tm), 1);
}

// Right adds 15, the length of a column. Of 20 files, entry 10 has no neighbour at 25 and the bar
// stays, while 3 goes to 18. Left from 3 wraps inside its row and so also reaches 18.
TEST(Selection, LeftAndRightStayInTheRow) {
  FixtureFolder f;
  NumberedFiles(f, 20);
  auto tm = StartIn(f, "");
  const auto down = TestMachine::Key(HostKeyType::Down);
  for (int i = 0; i < 9; ++i) tm->Press(down);
  ASSERT_EQ(SelectedPosition(*tm), 10);
  tm->Press(TestMachine::Key(HostKeyType::Right));
  EXPECT_EQ(SelectedPosition(*tm), 10);
  tm->Press(TestMachine::Key(HostKeyType::Home));
  tm->Press(down);
  tm->Press(down);
  tm->Press(TestMachine::Key(HostKeyType::Right));
  EXPECT_EQ(SelectedPosition(*tm), 18);
  tm->Press(TestMachine::Key(HostKeyType::Home));
  tm->Press(down);
  tm->Press(down);
  tm->Press(TestMachine::Key(HostKeyType::Left));
  EXPECT_EQ(SelectedPosition(*tm), 18);
}

// 60 files are the most that fit on one page. 130 make pages of 60, 60 and 10, so the third PgDn
// returns to page 1.
TEST(Selection, PagingWrapsAndASinglePageBeeps) {
  FixtureFolder small;
  NumberedFiles(small, 60);
  auto one = StartIn(small, "");
  one->Press(TestMachine::Key(HostKeyType::PgDn));
  one->Advance(0.3);
  EXPECT_EQ(one->Tones().size(), 1u);
  EXPECT_EQ(Chars(*one, 3, 74, 79), "1/1   ");

  FixtureFolder big;
  NumberedFiles(big, 130);
  auto tm = StartIn(big, "");
  for (const char* page : {"2/3", "3/3", "1/3"}) {
    tm->Press(TestMachine::Key(HostKeyType::PgDn));
    EXPECT_EQ(Chars(*tm, 3, 74, 76), page);
  }
  // Moves off both page 1 and entry 1, so that Home has to restore the two.
  tm->Type("nn");
  tm->Press(TestMachine::Key(HostKeyType::Down));
  tm->Press(TestMachine::Key(HostKeyType::Home));
  EXPECT_EQ(Chars(*tm, 3, 74, 76), "1/3");
  EXPECT_EQ(SelectedPosition(*tm), 1);
  EXPECT_EQ(Chars(*tm, 24, 5, 8), "F000");
}

// The parent entry is on row 8 and the files follow from row 9. The bar stays put after a tag, so
// a second t takes the same tag off, and with no tags left row 4 counts all files again.
TEST(Tags, TagUntagAndTotals) {
  FixtureFolder f;
  f.Folder("w");
  for (const char* n : {"w/a.txt", "w/b.txt", "w/c.txt", "w/d.txt"}) f.File(n, 1000);
  auto tm = StartIn(f, "W");
  const auto down = TestMachine::Key(HostKeyType::Down);
  tm->Type("t");  // on the parent entry
  EXPECT_EQ(StatusField(*tm), "  Can't Tag a Directory  ");
  tm->Press(down);
  tm->Type("t");
  EXPECT_EQ(Chars(*tm, 9, 17, 18), " T");
  EXPECT_EQ(tm->Attr(9, 18) & 0x70, 0x30);
  EXPECT_NE(tm->Row(4).find("1 Tagged, 1000 Bytes"), std::string::npos);
  tm->Type("t");
  EXPECT_EQ(Chars(*tm, 9, 18, 18), " ");
  EXPECT_NE(tm->Row(4).find("4 Files Using 4000"), std::string::npos);
  tm->Press(TestMachine::Alt('t'));
  // Four files of 1,000 bytes: 20 characters, centred from column 5.
  EXPECT_EQ(Chars(*tm, 4, 3, 28), "  4 Tagged, 4000 Bytes    ");
  EXPECT_EQ(EntryFields(*tm).size(), 5u);
  // One u removes all four tags; had it removed one, row 4 would read 3 Tagged, 3000 Bytes.
  tm->Type("u");
  EXPECT_EQ(Chars(*tm, 10, 18, 18), " ");
  EXPECT_NE(tm->Row(4).find("4 Files Using 4000"), std::string::npos);
}

// There is no file to tag, yet row 4 changes to its tagged form, unlike after the last tag is
// taken off.
TEST(Tags, TagAllInAFolderOfFoldersShowsZeroes) {
  FixtureFolder f;
  f.Folder("only/one");
  f.Folder("only/two");
  auto tm = StartIn(f, "ONLY");
  tm->Press(TestMachine::Alt('T'));
  EXPECT_NE(tm->Row(4).find("0 Tagged, 0 Bytes"), std::string::npos) << tm->Row(4);
}

// Down arrives as a zero byte and a key code. If help took just the zero, the code would be read
// next as a key of its own.
TEST(Help, ShowsTheCommandsAndSwallowsBothBytesOfAnExtendedKey) {
  FixtureFolder f;
  NumberedFiles(f, 3);
  auto tm = StartIn(f, "");
  tm->Type("h");
  EXPECT_EQ(Chars(*tm, 8, 2, 37), "  C - Copies Selected or Tagged     ");
  EXPECT_EQ(Chars(*tm, 22, 38, 79), "\xB3   PgDn  Next Page (same as Command N)   ");
  EXPECT_EQ(StatusField(*tm), "Press Any Key to Continue");
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(EntryFields(*tm).size(), 3u);
  EXPECT_EQ(SelectedPosition(*tm), 1);  // the Down went to the help screen
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(SelectedPosition(*tm), 2);
}

// Two files make the result clear: if the first Down had moved the bar as well, the second would
// have wrapped it back to 1.
TEST(Help, WorksOnTheZ100) {
  FixtureFolder f;
  NumberedFiles(f, 2);
  auto tm = StartIn(f, "", platform::MachineKind::Z100);
  tm->Type("h");
  EXPECT_EQ(Chars(*tm, 21, 2, 37), "  W - Toggles Wait After Execute    ");
  tm->Press(TestMachine::Key(HostKeyType::Down));  // ESC B: the ESC ends the help, B is read once more
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(SelectedPosition(*tm), 2);
}

}  // namespace
