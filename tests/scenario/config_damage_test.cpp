// PLIX.CFG of every length and with extreme values: the program starts, draws its screens (the
// editor's too) and exits; the configuration screen shows whatever bytes a macro text holds as characters.
#include <gtest/gtest.h>

#include "services/config.h"
#include "support/plix_in_folder.h"
#include "support/screen_reader.h"

namespace {

using platform::HostKeyType;
using platform::ScreenSnapshot;
using platform::TestMachine;
using namespace testing_support;

bool IsBox(std::uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA; }

// The first cell drawn with a box character in `reference` that `shot` does not show.
std::string BoxDamage(const ScreenSnapshot& reference, const ScreenSnapshot& shot) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if (IsBox(reference.at(r, c).ch) && shot.at(r, c).ch != reference.at(r, c).ch)
        return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
  return "";
}

// A file's bytes: all FFh (each colour FFFFh, every flag and mode FFh), control characters
// (CR, LF, the reverse codes, end-of-file, tab, bell...), or every byte value.
std::string Bytes(int pattern, std::size_t length) {
  static const std::string kControls = "\r\n\x1b[7m\x1a\t\a\b\x1b[0m\x1bp\x00\x0c\x7f";
  std::string bytes(length, '\xff');
  for (std::size_t i = 0; i < length && pattern > 0; ++i)
    bytes[i] = pattern == 1 ? kControls[i % kControls.size()] : static_cast<char>(i * 7 + 3);
  return bytes;
}

std::string FrameOf(TestMachine& tm) {
  ScreenReader s(tm.computer().machine);
  return FrameDamage(s);
}

TEST(DamagedConfig, EveryLengthAndExtremeValuesStartDrawAndExit) {
  FixtureFolder f;
  f.File("a.com");
  f.File("b.txt", 10);
  f.Folder("d");
  f.Folder("plix");
  ScreenSnapshot configReference;
  {
    auto tm = StartIn(f, "");
    tm->Type("k");
    configReference = tm->Screen();
  }
  for (int pattern = 0; pattern < 3; ++pattern) {
    for (std::size_t length = 0; length <= 400; ++length) {
      SCOPED_TRACE("pattern " + std::to_string(pattern) + ", " + std::to_string(length) + " bytes");
      f.File("plix/plix.cfg", 0, Bytes(pattern, length));
      auto tm = StartIn(f, "");
      ASSERT_EQ(FrameOf(*tm), "");
      // The editor with all four windows, whatever the splits say.
      for (const platform::HostKey& key : {TestMachine::Alt('e'), TestMachine::F(2), TestMachine::F(3), TestMachine::F(4)})
        tm->Press(key);
      ASSERT_EQ(Chars(*tm, 25, 62, 63), "B4");
      ASSERT_EQ(FrameOf(*tm), "");
      tm->Press(TestMachine::Key(HostKeyType::Escape));
      ASSERT_EQ(FrameOf(*tm), "");
      tm->Type("k");
      ASSERT_EQ(BoxDamage(configReference, tm->Screen()), "");
      ASSERT_EQ(Chars(*tm, 25, 2, 15), "E-Edit, X-Exit");
      tm->Type("x");
      ASSERT_EQ(FrameOf(*tm), "");
      tm->Type("x");
      ASSERT_TRUE(tm->Ended());
      EXPECT_EQ(tm->ExitCode(), 0);
    }
  }
}

// F1's prefix and suffix hold a carriage return, a line feed, the reverse codes and an
// end-of-file mark: the macro box, its expansion and the edit box show them as characters. The
// prompt takes a text's control characters for blanks once it edits the text.
TEST(DamagedConfig, MacroTextsShowTheirBytesAsCharacters) {
  FixtureFolder f;
  services::Settings s;
  const std::string prefix = "A\rB\nC\x1b[7mD\x1a" "E\a", suffix = "\x1b[0m\r\n\t";
  std::copy(prefix.begin(), prefix.end(), s.macroKeys[0].prefix.begin());
  std::copy(suffix.begin(), suffix.end(), s.macroKeys[0].suffix.begin());
  s.macroKeys[0].fnExtMode = 2;
  WriteConfig(f, s);
  auto tm = StartIn(f, "");
  tm->Type("k");
  const std::string expansion = prefix + " selected.ext " + suffix;
  EXPECT_EQ(Chars(*tm, 9, 34, 33 + static_cast<int>(expansion.size())), expansion);
  EXPECT_EQ(Chars(*tm, 9, 79, 79), "\xBA");
  EXPECT_EQ(Chars(*tm, 7, 4, 12), "DIR SORT:");
  tm->Type("e");
  for (int field = 0; field < 9; ++field) tm->Press(TestMachine::Key(HostKeyType::Enter));  // to F1's prefix
  EXPECT_EQ(Chars(*tm, 22, 34, 48), "A B C [7mD E   ");
  EXPECT_EQ(Chars(*tm, 22, 63, 77), std::string(s.macroKeys[0].suffix.begin(), s.macroKeys[0].suffix.end()));
  EXPECT_EQ(Chars(*tm, 22, 26, 26), "\xBA");
  EXPECT_EQ(Chars(*tm, 22, 79, 79), "\xBA");
  EXPECT_EQ(Chars(*tm, 21, 26, 26), "\xC7");
}

}  // namespace
