// The host printer: jobs reach a "|command" setting's command whole and in order, and a file
// setting's file whole.
#include "machine/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/fixture_folder.h"
#include "support/host_files.h"
#include "support/scoped_env.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::Contents;

// The first job's command is the slowest, so that jobs run side by side would overtake it.
TEST(HostPrinter, PipeJobsArriveInOrderWithoutHoldingTheProgramUp) {
  testing_support::FixtureFolder f;
  const std::string out = f.path() + "/out";
  const std::string command = "|c=$(cat); case \"$c\" in P1*) sleep 0.6;; esac; printf %s \"$c\" >> '" + out + "'";
  std::string expected;
  {
    const auto printer = platform::MakeHostPrinter(command);
    const auto start = Clock::now();
    for (int page = 1; page <= 5; ++page) {
      const std::string text = "P" + std::to_string(page) + " text\f";
      for (char c : text) ASSERT_TRUE(printer->Write(static_cast<std::uint8_t>(c)));
      expected += text;
    }
    printer->Write('P');  // a last page without a form feed goes at the end
    expected += 'P';
    printer->Close();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "printing waited for the command";
  }
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Contents(out).size() < expected.size() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Contents(out), expected);
}

// A command's job is kept in a file under $TMPDIR, else $XDG_RUNTIME_DIR, else /tmp; while
// that folder can take no file, the printer is not ready, and the job it then takes arrives.
TEST(HostPrinter, ACommandsJobIsKeptUnderTheTemporaryFolder) {
  testing_support::FixtureFolder f;
  const std::string out = f.path() + "/out", later = f.path() + "/later";
  const struct {
    const char* tmpdir;
    const char* runtime;
    bool ready;
  } cases[] = {{later.c_str(), nullptr, false},
               {nullptr, later.c_str(), false},
               {"", later.c_str(), false},
               {f.path().c_str(), later.c_str(), true},
               {nullptr, nullptr, true}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(later);
    std::filesystem::remove(out);
    testing_support::ScopedEnv tmpdir("TMPDIR", c.tmpdir), runtime("XDG_RUNTIME_DIR", c.runtime);
    const auto printer = platform::MakeHostPrinter("|cat > '" + out + "'");
    EXPECT_EQ(printer->Write('a'), c.ready) << (c.tmpdir ? c.tmpdir : "-") << " " << (c.runtime ? c.runtime : "-");
    std::filesystem::create_directory(later);  // now it can
    EXPECT_TRUE(printer->Write('b'));
    EXPECT_TRUE(printer->Write('\f'));
    const std::string expected = c.ready ? "ab\f" : "b\f";
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Contents(out) != expected && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Contents(out), expected);
  }
}

// A file setting: each job is added to what the file holds, every byte as printed.
TEST(HostPrinter, FileJobsAreAppendedWhole) {
  testing_support::FixtureFolder f;
  const std::string out = f.path() + "/printer.txt";
  std::ofstream(out, std::ios::binary) << "before\n";
  const std::string job1 = std::string("one\0\xFF\r\n", 7) + "\f", job2 = "two";
  {
    const auto printer = platform::MakeHostPrinter(out);
    for (char c : job1) ASSERT_TRUE(printer->Write(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(Contents(out), "before\n" + job1);  // handed over at the form feed
    for (char c : job2) ASSERT_TRUE(printer->Write(static_cast<std::uint8_t>(c)));
    printer->Close();
  }
  EXPECT_EQ(Contents(out), "before\n" + job1 + job2);
}

}  // namespace
