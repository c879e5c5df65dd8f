// P on fixture folders: what reaches the printer, Escape before and during printing, and
// the failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/plix_in_folder.h"
#include "support/row24_watch.h"
#include "support/scoped_env.h"

namespace {

using platform::DosFiles;
using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;

constexpr int kDriveC = 2;
constexpr const char* kReady = "Ready Printer, Press Return";

// 300 bytes without an end-of-file mark: three blocks of 138, 138 and 24 bytes.
std::string ThreeBlocks() {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256 == 0x1A ? 0x1B : i % 256);
  return bytes;
}

std::unique_ptr<TestMachine> StartWithFile(FixtureFolder& f, const std::string& bytes) {
  f.Folder("w/sub");
  f.File("w/doc.txt", 0, bytes);
  auto tm = StartIn(f, "W");
  for (int i = 0; i < 3 && Chars(*tm, 24, 5, 11) != "DOC.TXT"; ++i) tm->Press(TestMachine::Key(HostKeyType::Down));
  return tm;
}

struct BytesCase {
  std::string file, printed;
};

class PrintBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(PrintBytes, GoUnchangedUpToTheEndMarkThenAFormFeed) {
  FixtureFolder f;
  auto tm = StartWithFile(f, GetParam().file);
  ASSERT_EQ(Chars(*tm, 24, 5, 11), "DOC.TXT");
  tm->Type("p");
  EXPECT_EQ(Chars(*tm, 24, 3, 29), kReady);
  EXPECT_TRUE(tm->PrinterBytes().empty());
  tm->Type("\r");
  EXPECT_EQ(tm->PrinterBytes(), GetParam().printed);
  EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");  // the bottom panel is back
}

INSTANTIATE_TEST_SUITE_P(
    Print, PrintBytes,
    ::testing::Values(BytesCase{"a\tb\r\nc\x0c" "d\n\r", "a\tb\r\nc\x0c" "d\n\r\x0c"},
                      BytesCase{"", "\x0c"},
                      BytesCase{"abc\x1a" "def", "abc\x0c"},
                      BytesCase{"\x1a" "def", "\x0c"},
                      BytesCase{ThreeBlocks(), ThreeBlocks() + "\x0c"},
                      BytesCase{ThreeBlocks().substr(0, 200) + "\x1a" "tail", ThreeBlocks().substr(0, 200) + "\x0c"}));

TEST(Print, EscapeAtTheReadyPromptPrintsNothing) {
  FixtureFolder f;
  auto tm = StartWithFile(f, "text");
  tm->Type("p");
  tm->Type("\x1b");
  EXPECT_TRUE(tm->PrinterBytes().empty());
  EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
}

// Keys are looked at before each block is sent: Escape stops before the block, any other key
// is dropped. The form feed still follows.
TEST(Print, EscapeWhilePrintingStopsBeforeTheNextBlock) {
  const std::string file = ThreeBlocks();
  const struct {
    const char* keys;
    std::string printed;
  } cases[] = {
      {"\r\x1b", "\x0c"},
      {"\rx\x1b", file.substr(0, 138) + "\x0c"},
      {"\rxy\x1b", file.substr(0, 276) + "\x0c"},
  };
  for (const auto& c : cases) {
    FixtureFolder f;
    auto tm = StartWithFile(f, file);
    tm->Type("p");
    tm->Type(c.keys);
    EXPECT_EQ(tm->PrinterBytes(), c.printed) << c.printed.size();
    EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
  }
}

// A printer that takes nothing for a while, an offline one or a command whose job has
// nowhere to be kept ($TMPDIR a folder that is not there), stops the print, which says so.
TEST(Print, APrinterThatTakesNothingEndsThePrintAndSaysSo) {
  for (const bool command : {false, true}) {
    FixtureFolder f;
    f.Folder("w");
    f.File("w/doc.txt", 0, ThreeBlocks());
    platform::TestMachineOptions options;
    options.drives.drives[kDriveC] = f.path();
    options.drives.currentDirectory = "W";
    if (command) options.hostPrinter = "|cat > '" + f.path() + "/w/out.txt'";
    const ScopedEnv tmpdir("TMPDIR", (f.path() + "/none").c_str());
    auto tm = StartPlix(options);
    tm->SetPrinterOffline(true);
    Select(*tm, "DOC.TXT");
    tm->Type("p");
    const double before = tm->Seconds();
    tm->Type("\r");
    EXPECT_EQ(StatusField(*tm), "    Printer Not Ready    ") << command;
    EXPECT_LT(tm->Seconds() - before, 10) << command;
    EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
    tm->Advance(0.5);
    EXPECT_FALSE(tm->Tones().empty());
    if (!command) {
      EXPECT_TRUE(tm->PrinterBytes().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(f.path() + "/w/out.txt"));
  }
}

TEST(Print, ADirectoryIsRefused) {
  FixtureFolder f;
  auto tm = StartWithFile(f, "text");
  for (int i = 0; i < 3 && Chars(*tm, 24, 5, 7) != "SUB"; ++i) tm->Press(TestMachine::Key(HostKeyType::Down));
  tm->Type("p");
  EXPECT_EQ(StatusField(*tm), " Can't Print a Directory ");
  tm->Advance(0.3);
  EXPECT_FALSE(tm->Tones().empty());
  EXPECT_TRUE(tm->PrinterBytes().empty());
}

TEST(Print, ReadFailuresShowTheirMessageDuringAPause) {
  const struct {
    DosFiles::Operation op;
    const char* printed;  // an open that fails sends no form feed
  } cases[] = {
      {DosFiles::Operation::Open, ""},
      {DosFiles::Operation::Read, "\x0c"},
  };
  for (const auto& c : cases) {
    FixtureFolder f;
    auto tm = StartWithFile(f, "text");
    tm->Type("p");
    tm->computer().files.InjectError(kDriveC, c.op, EACCES, 1);
    Row24Watch watch(*tm);
    const double before = tm->Seconds();
    tm->Type("\r");
    EXPECT_TRUE(watch.SawReversedAtStart(" Access Denied to Source File ")) << c.printed;
    EXPECT_GE(tm->Seconds() - before, 2.9);
    EXPECT_EQ(tm->PrinterBytes(), c.printed);
    EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
  }
}

// A printer that appends to a host file: that file, however it is reached, is not a source it
// can print, since it would grow while it is read. Any other file is printed into it.
TEST(Print, ThePrintersOwnFileIsRefusedAsASource) {
  const struct {
    const char* name;  // in W, beside OUT.TXT, the printer's file, on the information line
    bool refused;
  } cases[] = {{"OUT.TXT     ", true}, {"LINK.TXT    ", true}, {"HARD.TXT    ", true}, {"DOC.TXT     ", false}};
  for (const auto& c : cases) {
    FixtureFolder f;
    f.Folder("w");
    f.File("w/out.txt", 0, "earlier job\n");
    f.File("w/doc.txt", 0, "text");
    std::filesystem::create_symlink(f.path() + "/w/out.txt", f.path() + "/w/link.txt");
    std::filesystem::create_hard_link(f.path() + "/w/out.txt", f.path() + "/w/hard.txt");
    platform::TestMachineOptions options;
    options.drives.drives[kDriveC] = f.path();
    options.drives.currentDirectory = "W";
    options.hostPrinter = f.path() + "/w/out.txt";
    auto tm = StartPlix(options);
    for (int i = 0; i < 5 && Chars(*tm, 24, 5, 16) != c.name; ++i) tm->Press(TestMachine::Key(HostKeyType::Down));
    ASSERT_EQ(Chars(*tm, 24, 5, 16), c.name);
    Row24Watch watch(*tm);
    tm->Type("p\r");
    EXPECT_EQ(watch.SawReversedAtStart(" Access Denied to Source File "), c.refused) << c.name;
    tm->Type("x");
    std::ifstream out(f.path() + "/w/out.txt", std::ios::binary);
    const std::string printed{std::istreambuf_iterator<char>(out), {}};
    EXPECT_EQ(printed, c.refused ? "earlier job\n" : "earlier job\ntext\x0c") << c.name;
  }
}

}  // namespace
