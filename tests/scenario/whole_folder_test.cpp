// Folders of any size listed whole: every entry paged, searched, tagged, copied and deleted,
// totals past 32 bits, the page field for many pages, the host name of an aliased entry in
// the idle status field, and the table of 480 entries under PLIX_STRICT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;
namespace fs = std::filesystem;

std::unique_ptr<TestMachine> StartIn(const FixtureFolder& f, const std::string& dir, bool strict) {
  platform::TestMachineOptions options;
  options.kind = platform::MachineKind::IbmColor;
  options.drives.drives[2] = f.path();
  options.drives.currentDrive = 2;
  options.drives.currentDirectory = dir;
  options.strict = strict;
  return StartPlix(options);
}

// Empty files, made without a stream each: folders of 100,000 are made in a second.
void EmptyFiles(const std::string& folder, int count, const char* format) {
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, format, i);
    close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

void PageDown(TestMachine& tm, int times = 1) {
  for (int i = 0; i < times; ++i) tm.Press(TestMachine::Key(HostKeyType::PgDn));
}

std::string PageField(const TestMachine& tm) { return Chars(tm, 3, 73, 79); }

// W holds 1,326 files F0000.A, F0001.EXE, ... F1325.EXE (file i holding i mod 7 bytes) and
// the folder ZDIR: with PREVIOUS 1,328 entries, 23 pages, 8 entries on the last.
constexpr int kFiles = 1326;
void ManyFiles(FixtureFolder& f) {
  f.Folder("w/zdir");
  char name[16];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, i % 2 ? "w/f%04d.exe" : "w/f%04d.a", i);
    f.File(name, static_cast<std::uintmax_t>(i % 7));
  }
}
std::uint64_t ManyFilesBytes() {
  std::uint64_t bytes = 0;
  for (int i = 0; i < kFiles; ++i) bytes += static_cast<std::uint64_t>(i % 7);
  return bytes;
}

struct LastPageCase {
  const char* name;
  std::uint8_t sort;
  std::vector<std::string> lastPage;
};

class WholeFolderOrders : public ::testing::TestWithParam<LastPageCase> {};

// The last page holds the last entries of the whole folder in each order; Home and PgDn
// from the last page bring the first back.
TEST_P(WholeFolderOrders, TheLastPageShowsTheLastEntries) {
  FixtureFolder f;
  ManyFiles(f);
  services::Settings s;
  s.dirSort = GetParam().sort;
  WriteConfig(f, s);
  auto tm = StartIn(f, "W", false);
  EXPECT_NE(tm->Row(4).find("1326 Files Using " + std::to_string(ManyFilesBytes())), std::string::npos) << tm->Row(4);
  EXPECT_EQ(PageField(*tm), " 1/23  ");
  const std::vector<std::string> firstPage = EntryFields(*tm);
  PageDown(*tm, 22);
  EXPECT_EQ(PageField(*tm), " 23/23 ");
  EXPECT_EQ(EntryFields(*tm), GetParam().lastPage);
  tm->Press(TestMachine::Key(HostKeyType::Home));
  EXPECT_EQ(PageField(*tm), " 1/23  ");
  EXPECT_EQ(EntryFields(*tm), firstPage);
  EXPECT_EQ(SelectedPosition(*tm), 1);
  PageDown(*tm, 23);
  EXPECT_EQ(PageField(*tm), " 1/23  ");
}

INSTANTIATE_TEST_SUITE_P(Sorts, WholeFolderOrders,
                         ::testing::Values(LastPageCase{"None",
                                                        0,
                                                        {"F1319    EXE", "F1320    A", "F1321    EXE", "F1322    A",
                                                         "F1323    EXE", "F1324    A", "F1325    EXE", "ZDIR     <D>"}},
                                           LastPageCase{"Exec",
                                                        1,
                                                        {"F1310    A", "F1312    A", "F1314    A", "F1316    A",
                                                         "F1318    A", "F1320    A", "F1322    A", "F1324    A"}},
                                           LastPageCase{"FnExt",
                                                        2,
                                                        {"F1318    A", "F1319    EXE", "F1320    A", "F1321    EXE",
                                                         "F1322    A", "F1323    EXE", "F1324    A", "F1325    EXE"}},
                                           LastPageCase{
                                               "ExtFn",
                                               3,
                                               {"F1311    EXE", "F1313    EXE", "F1315    EXE", "F1317    EXE",
                                                "F1319    EXE", "F1321    EXE", "F1323    EXE", "F1325    EXE"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// S finds a name on page 20; Return enters the folder on the last page.
TEST(WholeFolder, SearchAndReturnReachEveryPage) {
  FixtureFolder f;
  ManyFiles(f);
  auto tm = StartIn(f, "W", false);
  tm->Type("sf1150\r");
  // PREVIOUS first, then the files in name order: F1150 is entry 1,152.
  EXPECT_EQ(PageField(*tm), " 20/23 ");
  EXPECT_EQ(Chars(*tm, 24, 5, 16), "F1150.A     ");
  EXPECT_EQ(SelectedPosition(*tm), 1152 - 19 * 60);
  tm->Type("szdir\r");
  EXPECT_EQ(PageField(*tm), " 23/23 ");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_NE(tm->Row(6).find("C:\\W\\ZDIR"), std::string::npos) << tm->Row(6);
}

TEST(WholeFolder, AltTTagsEveryFileWithTheRightTotals) {
  FixtureFolder f;
  ManyFiles(f);
  auto tm = StartIn(f, "W", false);
  tm->Press(TestMachine::Alt('t'));
  EXPECT_NE(tm->Row(4).find("1326 Tagged, " + std::to_string(ManyFilesBytes()) + " Bytes"), std::string::npos)
      << tm->Row(4);
  PageDown(*tm, 22);
  EXPECT_EQ(Chars(*tm, 14, 18, 18), "T");  // F1324.A, the last file
  tm->Type("t");                           // untags the selected F1319.EXE
  EXPECT_NE(tm->Row(4).find("1325 Tagged, " + std::to_string(ManyFilesBytes() - 1319 % 7) + " Bytes"),
            std::string::npos)
      << tm->Row(4);
  tm->Type("u");
  EXPECT_NE(tm->Row(4).find("1326 Files Using"), std::string::npos) << tm->Row(4);
}

TEST(WholeFolder, CopiesEveryTaggedFile) {
  FixtureFolder f;
  f.Folder("w");
  f.Folder("out");
  EmptyFiles(f.path() + "/w", kFiles, "f%04d");
  auto tm = StartIn(f, "W", false);
  tm->Press(TestMachine::Alt('t'));
  tm->Type("c\\OUT\r");
  EXPECT_EQ(StatusField(*tm), Status("  1326 File(s) Copied")) << ScreenText(*tm);
  EXPECT_EQ(FilesIn(f.path() + "/out"), static_cast<std::size_t>(kFiles));
}

TEST(WholeFolder, DeletesEveryTaggedFileAndCountsThem) {
  FixtureFolder f;
  ManyFiles(f);
  auto tm = StartIn(f, "W", false);
  tm->Press(TestMachine::Alt('t'));
  tm->Type("dy\r");
  EXPECT_EQ(StatusField(*tm), Status("  1326 File(s) Deleted")) << ScreenText(*tm);
  EXPECT_EQ(FilesIn(f.path() + "/w"), 0u);
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"PREVIOUS <D>", "ZDIR     <D>"}));
}

TEST(WholeFolder, ANameAddedAfterThe480thIsListedAtTheNextRead) {
  FixtureFolder f;
  f.Folder("w");
  EmptyFiles(f.path() + "/w", 500, "f%03d");
  auto tm = StartIn(f, "W", false);
  EXPECT_NE(tm->Row(4).find("500 Files Using 0"), std::string::npos) << tm->Row(4);
  f.File("w/g600", 6);
  tm->Type("lc\r");  // logging onto the drive again reads the folder
  EXPECT_NE(tm->Row(4).find("501 Files Using 6"), std::string::npos) << tm->Row(4);
  tm->Type("sg600\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 16), "G600        ");
  EXPECT_EQ(PageField(*tm), " 9/9   ");
}

// 100,000 entries: the header (its totals kept inside the frame), the page field too narrow
// for the last page's figures, a search to the last entry, Alt-T over all of them.
TEST(WholeFolder, AHundredThousandEntries) {
  FixtureFolder f;
  f.Folder("w");
  EmptyFiles(f.path() + "/w", 100'000, "r%06d.txt");
  f.File("w/r099999.txt", 1'000'000'000);
  auto tm = StartIn(f, "W", false);
  EXPECT_EQ(Chars(*tm, 4, 1, 29),
            "\xBA"
            "100000 Files Using ********"
            "\xBA");
  EXPECT_EQ(PageField(*tm), "1      ");  // 1,667 pages: "1667/1667" needs 9 columns
  tm->Type("s099999\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 16), "R099999.TXT ");
  EXPECT_EQ(PageField(*tm), "1667   ");
  EXPECT_EQ(EntryFields(*tm).back(), "R099999  TXT");
  tm->Press(TestMachine::Alt('t'));
  EXPECT_EQ(Chars(*tm, 4, 1, 29),
            "\xBA"
            "100000 Tagged, ****** Bytes"
            "\xBA");
}

// The page field holds page and pages in its 7 columns while they fit there.
TEST(WholeFolder, ThreeDigitPagesUseTheFieldsSeventhColumn) {
  FixtureFolder f;
  f.Folder("w");
  EmptyFiles(f.path() + "/w", 6001, "f%04d");
  auto tm = StartIn(f, "W", false);
  EXPECT_EQ(PageField(*tm), "1/101  ");
  tm->Type("sf6000\r");
  EXPECT_EQ(PageField(*tm), "101/101");
  EXPECT_EQ(Chars(*tm, 3, 80, 80), "\xBA");
}

// The sum of the sizes in 64 bits: two files of 2 GiB do not add up to 0.
TEST(WholeFolder, TotalsPastThirtyTwoBitsShowAsterisks) {
  FixtureFolder f;
  f.File("big1.dat", std::uintmax_t{1} << 31);
  f.File("big2.dat", std::uintmax_t{1} << 31);
  auto tm = StartIn(f, "", false);
  EXPECT_NE(tm->Row(4).find("2 Files Using *********"), std::string::npos) << tm->Row(4);
  tm->Press(TestMachine::Alt('t'));
  EXPECT_NE(tm->Row(4).find("2 Tagged, ********* Bytes"), std::string::npos) << tm->Row(4);
}

const std::string kIdle(25, '\xB0');

struct HostNameCase {
  const char* name;
  const char* host;
  std::string shown;  // the idle status field
};

class IdleStatusField : public ::testing::TestWithParam<HostNameCase> {};

// The one file of a folder selected: an aliased one shows its host name, cut to the field.
TEST_P(IdleStatusField, ShowsTheHostNameOfAnAliasedEntry) {
  FixtureFolder f;
  f.Folder("w");
  f.File(std::string("w/") + GetParam().host);
  auto tm = StartIn(f, "W", false);
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(StatusField(*tm), GetParam().shown);
  tm->Press(TestMachine::Key(HostKeyType::Down));  // PREVIOUS again
  EXPECT_EQ(StatusField(*tm), kIdle);
}

INSTANTIATE_TEST_SUITE_P(Names, IdleStatusField,
                         ::testing::Values(HostNameCase{"Long", "Long File Name.txt",
                                                        "Long File Name.txt" + std::string(7, '\xB0')},
                                           HostNameCase{"Plain", "readme.txt", kIdle},
                                           HostNameCase{"CutToTheField", "a name longer than the status field.txt",
                                                        "a name longer than the st"},
                                           // Characters the code page has as their codes, others as '?'.
                                           HostNameCase{"NotAscii", "caf\xC3\xA9 \xE4\xB8\xAD.txt",
                                                        "caf\x82 ?.txt" + std::string(15, '\xB0')},
                                           HostNameCase{"Control", "tab\there", "tab?here" + std::string(17, '\xB0')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFolder, AMessageStaysUntilTheNextKeyOverAnAliasedEntry) {
  FixtureFolder f;
  f.File("Long File Name.txt");
  f.Folder("sub");
  auto tm = StartIn(f, "", false);
  const std::string shown = "Long File Name.txt" + std::string(7, '\xB0');
  EXPECT_EQ(StatusField(*tm), Status("  Press \"H\" to Get Help"));
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(StatusField(*tm), kIdle);  // SUB
  tm->Type("t");
  EXPECT_EQ(StatusField(*tm), "  Can't Tag a Directory  ");
  tm->Press(TestMachine::Key(HostKeyType::Up));
  EXPECT_EQ(StatusField(*tm), shown);
  tm->Type("t");
  EXPECT_EQ(StatusField(*tm), shown);
}

// PLIX_STRICT: the first 480 matches and their totals, and the idle field as MS-DOS had it.
TEST(Strict, KeepsTheFirst480MatchesAndTheirTotalsOnly) {
  FixtureFolder f;
  char name[16];
  for (int i = 0; i < 500; ++i) {
    std::snprintf(name, sizeof name, "f%03d.dat", i);
    f.File(name, 1);
  }
  auto tm = StartIn(f, "", true);
  EXPECT_NE(tm->Row(4).find("480 Files Using 480"), std::string::npos) << tm->Row(4);
  EXPECT_EQ(Chars(*tm, 3, 74, 79), "1/8   ");
  tm->Type("sf479\r");
  EXPECT_EQ(Chars(*tm, 24, 5, 16), "F479.DAT    ");
  tm->Type("sf480\r");
  EXPECT_EQ(StatusField(*tm), "        Not Found        ");
}

TEST(Strict, TheIdleFieldShowsNoHostName) {
  FixtureFolder f;
  f.File("Long File Name.txt");
  auto tm = StartIn(f, "", true);
  tm->Press(TestMachine::Key(HostKeyType::Down));
  EXPECT_EQ(StatusField(*tm), kIdle);
}

}  // namespace
