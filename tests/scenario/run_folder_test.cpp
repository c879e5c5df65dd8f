// A program runs in the host folder of the current DOS directory and nowhere else: when that
// folder has gone from under the program, nothing runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using platform::TestMachineOptions;
using namespace testing_support;
namespace fs = std::filesystem;

std::unique_ptr<TestMachine> StartInWork(FixtureFolder& f) {
  f.Folder("bin");
  f.File("bin/sh");
  f.Folder("work/deeper");
  f.File("work/notes.txt", 10);
  services::Settings s;
  const std::string dir = "DIR";
  std::copy(dir.begin(), dir.end(), s.macroKeys[0].prefix.begin());
  WriteConfig(f, s);
  TestMachineOptions options;
  options.environment = {"COMSPEC=C:\\BIN\\SH"};
  options.drives.drives[2] = f.path();
  options.drives.currentDirectory = "WORK\\DEEPER";
  options.shell = f.path() + "/bin/sh";
  return StartPlix(options);
}

TEST(RunFolder, TheCurrentFolderGoneMeansALoadFailureAndNothingRuns) {
  // A null in keys stands for pressing F1. The last case renames the parent, so the path is lost
  // although DEEPER itself still exists.
  const struct {
    const char* name;
    void (*change)(const std::string& work);
    const char* keys;  // after the change
  } cases[] = {
      {"removed, M", [](const std::string& w) { fs::remove_all(w + "/deeper"); }, "mDIR\r"},
      {"renamed, M", [](const std::string& w) { fs::rename(w + "/deeper", w + "/elsewhere"); }, "mDIR\r"},
      {"parent renamed, F1", [](const std::string& w) { fs::rename(w, w + "-old"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureFolder f;
    auto tm = StartInWork(f);
    tm->Type("mX\r\r\x1b");  // a run while the folder is there
    // This first run is the baseline: it proves that the set-up can run a program, so a count that
    // stays at one later means that nothing was started.
    ASSERT_EQ(tm->Children().size(), 1u);
    EXPECT_EQ(tm->Children()[0].hostFolder, f.path() + "/work/deeper");
    c.change(f.path() + "/work");
    if (c.keys) tm->Type(c.keys);
    else tm->Press(TestMachine::F(1));
    EXPECT_EQ(tm->Children().size(), 1u);
    EXPECT_EQ(Chars(*tm, 1, 1, 23), " Error Loading Program ");
    EXPECT_EQ(Chars(*tm, 3, 1, 29), " Press Return to Resume pLIX ");
    tm->Type("\r");
    // Resuming must not start the program after all.
    EXPECT_EQ(tm->Children().size(), 1u);
  }
}

}  // namespace
