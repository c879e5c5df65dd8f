// Linux programs on the directory screen: a file the user may execute on the host counts as
// a program like .COM, .EXE and .BAT (its colour, its sort group, Return and SPACE run it),
// except where the execute permission tells nothing; strict keeps the three extensions alone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "support/host_keys.h"
#include "support/plix_in_folder.h"
#include "support/run_unprivileged.h"
#include "support/unprivileged.h"

namespace {

using platform::TestMachine;
using platform::TestMachineOptions;
using namespace testing_support;
namespace fs = std::filesystem;

// Folder WORK with files of the given modes, and the program started there.
struct Work {
  FixtureFolder f;
  std::unique_ptr<TestMachine> tm;

  Work() {
    f.Folder("work");
    chmod(f.path().c_str(), 0755);
    chmod((f.path() + "/work").c_str(), 0755);
  }
  void File(const std::string& name, mode_t mode) {
    f.File("work/" + name, 0, "#!/bin/sh\n");
    chmod((f.path() + "/work/" + name).c_str(), mode);
  }
  void Configure(std::uint8_t sort, std::uint8_t show) {
    services::Settings s;
    s.dirSort = sort;
    s.dirShow = show;
    WriteConfig(f, s);
  }
  void Start(bool strict = false) {
    TestMachineOptions options;
    options.drives.drives[2] = f.path();
    options.drives.currentDirectory = "WORK";
    options.strict = strict;
    tm = StartPlix(options);
  }
  // The colour attribute of an entry's field on the page.
  std::uint8_t Colour(const std::string& field) const {
    const std::vector<std::string> fields = EntryFields(*tm);
    const auto at = std::find(fields.begin(), fields.end(), field);
    EXPECT_NE(at, fields.end()) << field;
    const int pos = static_cast<int>(at - fields.begin()) + 1;
    return tm->Attr(8 + (pos - 1) % 15, 5 + 20 * ((pos - 1) / 15));
  }
  std::string Host(const std::string& name) const { return f.path() + "/work/" + name; }
};

TEST(HostPrograms, AnExecutableFileRunsAsItselfAndOneWithoutThePermissionIsRefused) {
  Work w;
  w.File("build", 0755);
  w.File("script.sh", 0700);
  w.File("data", 0644);
  w.File("tool.com", 0644);
  w.Start();
  EXPECT_EQ(w.Colour("BUILD"), w.Colour("TOOL     COM"));
  EXPECT_EQ(w.Colour("SCRIPT   SH"), w.Colour("TOOL     COM"));
  EXPECT_NE(w.Colour("DATA"), w.Colour("TOOL     COM"));

  Select(*w.tm, "BUILD");
  PressKeys(*w.tm, "{Ret}");
  ASSERT_EQ(w.tm->Children().size(), 1u);
  EXPECT_EQ(w.tm->Children()[0].dosPath, "C:\\WORK\\BUILD");
  EXPECT_EQ(w.tm->Children()[0].argv, std::vector<std::string>{w.Host("build")});
  PressKeys(*w.tm, "{Ret}");  // after the wait
  // SPACE asks for its parameters, which become its arguments.
  Select(*w.tm, "SCRIPT.SH");
  w.tm->Type(" A B\r");
  ASSERT_EQ(w.tm->Children().size(), 2u);
  EXPECT_EQ(w.tm->Children()[1].tail, " A B");
  EXPECT_EQ(w.tm->Children()[1].argv, (std::vector<std::string>{w.Host("script.sh"), "A", "B"}));
  PressKeys(*w.tm, "{Ret}");
  Select(*w.tm, "DATA");
  PressKeys(*w.tm, "{Ret}");
  EXPECT_EQ(StatusField(*w.tm), " Can't Execute Selection ");
  EXPECT_EQ(w.tm->Children().size(), 2u);
}

TEST(HostPrograms, ListedAndSortedWithThePrograms) {
  const std::uint8_t kExec = 1;
  Work w;
  w.File("build", 0755);
  w.File("data", 0644);
  w.File("tool.com", 0644);
  w.Configure(kExec, 0);
  w.Start();
  EXPECT_EQ(EntryFields(*w.tm), (std::vector<std::string>{"PREVIOUS <D>", "BUILD", "TOOL     COM", "DATA"}));
  w.tm.reset();
  w.Configure(0, kExec);
  w.Start();
  EXPECT_EQ(EntryFields(*w.tm), (std::vector<std::string>{"PREVIOUS <D>", "BUILD", "TOOL     COM"}));
}

TEST(HostPrograms, StrictKnowsTheThreeExtensionsAlone) {
  Work w;
  w.File("build", 0755);
  w.File("data", 0644);
  w.Start(true);
  EXPECT_EQ(w.Colour("BUILD"), w.Colour("DATA"));
  Select(*w.tm, "BUILD");
  PressKeys(*w.tm, "{Ret}");
  EXPECT_EQ(StatusField(*w.tm), " Can't Execute Selection ");
  EXPECT_TRUE(w.tm->Children().empty());
}

// Where nothing may be run (a file system mounted noexec), the permission tells nothing.
TEST(HostPrograms, NoneOnAFileSystemThatRunsNothing) {
  Work w;
  const std::string work = w.f.path() + "/work";
  if (mount("plix-test", work.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
    GTEST_SKIP() << "no file system can be mounted here";
  w.File("build", 0755);
  w.Start();
  Select(*w.tm, "BUILD");
  PressKeys(*w.tm, "{Ret}");
  EXPECT_EQ(StatusField(*w.tm), " Can't Execute Selection ");
  w.tm.reset();
  umount2(work.c_str(), MNT_DETACH);
}

// The permission is the user's: a file of another owner runs when its group or others may run
// it, and not when only its owner may.
TEST(HostPrograms, ThePermissionIsTheUsers) {
  Work w;
  w.File("others", 0755);
  w.File("owners", 0744);
  RunUnprivileged([&] {
    if (!Unprivileged::Applies()) GTEST_SKIP() << "permissions do not apply";
    w.Start();
    Select(*w.tm, "OWNERS");
    PressKeys(*w.tm, "{Ret}");
    EXPECT_EQ(StatusField(*w.tm), " Can't Execute Selection ");
    Select(*w.tm, "OTHERS");
    PressKeys(*w.tm, "{Ret}");
    EXPECT_EQ(w.tm->Children().size(), 1u);
  });
}

}  // namespace
