// Start-up, the command loop's dispatch and the exit, driven through the whole program.
#include <gtest/gtest.h>

#include "support/plix_in_folder.h"

namespace {

using platform::MachineKind;
using platform::TestMachine;
using testing_support::StartPlix;
using testing_support::StatusField;

// Both messages fill the 25 columns of the status field exactly, blanks included, because
// StatusField returns the whole field and the checks compare for equality.
constexpr const char* kNoEntries = " No Entries In Directory ";
constexpr const char* kHelpHint = "  Press \"H\" to Get Help  ";
// The idle status field is 25 cells of the byte B0h, compared as raw bytes and not as the UTF-8
// text that Row gives.
const std::string kIdle(25, '\xB0');

class EveryMachine : public ::testing::TestWithParam<MachineKind> {};

TEST_P(EveryMachine, StartsWithTheFrameAndTheHelpHintAndExitsOnX) {
  auto tm = StartPlix(GetParam());
  // Row gives UTF-8, where each of these line characters takes three bytes, so nine bytes are the
  // first three columns.
  EXPECT_EQ(tm->Row(1).substr(0, 9), "╔══");
  EXPECT_NE(tm->Row(2).find("CURRENT DIRECTORY"), std::string::npos);
  EXPECT_NE(tm->Row(2).find("Date: 12-23-26"), std::string::npos);
  tm->Advance(1.5);
  EXPECT_NE(tm->Row(3).find("Time: 10:00:01"), std::string::npos) << tm->Row(3);
  EXPECT_NE(tm->Row(4).find("0 Files Using 0"), std::string::npos);
  EXPECT_NE(tm->Row(5).find("Free Memory:"), std::string::npos);
  EXPECT_EQ(StatusField(*tm), kHelpHint);
  EXPECT_EQ(tm->Screen().cursorShape, platform::CursorShape::Hidden);

  tm->Type("x");
  ASSERT_TRUE(tm->Ended());
  EXPECT_EQ(tm->ExitCode(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(tm->Row(r), std::string(80, ' ')) << r;
  EXPECT_NE(tm->Screen().cursorShape, platform::CursorShape::Hidden);
}

// These four kinds run both TEST_P bodies of EveryMachine, including the one further down:
// GoogleTest pairs tests with values when it starts, not at this line, so the order in the file
// does not matter.
INSTANTIATE_TEST_SUITE_P(Startup, EveryMachine,
                         ::testing::Values(MachineKind::IbmMono, MachineKind::IbmColor, MachineKind::IbmEga,
                                           MachineKind::Z100));

TEST(Startup, ColoursComeFromTheSettings) {
  auto tm = StartPlix(MachineKind::IbmEga);
  EXPECT_EQ(tm->Attr(2, 5), 0x03);  // status text colour on the background
  EXPECT_EQ(tm->Attr(1, 1), 0x04);  // graphics colour
  // Column 60 lies in the status field (55-79); 30h is the 03h of the status text with its two
  // halves swapped.
  EXPECT_EQ(tm->Attr(24, 60), 0x30);  // the help hint in reverse video
}

TEST(Startup, CapitalXExitsToo) {
  auto tm = StartPlix(MachineKind::IbmColor);
  tm->Type("X");
  EXPECT_EQ(tm->ExitCode(), 0);
}

TEST(Startup, FreeMemoryCountsTheTableAndHoldsTenParagraphsBack) {
  auto tm = StartPlix(MachineKind::IbmColor);
  // 640 KB less the system below 0700h, the environment and the program's image.
  const std::string row5 = tm->Row(5);
  // The label is 12 characters long, so the slice starts right behind its colon; stol skips
  // leading blanks and stops at the first character that is no digit.
  const std::string figure = row5.substr(row5.find("Free Memory:") + 12, 19);
  const long bytes = std::stol(figure);
  EXPECT_GT(bytes, 500'000);
  EXPECT_LT(bytes, 600'000);
  // A paragraph is 16 bytes, so a free-memory figure counted in paragraphs must come out as a
  // multiple of 16.
  EXPECT_EQ(bytes % 16, 0);
}

TEST(Startup, TooLittleMemoryForTheTablePrintsTheMessageAndEnds) {
  platform::TestMachineOptions options;
  options.kind = MachineKind::IbmColor;
  options.conventionalKB = 80;
  auto tm = StartPlix(options);
  ASSERT_TRUE(tm->Ended());
  EXPECT_EQ(tm->ExitCode(), 0);
  bool found = false;
  // The message must begin in column 1, hence the comparison with 0, but it may stand on any of
  // the 25 rows.
  for (int r = 1; r <= 25; ++r) found |= tm->Row(r).find("Insufficient Memory to Run pLIX") == 0;
  EXPECT_TRUE(found);
}

// In an empty directory only the letters that need no entry get through the gate.
TEST(CommandLoop, EmptyListGate) {
  const struct {
    const char* name;
    platform::HostKey key;
  } gated[] = {
      {"E", {platform::HostKeyType::Char, 'e'}},
      {"T", {platform::HostKeyType::Char, 'T'}},
      {"B", {platform::HostKeyType::Char, 'b'}},
      {"space", {platform::HostKeyType::Char, ' '}},
      {"plus", {platform::HostKeyType::Char, '+'}},
      {"digit", {platform::HostKeyType::Char, '5'}},
      {"Return", TestMachine::Key(platform::HostKeyType::Enter)},
      {"Down", TestMachine::Key(platform::HostKeyType::Down)},
      {"Escape", TestMachine::Key(platform::HostKeyType::Escape)},
      {"End", TestMachine::Key(platform::HostKeyType::End)},
      {"F1", TestMachine::F(1)},
      {"Alt-T", TestMachine::Alt('t')},
  };
  // Each key gets a fresh machine, so the single tone counted below can only come from that key.
  for (const auto& c : gated) {
    auto tm = StartPlix(MachineKind::IbmColor);
    tm->Press(c.key);
    // Both one-tick pitches must have ended before their lengths are checked; half a second is
    // about nine ticks at 18.2 a second.
    tm->Advance(0.5);
    EXPECT_EQ(StatusField(*tm), kNoEntries) << c.name;
    // The refusal beep: two pitches of one tick each.
    ASSERT_EQ(tm->Tones().size(), 1u) << c.name;
    const auto& segments = tm->Tones()[0].segments;
    ASSERT_EQ(segments.size(), 2u) << c.name;
    EXPECT_NEAR(segments[0].hz, 517.9, 0.1);
    EXPECT_EQ(segments[0].ticks, 1u);
    EXPECT_NEAR(segments[1].hz, 582.6, 0.1);
    EXPECT_EQ(segments[1].ticks, 1u);
    EXPECT_FALSE(tm->Ended()) << c.name;
  }
  for (char letter : std::string("AHKLMOW")) {
    auto tm = StartPlix(MachineKind::IbmColor);
    tm->Type(std::string(1, letter));
    EXPECT_NE(StatusField(*tm), kNoEntries) << letter;
  }
}

TEST(CommandLoop, KeysWithoutACommandCodeBeepInsideTheKeyRead) {
  auto tm = StartPlix(MachineKind::IbmColor);
  tm->Press(TestMachine::Key(platform::HostKeyType::Insert));
  tm->Press(TestMachine::Key(platform::HostKeyType::Delete));
  tm->Press(TestMachine::F(11));
  // The console's plain beep each time; the status field still shows the help hint.
  ASSERT_EQ(tm->Tones().size(), 3u);
  // The first pitch tells the two beeps apart: the command loop's refusal starts at 517.9 Hz, this
  // one at 582.6 Hz.
  for (const auto& tone : tm->Tones()) EXPECT_NEAR(tone.segments[0].hz, 582.6, 0.1);
  EXPECT_EQ(StatusField(*tm), kHelpHint);
}

TEST(CommandLoop, AStatusMessageStaysUntilTheNextKey) {
  auto tm = StartPlix(MachineKind::Z100);
  tm->Type("e");
  EXPECT_EQ(StatusField(*tm), kNoEntries);
  ASSERT_EQ(tm->Tones().size(), 1u);
  EXPECT_EQ(tm->Tones()[0].source, platform::Tone::Source::KeyboardBeep);
  // O passes the gate for an empty list, and the old message gives way to the idle pattern.
  tm->Type("o");
  EXPECT_EQ(StatusField(*tm), kIdle);
  tm->Type("x");
  EXPECT_EQ(tm->ExitCode(), 0);
}

// Ctrl-C, Ctrl-\\, Ctrl-S and Ctrl-Q are keys like any other: they reach the program as
// 03h, 1Ch, 13h and 11h, which the command loop refuses with its refusal beep.
TEST_P(EveryMachine, ControlKeysAreRefusedAndEndNothing) {
  testing_support::FixtureFolder f;
  f.File("one.txt");
  f.File("two.txt");
  for (char32_t code : {U'\x03', U'\x1c', U'\x13', U'\x11'}) {
    auto tm = testing_support::StartIn(f, "", GetParam());
    tm->Press(TestMachine::Key(platform::HostKeyType::Down));
    // The bar's place is noted before the control key goes in, so that the later comparison shows
    // the refusal left it alone.
    const int selected = testing_support::SelectedPosition(*tm);
    tm->Press(platform::HostKey{platform::HostKeyType::Char, code, 0, false, true});
    tm->Advance(0.5);
    EXPECT_FALSE(tm->Ended()) << int(code);
    ASSERT_EQ(tm->Tones().size(), 1u) << int(code);
    // On the Z-100 the refusal sounds as a KeyboardBeep, so the two segments that mark it as the
    // command loop's are looked for on the IBM kinds only.
    if (GetParam() != MachineKind::Z100) {
      EXPECT_EQ(tm->Tones()[0].segments.size(), 2u) << int(code);  // not the key read's plain beep
    }
    EXPECT_EQ(testing_support::SelectedPosition(*tm), selected) << int(code);
    tm->Type("x");
    EXPECT_EQ(tm->ExitCode(), 0) << int(code);
  }
}

}  // namespace
