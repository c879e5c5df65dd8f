// The clock in the header, O, and the alarm.
#include <gtest/gtest.h>

#include <cmath>

#include "support/plix_in_folder.h"

namespace {

using platform::MachineKind;
using platform::TestMachine;
using namespace testing_support;

std::unique_ptr<TestMachine> StartAt(MachineKind kind, int h, int m, int s) {
  platform::TestMachineOptions options;
  options.kind = kind;
  options.start.nanosOfDay = ((h * 60LL + m) * 60 + s) * 1'000'000'000LL;
  return StartPlix(options);
}

// Lets exactly one more timer tick pass.
void OneTick(TestMachine& tm) {
  const auto before = tm.computer().machine.TicksDelivered();
  while (tm.computer().machine.TicksDelivered() == before) tm.Advance(0.001);
}

// The header's date through the turn of the century, on both machines.
TEST(Clock, TheHeaderDateKeepsTheYearsLastTwoDigits) {
  const struct {
    int year, month, day;
    const char* shown;
  } cases[] = {{2099, 12, 31, "12-31-99"}, {2100, 1, 1, " 1-01-00"}, {2107, 12, 31, "12-31-07"}};
  for (MachineKind kind : {MachineKind::IbmColor, MachineKind::Z100}) {
    for (const auto& c : cases) {
      platform::TestMachineOptions options;
      options.kind = kind;
      options.start = {c.year, c.month, c.day, 12LL * 3600 * 1'000'000'000};
      auto tm = StartPlix(options);
      EXPECT_EQ(Chars(*tm, 2, 63, 70), c.shown) << c.year;
    }
  }
  // Past midnight at the end of 2099 the next command shows the new century's date.
  platform::TestMachineOptions options;
  options.start = {2099, 12, 31, (23 * 3600LL + 59 * 60 + 59) * 1'000'000'000};
  auto tm = StartPlix(options);
  tm->Advance(2);
  tm->Type("ww");  // a command that ends at the loop's top, even on an empty list
  EXPECT_EQ(Chars(*tm, 2, 63, 70), " 1-01-00");
}

TEST(Clock, TwelveHourTextWithALeadingBlankOnBothMachines) {
  const struct {
    int h, m, s;
    const char* shown;
  } cases[] = {{0, 0, 5, "12:00:05"}, {13, 45, 0, " 1:45:00"}, {12, 0, 0, "12:00:00"}, {9, 7, 3, " 9:07:03"}};
  for (MachineKind kind : {MachineKind::IbmColor, MachineKind::Z100}) {
    for (const auto& c : cases) {
      auto tm = StartAt(kind, c.h, c.m, c.s);
      tm->Advance(0.1);
      EXPECT_EQ(Chars(*tm, 3, 63, 70), c.shown) << c.shown;
    }
  }
}

// The first screen the program waits on has its clock already: no tick is awaited for it.
TEST(Clock, ShowsOnTheFirstScreenAtOnce) {
  for (MachineKind kind : {MachineKind::IbmColor, MachineKind::Z100}) {
    auto tm = StartAt(kind, 10, 0, 0);
    EXPECT_EQ(tm->Seconds(), 0);
    EXPECT_EQ(Chars(*tm, 3, 63, 70), "10:00:00");
  }
}

TEST(Clock, UpdatesEverySixTicksOnTheIbmAndEvery33OnTheZ100) {
  for (auto [kind, rate] : {std::pair{MachineKind::IbmEga, 6}, std::pair{MachineKind::Z100, 33}}) {
    auto tm = StartAt(kind, 10, 0, 0);
    tm->Advance(0.1);
    // Blot the clock out and count the ticks until it is drawn again.
    for (int round = 0; round < 2; ++round) {
      const auto start = tm->computer().machine.TicksDelivered();
      auto& mem = tm->computer().machine.memory();
      if (kind == MachineKind::Z100) {
        for (int s = 0; s < 9; ++s) mem.Write8(platform::layout::kZ100Plane, static_cast<std::uint16_t>(2 * 0x800 + s * 0x80 + 62), 0);
      } else {
        mem.Write8(platform::layout::kColorText, (2 * 80 + 62) * 2, 'X');
      }
      int ticks = 0;
      while (Chars(*tm, 3, 63, 63) != "1" && ticks < 200) {
        OneTick(*tm);
        ++ticks;
      }
      if (round == 1) {
        EXPECT_EQ(tm->computer().machine.TicksDelivered() - start, static_cast<unsigned>(rate));
      }
    }
  }
}

TEST(Clock, OSwitchesTheClockOffAndOn) {
  auto tm = StartAt(MachineKind::IbmColor, 10, 0, 0);
  tm->Type("o");
  EXPECT_EQ(Chars(*tm, 3, 63, 70), "DISABLED");
  tm->Advance(2);
  EXPECT_EQ(Chars(*tm, 3, 63, 70), "DISABLED");
  tm->Type("O");
  tm->Advance(0.5);
  EXPECT_EQ(Chars(*tm, 3, 63, 70), "10:00:02");
}

int AlarmBeeps(const TestMachine& tm) {
  int n = 0;
  for (const auto& tone : tm.Tones()) n += std::abs(tone.segments[0].hz - 1165.2) < 1;
  return n;
}

TEST(Alarm, RingsTenTimesAtTheSetMinute) {
  auto tm = StartAt(MachineKind::IbmColor, 10, 0, 0);
  tm->Type("a");
  EXPECT_EQ(Chars(*tm, 24, 55, 74), "  Alarm Clock: 24:00");
  tm->Type("10:00\r");
  EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0'));
  // At once: the clock's next update comes within six ticks (a third of a second) and the
  // beep starts on the tick after it.
  tm->Advance(7 * 0.0550);
  EXPECT_EQ(AlarmBeeps(*tm), 1);
  tm->Advance(10);
  EXPECT_EQ(AlarmBeeps(*tm), 10);
  tm->Advance(70);
  EXPECT_EQ(AlarmBeeps(*tm), 10);
}

TEST(Alarm, TheZ100BeepsWithItsKeyboard) {
  auto tm = StartAt(MachineKind::Z100, 23, 59, 30);
  tm->Type("a23:59\r");
  tm->Advance(5);
  EXPECT_EQ(tm->Tones().size(), 10u);
}

TEST(Alarm, RefusedTextsSoundTheErrorToneAndShowTheOldSetting) {
  for (const char* text : {"24:01", "25:00", "12-30", "1a:00"}) {
    auto tm = StartAt(MachineKind::IbmColor, 10, 0, 0);
    tm->Type("a");
    tm->Type(std::string(text) + "\r");
    tm->Advance(0.3);
    EXPECT_EQ(Chars(*tm, 24, 70, 74), "24:00") << text;
    ASSERT_FALSE(tm->Tones().empty()) << text;
    EXPECT_NEAR(tm->Tones().back().segments[0].hz, 932.2, 0.5) << text;
    EXPECT_EQ(tm->Tones().back().segments[0].ticks, 3u) << text;
    tm->Type("\x1b");
    EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0')) << text;
  }
}

TEST(Alarm, TwentyFourHundredSwitchesItOffAndEscapeKeepsTheSetting) {
  auto tm = StartAt(MachineKind::IbmColor, 10, 0, 0);
  tm->Type("a10:01\r");
  tm->Type("a");
  EXPECT_EQ(Chars(*tm, 24, 70, 74), "10:01");
  tm->Type("\x1b");
  tm->Type("a24:00\r");
  tm->Advance(70);
  EXPECT_EQ(AlarmBeeps(*tm), 0);
}

TEST(Alarm, SilentWhileTheClockIsOff) {
  auto tm = StartAt(MachineKind::IbmColor, 10, 0, 0);
  tm->Type("a10:00\ro");
  tm->Advance(5);
  EXPECT_EQ(AlarmBeeps(*tm), 0);
}

}  // namespace
