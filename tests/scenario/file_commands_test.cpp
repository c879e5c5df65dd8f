// D, R, S and L on fixture folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;
namespace fs = std::filesystem;

void Down(TestMachine& tm, int times) {
  for (int i = 0; i < times; ++i) tm.Press(TestMachine::Key(HostKeyType::Down));
}

std::unique_ptr<TestMachine> StartWith(FixtureFolder& f, std::initializer_list<const char*> files,
                                       std::uint8_t sort = 0) {
  f.Folder("w");
  for (const char* name : files) f.File(std::string("w/") + name, 5);
  if (sort != 0) {
    services::Settings s;
    s.dirSort = sort;
    WriteConfig(f, s);
  }
  return StartIn(f, "W");
}

TEST(Delete, TheSelectedFileAfterConfirmationKeepingThePosition) {
  FixtureFolder f;
  auto tm = StartWith(f, {"a.txt", "b.txt", "c.txt"});
  Down(*tm, 2);  // B.TXT
  tm->Type("d");
  EXPECT_EQ(Chars(*tm, 24, 3, 38), " Confirm Deleting: B.TXT  (Y/N): [ ]");
  tm->Type("q\r");  // refused, asked again
  tm->Type("y\r");
  EXPECT_FALSE(fs::exists(f.path() + "/w/b.txt"));
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"PREVIOUS <D>", "A        TXT", "C        TXT"}));
  // The position stays while the list closes up, so the bar is now on C.TXT.
  EXPECT_EQ(SelectedPosition(*tm), 3);
  EXPECT_EQ(StatusField(*tm), "  1 File(s) Deleted      ");
  Down(*tm, 0);
  tm->Type("dy\r");  // the last entry: the bar moves to the new last one
  EXPECT_EQ(SelectedPosition(*tm), 2);
}

TEST(Delete, NoAndEscapeDeleteNothing) {
  FixtureFolder f;
  auto tm = StartWith(f, {"a.txt"});
  Down(*tm, 1);
  tm->Type("dn\r");
  tm->Type("d\x1b");
  EXPECT_TRUE(fs::exists(f.path() + "/w/a.txt"));
  EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");  // the bottom panel is back
}

TEST(Delete, TaggedFilesIgnoreTheSelectionAndKeepIt) {
  FixtureFolder f;
  auto tm = StartWith(f, {"a.txt", "b.txt", "c.txt", "d.txt"});
  Down(*tm, 1);
  tm->Type("t");
  // t leaves the bar on A.TXT, so two steps reach C.TXT.
  Down(*tm, 2);
  tm->Type("t");  // A and C tagged
  Down(*tm, 1);   // D selected
  tm->Type("d");
  EXPECT_EQ(Chars(*tm, 24, 3, 49), " Confirm Deleting: 2 Tagged File(s)  (Y/N): [ ]");
  tm->Type("Y\r");
  EXPECT_FALSE(fs::exists(f.path() + "/w/a.txt"));
  EXPECT_FALSE(fs::exists(f.path() + "/w/c.txt"));
  // The bar follows D.TXT from position 5 to 3 as the two entries above it vanish.
  EXPECT_EQ(Chars(*tm, 24, 5, 9), "D.TXT");
  EXPECT_EQ(StatusField(*tm), "  2 File(s) Deleted      ");
}

TEST(Delete, ADirectoryWithDataAfterAskingAndTheParentRefused) {
  FixtureFolder f;
  f.Folder("w/sub");
  for (const char* n : {"w/sub/1.txt", "w/sub/2.txt", "w/sub/3.txt"}) f.File(n, 1);
  auto tm = StartIn(f, "W");
  tm->Type("d");
  EXPECT_EQ(StatusField(*tm), " Can't Del Previous Dir  ");
  Down(*tm, 1);
  tm->Type("d");
  EXPECT_EQ(Chars(*tm, 24, 3, 56), "Directory Contains Data - Confirm Deleting  (Y/N): [ ]");
  tm->Type("y\r");
  EXPECT_FALSE(fs::exists(f.path() + "/w/sub"));
  // The count covers the three files; the directory that went with them is not in it.
  EXPECT_EQ(StatusField(*tm), "  3 File(s) Deleted      ");
}

TEST(Delete, ADirectoryWithOnlyAHiddenFileIsNotEmpty) {
  FixtureFolder f;
  f.Folder("w/sub");
  f.File("w/sub/.hidden", 1);
  auto tm = StartIn(f, "W");
  Down(*tm, 1);
  tm->Type("d");  // no plain file: no question
  // The question depends on plain files alone, but the hidden one still keeps the directory from
  // being removed, and it must survive the attempt.
  EXPECT_EQ(StatusField(*tm), "   Directory Not Empty   ");
  EXPECT_TRUE(fs::exists(f.path() + "/w/sub/.hidden"));
}

TEST(Delete, TheOnlyFileLeavesAnEmptyList) {
  FixtureFolder f;
  f.File("only.txt");
  auto tm = StartIn(f, "");
  // The root has no PREVIOUS entry, so the bar starts on the file and d needs no Down first.
  tm->Type("dy\r");
  EXPECT_TRUE(EntryFields(*tm).empty());
  EXPECT_EQ(StatusField(*tm), "  1 File(s) Deleted      ");
}

TEST(Rename, InPlaceUnsortedAndReadAgainSorted) {
  {
    FixtureFolder f;
    auto tm = StartWith(f, {"foo.txt", "zed.txt"});
    Down(*tm, 1);
    tm->Type("r");
    EXPECT_EQ(Chars(*tm, 24, 55, 76), "  Rename: FOO.TXT     ");
    tm->Press(TestMachine::Key(HostKeyType::Escape));
    tm->Type("r");
    // One Backspace for each of the seven characters of FOO.TXT, which the prompt offers again
    // after the Escape.
    for (int i = 0; i < 7; ++i) tm->Press(TestMachine::Key(HostKeyType::Backspace));
    tm->Type("zzz.txt\r");
    EXPECT_TRUE(fs::exists(f.path() + "/w/zzz.txt"));
    // EntryFields counts from 0 and SelectedPosition from 1, so index 1 and position 2 are the
    // same entry.
    EXPECT_EQ(EntryFields(*tm)[1], "ZZZ      TXT");  // where FOO.TXT was
    EXPECT_EQ(SelectedPosition(*tm), 2);
  }
  {
    FixtureFolder f;
    auto tm = StartWith(f, {"foo.txt", "bar.txt", "moo.txt"}, 2);
    Down(*tm, 2);  // FOO.TXT
    tm->Type("r");
    tm->Press(TestMachine::Key(HostKeyType::Home));  // Home ends the prompt as Escape
    tm->Type("r");
    tm->Press({HostKeyType::Char, 0x18, 0, false, true});  // Ctrl-X clears the field
    tm->Type("aaa.txt\r");
    EXPECT_EQ(EntryFields(*tm)[1], "AAA      TXT");
    // The new name sorts before BAR.TXT, and the bar goes with the file from position 3 to 2.
    EXPECT_EQ(SelectedPosition(*tm), 2);
  }
}

TEST(Rename, RefusalsAndAMoveIntoASubdirectory) {
  FixtureFolder f;
  f.Folder("w/sub");
  auto tm = StartWith(f, {"x.txt", "y.txt"});
  tm->Type("r");
  EXPECT_EQ(StatusField(*tm), " Can't Rename a Directory");
  // The list is PREVIOUS, SUB, X.TXT, Y.TXT, so three steps reach the last entry.
  Down(*tm, 3);  // Y.TXT
  tm->Press({HostKeyType::Char, 0x18, 0, false, true});
  tm->Type("r");
  tm->Press({HostKeyType::Char, 0x18, 0, false, true});
  tm->Type("X.TXT\r");  // the name exists
  EXPECT_EQ(StatusField(*tm), "   Error Renaming File   ");
  tm->Type("r");
  tm->Press({HostKeyType::Char, 0x18, 0, false, true});
  // The refused rename left Y.TXT selected under its old name. A path in the new name moves the
  // file out of the listed folder.
  tm->Type("SUB\\Y.TXT\r");
  EXPECT_TRUE(fs::exists(f.path() + "/w/sub/y.txt"));
}

TEST(Search, IgnoresDotsWrapsAndRecallsTheLastText) {
  FixtureFolder f;
  auto tm = StartWith(f, {"foo.txt", "bar.doc", "otxt.dat", "zoo.txt"});
  tm->Type("stxt\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 11), "FOO.TXT");
  tm->Type("s");
  tm->Press(TestMachine::Key(HostKeyType::Up));
  // A search begins behind the selected entry, so the recalled text finds OTXT.DAT and not FOO.TXT
  // again.
  tm->Type("\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 12), "OTXT.DAT");
  tm->Type("soTXT\r");  // the dot is ignored: FOO.TXT holds OTXT
  EXPECT_EQ(Chars(*tm, 24, 5, 11), "ZOO.TXT");
  // From ZOO.TXT no later entry matches, so the search goes round to the top and finds FOO.TXT.
  tm->Type("soTXT\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 11), "FOO.TXT");
  // Without its dots this text is empty: the bar stays and the status field does not report a
  // failed search.
  tm->Type("s..\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 11), "FOO.TXT");
  EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0'));
  tm->Type("sQQQ\r");
  EXPECT_EQ(StatusField(*tm), "        Not Found        ");
}

TEST(LogDrive, ChangesDriveAndRefusesBadOnes) {
  FixtureFolder c, d;
  c.File("onc.txt");
  d.File("ond.txt");
  platform::TestMachineOptions options;
  options.drives.drives[2] = c.path();
  options.drives.drives[3] = d.path();
  // Index 0 is drive A, 2 is C and 3 is D. A is known to the machine but not ready, which the
  // program must report differently from Q, a drive that does not exist, and from 5, which is no
  // letter.
  options.drives.drives[0] = "";
  auto tm = StartPlix(options);
  tm->Type("l");
  EXPECT_EQ(Chars(*tm, 24, 55, 72), " Log Onto Drive  :");
  tm->Type("5\r");
  EXPECT_EQ(StatusField(*tm), "      Invalid Drive      ");
  tm->Type("la\r");
  EXPECT_EQ(StatusField(*tm), "     Drive Not Ready     ");
  EXPECT_EQ(Chars(*tm, 13, 30, 45), std::string(16, ' '));  // no critical-error window
  tm->Type("lq\r");
  EXPECT_EQ(StatusField(*tm), "      Invalid Drive      ");
  tm->Type("ld\r");
  // The three refusals left the prompt usable, and the list is now that of the other folder, a
  // root without PREVIOUS.
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"OND      TXT"});
  EXPECT_NE(tm->Row(6).find("D:\\"), std::string::npos);
  EXPECT_EQ(Chars(*tm, 6, 68, 68), "D");
}

}  // namespace
