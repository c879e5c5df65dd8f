// K, the configuration screen: its layout, the edit pass, saving; W; the macro keys F1-F10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/config.h"
#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;

const auto kReturn = TestMachine::Key(HostKeyType::Enter);
const auto kEscape = TestMachine::Key(HostKeyType::Escape);
const auto kUp = TestMachine::Key(HostKeyType::Up);
const auto kDown = TestMachine::Key(HostKeyType::Down);
// Attribute bytes hold the background in the high four bits and the foreground in the low four.
// These are the default colours: STATUS TEXT 3 on BACKGROUND 0, the same pair swapped, and
// GRAPHICS 4 on 0. A test that changes those settings must expect other bytes.
constexpr std::uint8_t kNormal = 0x03, kReversed = 0x30, kBoxes = 0x04;
constexpr const char* kMenu = "E-Edit, X-Exit: ";
constexpr const char* kMenuWithSave = "E-Edit, X-Exit, S-Save: ";
constexpr const char* kClearField = "\x18";  // Ctrl-X: clears a field from the cursor on

// Binary mode keeps CR, LF and 1Ah bytes as they are, so the result can be compared byte for byte.
// A file that can't be opened gives an empty string, which never equals a ConfigBytes image.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ConfigPath(const FixtureFolder& f) { return f.path() + "/plix/plix.cfg"; }

// What PLIX.CFG holds for these settings and the editor's defaults.
std::string ConfigBytes(const services::Settings& s) {
  std::string bytes(services::ConfigFile::kImageSize, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  s.ToBytes(p);
  services::EditorSettings{}.ToBytes(p + services::Settings::kSize);
  return bytes;
}

// Overwrites the front of the field and leaves the rest at what it held before. The text must be
// at most 15 characters, since the copy has no bound of its own.
void SetText(std::array<std::uint8_t, 15>& field, const std::string& text) {
  std::copy(text.begin(), text.end(), field.begin());
}

// Speaker tones so far, once the tick hook has played the last one asked for.
std::size_t Tones(TestMachine& tm) {
  // The count runs from the start of the program, so tests take a baseline first.
  // `EXPECT_EQ(Tones(*tm), ++tones)` checks for exactly one new tone and moves the baseline along.
  // Each call also lets 0.3 seconds of machine time pass.
  tm.Advance(0.3);
  return tm.Tones().size();
}

void Press(TestMachine& tm, const platform::HostKey& key, int times) {
  for (int i = 0; i < times; ++i) tm.Press(key);
}

// Row 25 from column 2, as long as the menu expected.
std::string Menu(const TestMachine& tm, const char* expected) {
  // Sixteen characters are read from columns 2 to 17. Reading no further than the expected text
  // still tells the menus apart: column 16 holds a colon in the short one and a comma in the one
  // with S-Save.
  return Chars(tm, 25, 2, 1 + static_cast<int>(std::strlen(expected)));
}

// A folder with one file and PLIX.CFG, the program started in its root.
std::unique_ptr<TestMachine> Start(FixtureFolder& f, const services::Settings& s = {}) {
  f.File("a.txt", 3);
  WriteConfig(f, s);
  return StartIn(f, "");
}

std::unique_ptr<TestMachine> OpenConfig(FixtureFolder& f, const services::Settings& s = {}) {
  auto tm = Start(f, s);
  tm->Type("k");
  return tm;
}

// From the start of an edit pass to the prefix of F1: three flags and six colours.
void ToFirstPrefix(TestMachine& tm) { Press(tm, kReturn, 9); }

TEST(ConfigScreen, DrawsTheTemplateWithTheDefaults) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  const struct {
    int row;
    std::string text;
  } rows[] = {
      {5, "         FLAGS                                 MACRO KEYS                       "},
      {6, " ╔═══════════════════╗   ╔═════╤══════════════════════════════════════════════╗ "},
      {7, " ║ DIR SORT:  NONE   ║   ║ KEY │ GENERATES                                    ║ "},
      {8, " ║ DIR SHOW:  ALL    ║   ╟─────┼──────────────────────────────────────────────╢ "},
      {9, " ║ EXEC WAIT: YES    ║   ║ F1  │                                              ║ "},
      {10, " ╚═══════════════════╝   ║ F2  │                                              ║ "},
      {11, "        COLORS           ║ F3  │                                              ║ "},
      {12, " ╔═══════════════════╗   ║ F4  │                                              ║ "},
      {13, " ║ STATUS TEXT:  3   ║   ║ F5  │                                              ║ "},
      {14, " ║ DIRECTORIES:  6   ║   ║ F6  │                                              ║ "},
      {15, " ║ EXECUTABLES:  2   ║   ║ F7  │                                              ║ "},
      {16, " ║ OTHER FILES:  7   ║   ║ F8  │                                              ║ "},
      {17, " ║ GRAPHICS:     4   ║   ║ F9  │                                              ║ "},
      {18, " ║ BACKGROUND:   0   ║   ║ F10 │                                              ║ "},
      {19, " ╚═══════════════════╝   ╚═════╧══════════════════════════════════════════════╝ "},
  };
  // Row returns UTF-8, so the expected text can be written with box characters, while Chars
  // returns the screen's raw bytes, which is why the line in row 24 is compared with C4h.
  for (const auto& r : rows) EXPECT_EQ(tm->Row(r.row), r.text) << r.row;
  EXPECT_EQ(Chars(*tm, 24, 1, 80), " " + std::string(78, '\xC4') + " ");
  EXPECT_EQ(Menu(*tm, kMenu), kMenu);
  // The short menu ends in column 17, so the remaining 63 columns, 18 to 80, must be blank.
  EXPECT_EQ(Chars(*tm, 25, 18, 80), std::string(63, ' '));
  EXPECT_EQ(tm->Attr(7, 4), kNormal);
  EXPECT_EQ(tm->Attr(6, 2), kBoxes);
  EXPECT_EQ(tm->Attr(24, 2), kBoxes);
}

TEST(ConfigScreen, ShowsTheValuesAndExpansionsOfTheSettings) {
  FixtureFolder f;
  services::Settings s;
  s.dirSort = 3;
  s.dirShow = 1;
  s.execWait = 0;
  s.directoryColor = 12;
  s.backgroundColor = 1;
  SetText(s.macroKeys[0].prefix, "TYPE");
  s.macroKeys[0].fnExtMode = 2;
  s.macroKeys[3].fnExtMode = 1;
  SetText(s.macroKeys[9].prefix, "  DIR");
  SetText(s.macroKeys[9].suffix, "/W");
  auto tm = OpenConfig(f, s);
  EXPECT_EQ(Chars(*tm, 7, 15, 20), "EXT+FN");
  EXPECT_EQ(Chars(*tm, 8, 15, 18), "EXEC");
  EXPECT_EQ(Chars(*tm, 9, 15, 17), "NO ");
  EXPECT_EQ(Chars(*tm, 14, 17, 18), "12");
  EXPECT_EQ(Chars(*tm, 18, 17, 18), " 1");
  EXPECT_EQ(Chars(*tm, 9, 34, 52), "TYPE selected.ext  ");
  EXPECT_EQ(Chars(*tm, 12, 34, 42), "selected ");
  EXPECT_EQ(Chars(*tm, 18, 34, 42), "  DIR/W  ");
  EXPECT_EQ(tm->Attr(7, 4), 0x13);  // on the background of the settings
}

TEST(ConfigScreen, SaveIsOfferedOnlyAfterAnEditPass) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  // With the file gone, its absence after S proves that the refused key wrote nothing. The later
  // save then has to create it anew.
  std::filesystem::remove(ConfigPath(f));
  const std::size_t before = Tones(*tm);
  tm->Type("s");
  EXPECT_EQ(Tones(*tm), before + 1);
  EXPECT_FALSE(std::filesystem::exists(ConfigPath(f)));
  EXPECT_EQ(Menu(*tm, kMenu), kMenu);

  // The edit pass first wipes the line in row 24. Ending it with Escape is enough to bring S-Save
  // into the menu, even though no field was changed.
  tm->Type("e");
  EXPECT_EQ(Chars(*tm, 24, 2, 79), std::string(78, ' '));
  tm->Press(kEscape);
  EXPECT_EQ(Menu(*tm, kMenuWithSave), kMenuWithSave);
  tm->Type("s");
  EXPECT_EQ(ReadFile(ConfigPath(f)), ConfigBytes({}));
  EXPECT_EQ(Menu(*tm, kMenu), kMenu);
  // The long menu has 24 characters and the short one 16, so columns 18 to 25 would still show its
  // tail if the redraw didn't blank them.
  EXPECT_EQ(Chars(*tm, 25, 2 + 16, 2 + 23), std::string(8, ' '));  // the longer menu's end is gone
}

// A save whose write fails, ends short or has its error ignored leaves the old file as it was
// and nothing beside it.
TEST(ConfigScreen, ASaveThatLostItsWriteKeepsTheOldFile) {
  const struct {
    int hostErrno;
    const char* answer;  // in the critical-error window
  } cases[] = {{EIO, "i"}, {EROFS, "i"}, {ENOSPC, ""}, {EACCES, ""}};
  for (const auto& c : cases) {
    FixtureFolder f;
    services::Settings old;
    old.otherFileColor = 5;
    auto tm = OpenConfig(f, old);
    tm->Type("e");
    tm->Press(kEscape);
    tm->computer().files.InjectError(2, platform::DosFiles::Operation::Write, c.hostErrno, 1);
    tm->Type("s");
    tm->Type(c.answer);
    EXPECT_EQ(ReadFile(ConfigPath(f)), ConfigBytes(old)) << c.hostErrno;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.path() + "/plix"),
                            std::filesystem::directory_iterator()), 1);
  }
}

TEST(ConfigScreen, WithoutAPlaceForTheFileSaveIsNeverOffered) {
  FixtureFolder f;
  f.File("a.txt");
  platform::TestMachineOptions options;
  // DOS passes a program its own path from version 3 on. Under version 2 and without the variable,
  // the program can't tell which folder its configuration belongs in.
  options.dosMajor = 2;  // and no PLIX variable
  options.drives.drives[2] = f.path();
  auto tm = StartPlix(options);
  // The same keys bring up S-Save in the other tests, so the short menu here comes from the
  // missing place and not from a missing edit pass.
  tm->Type("ke");
  tm->Press(kEscape);
  EXPECT_EQ(Menu(*tm, kMenu), kMenu);
  const std::size_t before = Tones(*tm);
  tm->Type("s");
  EXPECT_EQ(Tones(*tm), before + 1);
}

TEST(ConfigScreen, OtherKeysAtTheMenuBeepAndXSpaceOrEscapeLeave) {
  for (const char* leave : {"x", " ", "\x1b"}) {
    FixtureFolder f;
    auto tm = OpenConfig(f);
    std::size_t tones = Tones(*tm);
    tm->Type("q");
    EXPECT_EQ(Tones(*tm), ++tones);
    // A macro key is refused at this menu like an unknown letter, with a tone and an unchanged
    // menu.
    tm->Press(TestMachine::F(1));
    EXPECT_EQ(Tones(*tm), ++tones);
    EXPECT_EQ(Menu(*tm, kMenu), kMenu);
    tm->Type(leave);
    EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"A        TXT", "PLIX     <D>"})) << leave;
    EXPECT_EQ(SelectedPosition(*tm), 1);
  }
}

TEST(ConfigScreen, LeavingSelectsTheEntrySelectedBefore) {
  FixtureFolder f;
  f.File("b.txt");
  auto tm = Start(f);
  const auto names = EntryFields(*tm);
  // The unsorted list has no order the test could rely on, so the position of B.TXT is looked up.
  // Its index from 0 is also the number of Down presses needed from the first entry.
  const int b = static_cast<int>(std::find(names.begin(), names.end(), "B        TXT") - names.begin());
  Press(*tm, kDown, b);
  tm->Type("ke");
  tm->Type(" ");  // DIR SORT: EXEC, which reads the list again on leaving
  tm->Press(kEscape);
  tm->Type("x");
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"PLIX     <D>", "A        TXT", "B        TXT"}));
  // Positions count from 1, so 3 is B.TXT in the newly sorted list: the selection follows the
  // entry through the reread.
  EXPECT_EQ(SelectedPosition(*tm), 3);
}

TEST(ConfigScreen, TheEditPassVisitsTheFieldsInOrder) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  EXPECT_EQ(Chars(*tm, 25, 29, 51), "Use SPACE BAR to Select");
  EXPECT_EQ(tm->Attr(25, 29), kReversed);
  EXPECT_EQ(tm->Attr(7, 15), kReversed);

  std::size_t tones = Tones(*tm);
  // A refused key sounds one tone and leaves the field highlighted, so the pass can go on from the
  // same place.
  tm->Press(kUp);  // nothing before DIR SORT
  EXPECT_EQ(Tones(*tm), ++tones);
  tm->Type("z");
  EXPECT_EQ(Tones(*tm), ++tones);
  EXPECT_EQ(tm->Attr(7, 15), kReversed);

  tm->Press(kDown);
  EXPECT_EQ(tm->Attr(7, 15), kNormal);
  EXPECT_EQ(tm->Attr(8, 15), kReversed);
  tm->Press(kReturn);
  EXPECT_EQ(tm->Attr(9, 15), kReversed);
  tm->Press(kDown);
  // While a colour is edited its digits stand at the left between brackets in columns 16 and 19.
  // Once the field is left, the brackets go and the number is right-aligned again, as "  3 "
  // shows. The space bar hint is erased, since it applies to the flags.
  EXPECT_EQ(Chars(*tm, 13, 16, 19), "[3 ]");  // the colour being typed, the closer after it
  EXPECT_EQ(Chars(*tm, 25, 1, 80), std::string(80, ' '));
  tm->Press(kUp);
  EXPECT_EQ(tm->Attr(9, 15), kReversed);
  EXPECT_EQ(Chars(*tm, 13, 16, 19), "  3 ");
  // From EXEC WAIT six steps pass through the colours on rows 13 to 18 and end on BACKGROUND.
  Press(*tm, kDown, 6);
  EXPECT_EQ(Chars(*tm, 18, 16, 19), "[0 ]");

  tm->Press(kDown);  // to the macro keys: the edit box opens on F1
  // Box characters take three bytes each in UTF-8, so a column number is no offset into the row.
  // Searching for the corner skips the colour box at the left, and a missing corner makes substr
  // throw, which fails the test.
  EXPECT_EQ(tm->Row(19).substr(tm->Row(19).find("╠")), "╠═════╪═════════════════╤══════════╤═════════════════╣ ");
  EXPECT_EQ(tm->Row(20), std::string(25, ' ') + "║ KEY │ PREFIX          │ FN-EXT   │ SUFFIX          ║ ");
  EXPECT_EQ(tm->Row(21), std::string(25, ' ') + "╟─────┼─────────────────┼──────────┼─────────────────╢ ");
  EXPECT_EQ(tm->Row(22), std::string(25, ' ') + "║ F1  │[               ]│ NEITHER  │                 ║ ");
  EXPECT_EQ(tm->Row(23), std::string(25, ' ') + "╚═════╧═════════════════╧══════════╧═════════════════╝ ");
  // The highlight covers the key's label and its expansion up to column 77. Column 31, the blank
  // between label and divider, keeps the normal colour.
  EXPECT_EQ(tm->Attr(9, 28), kReversed);
  EXPECT_EQ(tm->Attr(9, 77), kReversed);
  EXPECT_EQ(tm->Attr(9, 31), kNormal);

  // Return goes through prefix, FN-EXT and suffix in turn, and Up takes the same way back. Down
  // from a prefix skips the other two fields and goes to the next key.
  tm->Press(kReturn);  // FN-EXT, its hint further right
  EXPECT_EQ(Chars(*tm, 25, 44, 66), "Use SPACE BAR to Select");
  EXPECT_EQ(tm->Attr(22, 52), kReversed);
  tm->Press(kReturn);
  EXPECT_EQ(Chars(*tm, 22, 62, 78), "[               ]");
  tm->Press(kUp);
  EXPECT_EQ(tm->Attr(22, 52), kReversed);
  tm->Press(kUp);
  EXPECT_EQ(Chars(*tm, 22, 33, 49), "[               ]");
  tm->Press(kDown);  // Down in a prefix: the next key's prefix
  EXPECT_EQ(Chars(*tm, 22, 28, 30), "F2 ");
  EXPECT_EQ(tm->Attr(9, 28), kNormal);
  EXPECT_EQ(tm->Attr(10, 28), kReversed);
  Press(*tm, kUp, 2);  // F1, then back to BACKGROUND with the box gone
  EXPECT_EQ(Chars(*tm, 18, 16, 19), "[0 ]");
  // Row 19 holds the bottom corners of two boxes. The search includes the junction after the
  // corner because that occurs only in the macro table.
  EXPECT_EQ(tm->Row(19).substr(tm->Row(19).find("╚═════╧")),
            "╚═════╧══════════════════════════════════════════════╝ ");
  for (int row = 20; row <= 23; ++row) EXPECT_EQ(Chars(*tm, row, 26, 80), std::string(55, ' ')) << row;
  EXPECT_EQ(tm->Attr(9, 28), kNormal);
  tm->Press(kEscape);
  EXPECT_EQ(Menu(*tm, kMenuWithSave), kMenuWithSave);
}

TEST(ConfigScreen, DownFromTheLastSuffixEndsThePass) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  ToFirstPrefix(*tm);
  // Nine steps lead from F1's prefix to F10's, and two Returns from there to its suffix. No key
  // follows F10, so Down ends the pass and removes the edit box.
  Press(*tm, kDown, 9);
  EXPECT_EQ(Chars(*tm, 22, 28, 30), "F10");
  Press(*tm, kReturn, 2);
  tm->Press(kDown);
  EXPECT_EQ(Menu(*tm, kMenuWithSave), kMenuWithSave);
  EXPECT_EQ(Chars(*tm, 22, 26, 80), std::string(55, ' '));
  EXPECT_EQ(tm->Attr(18, 28), kNormal);
}

TEST(ConfigScreen, FlagsCycleThroughTheirWords) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  // The words are compared with their padding to six columns, which shows that a shorter word
  // wipes the longer one before it. Four presses come back round to NONE.
  for (const char* word : {"EXEC  ", "FN+EXT", "EXT+FN", "NONE  "}) {
    tm->Type(" ");
    EXPECT_EQ(Chars(*tm, 7, 15, 20), word);
  }
  tm->Press(kDown);
  tm->Type(" ");
  EXPECT_EQ(Chars(*tm, 8, 15, 18), "EXEC");
  tm->Press(kDown);
  tm->Type(" ");
  EXPECT_EQ(Chars(*tm, 9, 15, 17), "NO ");
  tm->Type(" ");
  EXPECT_EQ(Chars(*tm, 9, 15, 17), "YES");
}

// A file added while the screen is open shows only when the list is read again.
TEST(ConfigScreen, CyclingDirSortFourTimesStillRereadsTheList) {
  // The run without cycling is the control: it lists the two old entries, so the third one in the
  // other run can only come from a reread. Four presses bring DIR SORT back to NONE, so comparing
  // the old and new values would not reveal the need for it.
  for (bool cycle : {false, true}) {
    FixtureFolder f;
    auto tm = OpenConfig(f);
    f.File("new.txt");
    tm->Type("e");
    if (cycle) tm->Type("    ");
    tm->Press(kEscape);
    tm->Type("x");
    EXPECT_EQ(EntryFields(*tm).size(), cycle ? 3u : 2u) << cycle;
  }
}

TEST(ConfigScreen, ColoursOutOfRangeAreRefusedAndEditedAgain) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  // Three Returns pass the flags and the fourth STATUS TEXT. A refused number stays in its
  // brackets and the pass doesn't move on.
  Press(*tm, kReturn, 4);  // DIRECTORIES
  std::size_t tones = Tones(*tm);
  tm->Type("16\r");
  EXPECT_EQ(Tones(*tm), ++tones);
  EXPECT_EQ(Chars(*tm, 14, 16, 19), "[16]");
  tm->Type(std::string(kClearField) + "15\r");
  EXPECT_EQ(Tones(*tm), tones);
  EXPECT_EQ(Chars(*tm, 14, 16, 19), " 15 ");
  EXPECT_EQ(Chars(*tm, 15, 16, 19), "[2 ]");
  Press(*tm, kReturn, 3);  // BACKGROUND
  // BACKGROUND has a smaller range than the other colours: 9 is refused here although 15 was
  // accepted for DIRECTORIES. A text attribute has three bits for the background colour, which
  // makes 7 the highest.
  tm->Type(std::string(kClearField) + "9\r");
  EXPECT_EQ(Tones(*tm), ++tones);
  EXPECT_EQ(Chars(*tm, 18, 16, 19), "[9 ]");
  tm->Type(std::string(kClearField) + "7\r");
  EXPECT_EQ(Tones(*tm), tones);
  EXPECT_EQ(Chars(*tm, 22, 33, 33), "[");
  tm->Press(kEscape);
  tm->Type("x");
  EXPECT_EQ(tm->Attr(9, 5), 0x7F);  // PLIX: directories 15 on background 7
}

// One colour typed into one field, and the attribute then expected at one cell of the
// configuration screen.
struct RedrawCase {
  const char* what;
  int field;  // 0 STATUS TEXT to 5 BACKGROUND
  const char* value;
  int row, col;
  std::uint8_t attr;
};

class ColourRedraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(ColourRedraw, AppliesAtOnceOnlyWhereTheScreenUsesIt) {
  const auto& c = GetParam();
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  // Three Returns pass the flags, then one more for each colour before the wanted one: BACKGROUND,
  // field 5, takes eight. The Return after the value accepts it, and the redraw is checked while
  // the edit pass is still open.
  Press(*tm, kReturn, 3 + c.field);
  tm->Type(std::string(kClearField) + c.value + "\r");
  EXPECT_EQ(tm->Attr(c.row, c.col), c.attr);
}

// The Directories case expects no change, because the cell it looks at, the GRAPHICS label, is
// drawn in the status text colour. The two Background cases look at the flags box and at row 2 in
// the header, to show that the whole screen is repainted. The names become part of the test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(ConfigScreen, ColourRedraw,
                         ::testing::Values(RedrawCase{"StatusText", 0, "14", 5, 10, 0x0E},
                                           RedrawCase{"StatusTextLabels", 0, "14", 17, 4, 0x0E},
                                           RedrawCase{"Directories", 1, "12", 17, 4, kNormal},
                                           RedrawCase{"Graphics", 4, "2", 6, 26, 0x02},
                                           RedrawCase{"Background", 5, "1", 7, 4, 0x13},
                                           RedrawCase{"BackgroundEverywhere", 5, "1", 2, 40, 0x13}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ConfigScreen, EditedSettingsAreSavedAndUsed) {
  FixtureFolder f;
  auto tm = OpenConfig(f);
  tm->Type("e");
  tm->Press(kDown);
  tm->Type(" ");  // DIR SHOW: EXEC
  tm->Press(kDown);
  tm->Type(" ");  // EXEC WAIT: NO
  Press(*tm, kDown, 4);
  tm->Type(std::string(kClearField) + "5");  // OTHER FILES
  Press(*tm, kDown, 3);
  tm->Type("TYPE\r");
  EXPECT_EQ(Chars(*tm, 9, 34, 52), "TYPE               ");
  tm->Type("  ");
  EXPECT_EQ(Chars(*tm, 22, 52, 58), "FN+EXT ");
  EXPECT_EQ(Chars(*tm, 9, 34, 52), "TYPE selected.ext  ");
  tm->Press(kReturn);
  tm->Type("/P\r");
  EXPECT_EQ(Chars(*tm, 9, 34, 55), "TYPE selected.ext /P  ");
  EXPECT_EQ(tm->Attr(9, 34), kNormal);
  tm->Type("DIR");  // F2's prefix; Escape keeps what was typed
  tm->Press(kEscape);
  EXPECT_EQ(Chars(*tm, 10, 34, 37), "DIR ");
  tm->Type("s");

  services::Settings expected;
  expected.dirShow = 1;
  expected.execWait = 0;
  expected.otherFileColor = 5;
  SetText(expected.macroKeys[0].prefix, "TYPE");
  expected.macroKeys[0].fnExtMode = 2;
  SetText(expected.macroKeys[0].suffix, "/P");
  SetText(expected.macroKeys[1].prefix, "DIR");
  EXPECT_EQ(ReadFile(ConfigPath(f)), ConfigBytes(expected));

  tm->Type("x");
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"PLIX     <D>"});
}

TEST(WaitAfterExecute, WTogglesItWithoutOfferingSave) {
  FixtureFolder f;
  auto tm = Start(f);
  tm->Type("w");
  EXPECT_EQ(StatusField(*tm), "  Wait After Execute Off ");
  EXPECT_EQ(tm->Attr(24, 55), kReversed);
  tm->Type("w");
  EXPECT_EQ(StatusField(*tm), "  Wait After Execute On  ");
  tm->Type("w");
  tm->Type("k");
  EXPECT_EQ(Chars(*tm, 9, 15, 17), "NO ");
  EXPECT_EQ(Menu(*tm, kMenu), kMenu);
  tm->Type("s");
  EXPECT_EQ(ReadFile(ConfigPath(f)), ConfigBytes({}));
  tm->Type("e");
  tm->Press(kEscape);
  tm->Type("s");
  services::Settings expected;
  expected.execWait = 0;
  EXPECT_EQ(ReadFile(ConfigPath(f)), ConfigBytes(expected));
}

std::unique_ptr<TestMachine> StartWithEnvironment(FixtureFolder& f, std::vector<std::string> environment,
                                                  const services::Settings& s = {},
                                                  platform::MachineKind kind = platform::MachineKind::IbmColor) {
  f.File("a.txt", 3);
  f.File("command.com", 100);
  WriteConfig(f, s);
  platform::TestMachineOptions options;
  options.kind = kind;
  options.drives.drives[2] = f.path();
  options.environment = std::move(environment);
  return StartPlix(options);
}

const std::vector<std::string> kComspec = {"COMSPEC=C:\\COMMAND.COM"};

TEST(MacroKeys, KeysAtTheirDefaultsAreEmpty) {
  FixtureFolder f;
  auto tm = StartWithEnvironment(f, kComspec);
  std::size_t tones = Tones(*tm);
  for (int k = 1; k <= 10; ++k) {
    tm->Press(TestMachine::F(k));
    EXPECT_EQ(StatusField(*tm), "     Empty Macro Key     ") << k;
    EXPECT_EQ(Tones(*tm), ++tones) << k;
  }
  EXPECT_TRUE(tm->Children().empty());
}

// Only the Z-100 has F0, F11 and F12.
TEST(MacroKeys, KeysBeyondTenAreRefused) {
  FixtureFolder f;
  services::Settings s;
  for (auto& key : s.macroKeys) key.fnExtMode = 1;
  auto tm = StartWithEnvironment(f, kComspec, s, platform::MachineKind::Z100);
  for (const char* key : {"\x1bJ", "\x1b" "0K", "\x1b" "0L"}) {
    const std::size_t tones = Tones(*tm);
    tm->PressZ100(key);
    EXPECT_EQ(Tones(*tm), tones + 1);
    EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0'));
  }
  EXPECT_TRUE(tm->Children().empty());
}

TEST(MacroKeys, WithoutComspecEveryKeyPausesThreeSeconds) {
  struct {
    platform::MachineKind kind;
    const char* key;  // on the Z-100
    int f;            // on the IBM PC
  } cases[] = {{platform::MachineKind::IbmColor, nullptr, 1},
               {platform::MachineKind::IbmColor, nullptr, 2},
               {platform::MachineKind::Z100, "\x1b" "0K", 0}};
  for (const auto& c : cases) {
    FixtureFolder f;
    services::Settings s;
    SetText(s.macroKeys[0].prefix, "DIR");
    auto tm = StartWithEnvironment(f, {"PATH=C:\\"}, s, c.kind);
    const double start = tm->Seconds();
    if (c.key) {
      tm->PressZ100(c.key);
    } else {
      tm->Press(TestMachine::F(c.f));
    }
    EXPECT_EQ(StatusField(*tm), "   COMSPEC Not Defined   ") << c.f;
    EXPECT_GE(tm->Seconds() - start, 2.9) << c.f;
    EXPECT_LT(tm->Seconds() - start, 3.5) << c.f;
    EXPECT_TRUE(tm->Children().empty());
  }
}

TEST(MacroKeys, AKeyRunsItsLineThroughComspec) {
  FixtureFolder f;
  services::Settings s;
  SetText(s.macroKeys[2].prefix, "TYPE");
  s.macroKeys[2].fnExtMode = 2;
  SetText(s.macroKeys[2].suffix, "| MORE");
  s.execWait = 0;
  auto tm = StartWithEnvironment(f, kComspec, s);
  tm->Press(TestMachine::F(3));
  ASSERT_EQ(tm->Children().size(), 1u);
  EXPECT_EQ(tm->Children()[0].dosPath, "C:\\COMMAND.COM");
  EXPECT_EQ(tm->Children()[0].tail, "/C TYPE A.TXT | MORE");
}

}  // namespace
