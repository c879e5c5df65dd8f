// Key codes of both machines, as ReadKey and GetCommandKey deliver them.
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/console.h"
#include "test_machine/test_machine.h"

namespace {

using platform::MachineKind;
using platform::TestMachine;
using screen::Key;
namespace kc = screen::keycode;

// Reads keys forever with ReadKey or GetCommandKey, keeping what it got.
struct KeyReader {
  // The program captures this and fills the vectors below, so a reader must stay where it was
  // built. Run returns although the loop never ends; the tests then press keys and look at the
  // vectors directly afterwards.
  explicit KeyReader(MachineKind kind, bool command) {
    platform::TestMachineOptions options;
    options.kind = kind;
    tm = std::make_unique<TestMachine>(options, [this, command](platform::Computer& c) {
      screen::Console console(c);
      screen::Keyboard keyboard(console);
      for (;;) {
        const Key k = command ? keyboard.GetCommandKey() : keyboard.ReadKey();
        keys.push_back(k);
        // Read straight after each key, so that indexes[i] belongs to keys[i].
        indexes.push_back(keyboard.LastKeyIndex());
      }
    });
    tm->Run();
  }
  std::vector<Key> keys;
  std::vector<std::uint16_t> indexes;
  // Declared last and so destroyed first: the machine goes while the vectors its program writes to
  // still exist.
  std::unique_ptr<TestMachine> tm;
};

TEST(IbmKeys, ScanCodesBecomeKeyCodes) {
  // An event is a character and a scan code; a zero character leaves the scan code to decide. Thus
  // 0x10 gives q with its character and Alt-Q without. Alt letters count up from 0x28 for A: Q is
  // 16 further, 0x38, and Z 25 further, 0x41. Keys without a code still arrive, as kNone.
  const struct {
    platform::PcKeyEvent event;
    Key key;
  } cases[] = {
      {{0x00, 0x52}, {0, kc::kIns}},       {{0x00, 0x53}, {0, kc::kDel}},      {{0x00, 0x47}, {0, kc::kHome}},
      {{0x00, 0x4F}, {0, kc::kEnd}},       {{0x00, 0x49}, {0, kc::kPgUp}},     {{0x00, 0x51}, {0, kc::kPgDn}},
      {{0x00, 0x4B}, {0, kc::kLeft}},      {{0x00, 0x4D}, {0, kc::kRight}},    {{0x00, 0x73}, {0, kc::kCtrlLeft}},
      {{0x00, 0x74}, {0, kc::kCtrlRight}}, {{0x00, 0x48}, {0, kc::kUp}},       {{0x00, 0x50}, {0, kc::kDown}},
      {{0x00, 0x3B}, {0, kc::kF1}},        {{0x00, 0x44}, {0, kc::kF10}},      {{0x00, 0x10}, {0, 0x38}},  // Alt-Q
      {{0x00, 0x32}, {0, 0x34}},  // Alt-M
      {{0x00, 0x1E}, {0, 0x28}},           {{0x00, 0x2C}, {0, 0x41}},          {{0x00, 0x85}, {0, kc::kNone}},  // F11
      {{0x00, 0x78}, {0, kc::kNone}},  // Alt-1
      {{0x00, 0x01}, {0, kc::kNone}},      {{0x18, 0x2D}, {0, kc::kCtrlX}},    {{0x0D, 0x1C}, {0, kc::kReturn}},
      {{0x08, 0x0E}, {0, kc::kBackspace}}, {{0x1B, 0x01}, {0, kc::kEscape}},   {{0x09, 0x0F}, {0x09, 0}},
      {{'q', 0x10}, {'q', 0}},             {{0x0A, 0x24}, {0x0A, 0}},
  };
  KeyReader reader(MachineKind::IbmColor, false);
  for (const auto& c : cases) reader.tm->PressIbm(c.event);
  ASSERT_EQ(reader.keys.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reader.keys[i].ch, cases[i].key.ch) << i;
    // For a typed character the code is left open here; the Z-100 test below compares both fields.
    if (cases[i].key.ch == 0) {
      EXPECT_EQ(reader.keys[i].code, cases[i].key.code) << i;
    }
  }
}

TEST(Z100Keys, EscapeSequencesBecomeKeyCodes) {
  // Some strings are split after \x1b because a hex escape swallows every hex digit that follows:
  // \x1bD would be read as one number.
  const struct {
    const char* bytes;
    Key key;
  } cases[] = {
      {"\x1b@", {0, kc::kIns}},  {"\x1bN", {0, kc::kDel}},    {"\x7f", {0, kc::kDel}},      {"\x1bH", {0, kc::kHome}},
      {"\x1b" "D", {0, kc::kLeft}}, {"\x1b" "C", {0, kc::kRight}}, {"\x1b" "A", {0, kc::kUp}},  {"\x1b" "B", {0, kc::kDown}},
      {"\x1bJ", {0, kc::kF0}},   {"\x1bS", {0, kc::kF1}},     {"\x1bW", {0, 0x19}},         {"\x1bP", {0, 0x1A}},
      {"\x1bR", {0, 0x1C}},      {"\x1b" "0I", {0, 0x1D}},    {"\x1b" "0J", {0, kc::kF10}}, {"\x1b" "0K", {0, kc::kF11}},
      {"\x1b" "0L", {0, kc::kF12}}, {"\x1b" "0M", {0, kc::kNone}}, {"\x1bM", {0, 0x2B}},       {"\x1bL", {0, 0x30}},
      {"\x1b~", {0, 0x2F}},      {"\x1b" "E", {0, kc::kNone}}, {"\x1bz", {0, kc::kNone}},    {"\x1b", {0, kc::kEscape}},
      {"\r", {0, kc::kReturn}},  {"\x08", {0, kc::kBackspace}}, {"\x18", {0, kc::kCtrlX}},  {"x", {'x', 0}},
  };
  KeyReader reader(MachineKind::Z100, false);
  for (const auto& c : cases) reader.tm->PressZ100(c.bytes);
  ASSERT_EQ(reader.keys.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reader.keys[i].ch, cases[i].key.ch) << cases[i].bytes;
    EXPECT_EQ(reader.keys[i].code, cases[i].key.code) << cases[i].bytes;
  }
}

TEST(Z100Keys, EscapeFollowedAtOnceByALetterIsOneKey) {
  KeyReader reader(MachineKind::Z100, false);
  // Three bytes in one press make two keys: the first Escape takes the A with it, the last has
  // nothing after it and stands for itself.
  reader.tm->PressZ100("\x1b" "A" "\x1b");
  ASSERT_EQ(reader.keys.size(), 2u);
  EXPECT_EQ(reader.keys[0].code, kc::kUp);
  EXPECT_EQ(reader.keys[1].code, kc::kEscape);
}

TEST(CommandKeys, TranslatesIndexesAndRefusesTheRestWithABeep) {
  KeyReader reader(MachineKind::IbmEga, true);
  auto& tm = *reader.tm;
  tm.PressIbm({'q', 0x10});
  tm.PressIbm({'7', 0x08});
  tm.PressIbm({0x00, 0x10});  // Alt-Q
  tm.PressIbm({0x00, 0x32});  // Alt-M
  tm.PressIbm({0x00, 0x44});  // F10
  const std::size_t tonesBefore = tm.Tones().size();
  tm.PressIbm({0x00, 0x85});  // F11: refused
  tm.PressIbm({0x00, 0x52});  // Ins: refused
  tm.PressIbm({0x00, 0x53});  // Del: refused
  tm.PressIbm({0x08, 0x0E});  // Backspace: refused
  tm.PressIbm({0x00, 0x78});  // Alt-1: refused
  // A refused key sounds one tone and is not returned; GetCommandKey goes on waiting. Of the 13
  // presses, 5 are refused and 8 reach the vector.
  EXPECT_EQ(tm.Tones().size(), tonesBefore + 5);
  tm.PressIbm({0x1B, 0x01});
  tm.PressIbm({0x00, 0x4F});
  tm.PressIbm({0x0D, 0x1C});
  // Letters come back in upper case. Alt-Q and Alt-M are both {0, 11}, so only LastKeyIndex tells
  // them apart: 16 and 12, counted from A as 0.
  const std::vector<Key> expected = {
      {'Q', 0}, {'7', 0}, {0, 11}, {0, 11}, {0, 10}, {0, 5}, {0, 7}, {0, 0},
  };
  ASSERT_EQ(reader.keys.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reader.keys[i], expected[i]) << i;
  EXPECT_EQ(reader.indexes[2], 16);
  EXPECT_EQ(reader.indexes[3], 12);
  EXPECT_EQ(reader.indexes[4], 10);
}

TEST(CommandKeys, Z100FunctionKeysCountFromF0) {
  KeyReader reader(MachineKind::Z100, true);
  reader.tm->PressZ100("\x1bJ");
  reader.tm->PressZ100("\x1b" "0K");
  reader.tm->PressZ100("\x1b" "0M");  // refused
  reader.tm->PressZ100("\x1bM");
  ASSERT_EQ(reader.keys.size(), 3u);
  EXPECT_EQ(reader.keys[0], (Key{0, 10}));
  // Index 0 is a real key here, F0, so it cannot be taken to mean that no key was pressed.
  EXPECT_EQ(reader.indexes[0], 0);
  EXPECT_EQ(reader.indexes[1], 11);
  EXPECT_EQ(reader.keys[2], (Key{0, 11}));
  // This sequence has key code 0x2B in the table above, 3 past the 0x28 of Alt-A, hence index 3.
  EXPECT_EQ(reader.indexes[2], 3);
}

}  // namespace
