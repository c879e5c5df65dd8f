// The critical-error window: its texts, its keys, and the screen rebuilt afterwards.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "services/clock.h"
#include "services/criterr.h"
#include "support/plix_in_folder.h"

namespace {

using platform::MachineKind;
using platform::TestMachine;
using namespace testing_support;

// A program that installs the handler and raises one critical error, keeping the answer.
struct Raiser {
  Raiser(std::uint8_t f, std::uint8_t d, std::uint8_t c) : flags(f), drive(d), code(c) {}
  std::uint8_t flags, drive, code;
  int answer = -1;
  std::uint8_t seen = 0;
  std::unique_ptr<TestMachine> tm;
  void Start(MachineKind kind = MachineKind::IbmColor) {
    platform::TestMachineOptions options;
    options.kind = kind;
    tm = std::make_unique<TestMachine>(options, [this](platform::Computer& c) {
      screen::Console console(c);
      services::Clock clock(c, console);
      services::CritErr handler(c, console, clock);
      console.SetControlMode(true);
      clock.InstallTickHook();
      handler.Install();
      platform::Registers regs;
      regs.ax = static_cast<std::uint16_t>(flags << 8 | drive);
      regs.di = code;
      c.machine.CallFar(c.machine.Vector(0x24), regs);
      answer = regs.ax & 0xFF;
      seen = handler.CritErrorSeen;
      for (;;) c.bios.ReadKeyboard();
    });
    tm->Run();
  }
};

TEST(CriticalError, TheWindowNamesTheErrorTheOperationAndTheDrive) {
  // Indexed by error code, 0 to 13. Empty entries are codes whose window shows a blank line, and
  // the last two share one text.
  const char* texts[] = {" WRITE-PROTECT ", "",           "DRIVE NOT READY", "", "   DATA ERROR", "",
                         "   SEEK ERROR",   "",           "SECTOR NOT FOUND", "", "   WRITE FAULT", "   READ FAULT",
                         " GENERAL FAILURE", " GENERAL FAILURE"};
  for (std::uint8_t code = 0; code < 14; ++code) {
    // Even codes are raised as reads and odd ones as writes, so both wordings are covered; drive 1
    // is B.
    Raiser r{static_cast<std::uint8_t>(code % 2), 1, code};
    r.Start();
    EXPECT_EQ(Chars(*r.tm, 10, 30, 49), "\xC9" + std::string(18, '\xCD') + "\xBB");
    const std::string text = texts[code];
    // Between the borders at 30 and 49 lie 18 columns: one space, then the text filled up to 17.
    EXPECT_EQ(Chars(*r.tm, 11, 31, 48), " " + text + std::string(17 - text.size(), ' ')) << int(code);
    EXPECT_EQ(Chars(*r.tm, 12, 32, 46), code % 2 ? "Writing drive B" : "Reading drive B");
    EXPECT_EQ(Chars(*r.tm, 13, 32, 46), "Retry, Ignore: ");
    EXPECT_EQ(Chars(*r.tm, 14, 30, 49), "\xC8" + std::string(18, '\xCD') + "\xBC");
    EXPECT_EQ(r.tm->Screen().cursorCol + 1, 47);
    EXPECT_EQ(Chars(*r.tm, 1, 1, 80), std::string(80, ' '));
  }
}

TEST(CriticalError, OnlyRAndIAnswerAndTheLetterIsEchoed) {
  for (const char* key : {"r", "R", "i", "I"}) {
    Raiser r{0, 0, 2};
    r.Start();
    // The window sounds a tone of its own. Time has to pass before it is counted, or it would be
    // taken for the answer to a wrong key.
    r.tm->Advance(0.3);
    const std::size_t tones = r.tm->Tones().size();  // the error tone
    r.tm->Type("x");
    r.tm->Advance(0.3);
    r.tm->Press(TestMachine::Key(platform::HostKeyType::Enter));
    r.tm->Advance(0.3);
    r.tm->Press(TestMachine::Key(platform::HostKeyType::Escape));
    r.tm->Advance(0.3);
    // One tone each for x, Enter and Escape, with the handler still waiting.
    EXPECT_EQ(r.tm->Tones().size(), tones + 3) << key;
    EXPECT_EQ(r.answer, -1);
    r.tm->Type(key);
    // Setting bit 0x20 turns R (0x52) into r (0x72). DOS expects 1 for retry and 0 for ignore.
    EXPECT_EQ(r.answer, (key[0] | 0x20) == 'r' ? 1 : 0) << key;
    EXPECT_EQ(r.seen, 1);
    EXPECT_EQ(Chars(*r.tm, 13, 47, 47), key);
  }
}

TEST(CriticalError, DeviceErrorsAreRetriedWithoutAWindow) {
  // Bit 7 of 0x81 marks a device error, so the handler returns 1 at once and leaves CritErrorSeen
  // at 0.
  Raiser r{0x81, 0, 9};
  r.Start();
  EXPECT_EQ(r.answer, 1);
  EXPECT_EQ(r.seen, 0);
  EXPECT_EQ(Chars(*r.tm, 10, 30, 49), std::string(20, ' '));
}

TEST(CriticalError, WorksOnTheZ100) {
  Raiser r{1, 0, 0};
  r.Start(MachineKind::Z100);
  EXPECT_EQ(Chars(*r.tm, 11, 32, 46), " WRITE-PROTECT ");
  r.tm->Type("i");
  EXPECT_EQ(r.answer, 0);
}

TEST(CriticalError, RetryAfterAWriteProtectedDeleteThenTheScreenComesBack) {
  FixtureFolder f;
  f.File("a.txt");
  f.File("b.txt");
  auto tm = StartIn(f, "");
  tm->Press(TestMachine::Key(platform::HostKeyType::Down));  // B.TXT
  // EROFS arrives as the write-protect error. It happens once, so the retry after R really deletes
  // the file.
  tm->computer().files.InjectError(2, platform::DosFiles::Operation::Delete, EROFS, 1);
  tm->Type("dy\r");
  EXPECT_EQ(Chars(*tm, 11, 32, 46), " WRITE-PROTECT ");
  EXPECT_EQ(Chars(*tm, 12, 32, 46), "Writing drive C");
  tm->Type("r");
  EXPECT_FALSE(std::filesystem::exists(f.path() + "/b.txt"));
  // The next pass of the command loop rebuilds the directory screen.
  EXPECT_NE(tm->Row(2).find("CURRENT DIRECTORY"), std::string::npos);
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"A        TXT"});
}

TEST(CriticalError, IgnoreKeepsTheSelectionWhenTheScreenIsRebuilt) {
  FixtureFolder f;
  f.File("a.txt");
  f.File("b.txt");
  f.File("c.txt");
  auto tm = StartIn(f, "");
  tm->Press(TestMachine::Key(platform::HostKeyType::Down));
  tm->Press(TestMachine::Key(platform::HostKeyType::Down));  // C.TXT
  tm->computer().files.InjectError(2, platform::DosFiles::Operation::Rename, EIO, 1);
  tm->Type("r");
  tm->Press({platform::HostKeyType::Char, 0x18, 0, false, true});
  tm->Type("d.txt\r");
  EXPECT_EQ(Chars(*tm, 11, 32, 45), "   WRITE FAULT");
  tm->Type("i");
  EXPECT_NE(tm->Row(2).find("CURRENT DIRECTORY"), std::string::npos);
  // The root has no PREVIOUS entry, so C.TXT is third. A rebuild that forgot the selection would
  // land on 1.
  EXPECT_EQ(SelectedPosition(*tm), 3);
  EXPECT_TRUE(std::filesystem::exists(f.path() + "/c.txt"));
}

TEST(CriticalError, AnOfflinePrinterIsGivenUpWithoutHanging) {
  platform::TestMachineOptions options;
  bool done = false;
  TestMachine tm(options, [&](platform::Computer& c) {
    screen::Console console(c);
    services::Clock clock(c, console);
    services::CritErr handler(c, console, clock);
    handler.Install();
    c.dos.PrinterOutput('x');
    done = true;
  });
  tm.SetPrinterOffline(true);
  tm.Run();
  EXPECT_TRUE(done);
  EXPECT_GE(tm.Seconds(), 3.0);
  EXPECT_TRUE(tm.PrinterBytes().empty());
}

// Given up on once, the printer is offered each further byte once only: a whole job to an
// offline printer takes the few seconds of one byte. Back online, it takes what comes.
TEST(CriticalError, AJobToAnOfflinePrinterTakesTheFewSecondsOfOneByte) {
  platform::TestMachineOptions options;
  std::int64_t jobNanos = -1;
  TestMachine tm(options, [&](platform::Computer& c) {
    screen::Console console(c);
    services::Clock clock(c, console);
    services::CritErr handler(c, console, clock);
    handler.Install();
    const std::int64_t start = c.machine.host().Elapsed();
    for (int i = 0; i < 500; ++i) c.dos.PrinterOutput('x');
    jobNanos = c.machine.host().Elapsed() - start;
    c.bios.ReadKeyboard();
    for (char ch : std::string("ok")) c.dos.PrinterOutput(static_cast<std::uint8_t>(ch));
    for (;;) c.bios.ReadKeyboard();
  });
  tm.SetPrinterOffline(true);
  tm.Run();
  EXPECT_GE(jobNanos, 3'000'000'000);
  EXPECT_LT(jobNanos, 4'000'000'000);
  EXPECT_TRUE(tm.PrinterBytes().empty());
  tm.SetPrinterOffline(false);
  tm.Type("k");
  EXPECT_EQ(tm.PrinterBytes(), "ok");
}

}  // namespace
