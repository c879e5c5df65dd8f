// Replacing a host file through a file written beside it.
#include "dos/host_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/fixture_folder.h"
#include "support/host_files.h"
#include "support/run_unprivileged.h"

namespace {

namespace fs = std::filesystem;
using platform::HostReplacement;
using testing_support::Contents;
using testing_support::FixtureFolder;
using testing_support::Names;
using testing_support::RunUnprivileged;

void Put(const HostReplacement& r, const std::string& bytes) {
  ASSERT_EQ(write(r.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

TEST(HostReplace, ReplacesAFileKeepingItsModeAndOwner) {
  FixtureFolder f;
  f.File("a.txt", 0, "old text");
  const std::string path = f.path() + "/a.txt";
  chmod(path.c_str(), 0640);
  // Another owner can be kept only by root; otherwise the file stays this user's.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  const struct stat before = Stat(path);

  HostReplacement r;
  ASSERT_EQ(r.Begin(path), 0);
  Put(r, "new");
  EXPECT_EQ(Contents(path), "old text");  // untouched until the commit
  ASSERT_EQ(r.Commit(), 0);

  const struct stat after = Stat(path);
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"a.txt"});
}

TEST(HostReplace, CreatesANewFile) {
  FixtureFolder f;
  const std::string path = f.path() + "/new.txt";
  HostReplacement r;
  ASSERT_EQ(r.Begin(path), 0);
  EXPECT_FALSE(fs::exists(path));
  Put(r, "text");
  ASSERT_EQ(r.Commit(), 0);
  EXPECT_EQ(Contents(path), "text");
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"new.txt"});
}

TEST(HostReplace, ANewFileNeverTakesThePlaceOfOneMadeMeanwhile) {
  FixtureFolder f;
  const std::string path = f.path() + "/new.txt";
  HostReplacement r;
  ASSERT_EQ(r.Begin(path), 0);
  f.File("new.txt", 0, "made meanwhile");
  Put(r, "text");
  EXPECT_EQ(r.Commit(), EEXIST);
  EXPECT_EQ(Contents(path), "made meanwhile");
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"new.txt"});
}

TEST(HostReplace, AbandonedOrDroppedLeavesTheFileAndNoTemporary) {
  FixtureFolder f;
  f.File("a.txt", 0, "old text");
  const std::string path = f.path() + "/a.txt";
  {
    HostReplacement r;
    ASSERT_EQ(r.Begin(path), 0);
    Put(r, "partial");
    r.Abandon();
  }
  {
    HostReplacement r;  // dropped without a word, as when the program ends
    ASSERT_EQ(r.Begin(path), 0);
    Put(r, "partial");
  }
  EXPECT_EQ(Contents(path), "old text");
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"a.txt"});
}

TEST(HostReplace, ThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
  FixtureFolder f;
  f.Folder("real");
  f.File("real/target.txt", 0, "old");
  const std::string link = f.path() + "/link.txt";
  fs::create_symlink("real/target.txt", link);
  HostReplacement r;
  ASSERT_EQ(r.Begin(link), 0);
  Put(r, "new text");
  ASSERT_EQ(r.Commit(), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(f.path() + "/real/target.txt"), "new text");
  EXPECT_EQ(Names(f.path() + "/real"), std::set<std::string>{"target.txt"});
}

TEST(HostReplace, AHardLinkedFileIsWrittenInPlace) {
  FixtureFolder f;
  f.File("a.txt", 0, "a longer old text");
  const std::string a = f.path() + "/a.txt", b = f.path() + "/b.txt";
  fs::create_hard_link(a, b);
  for (const std::string text : {"short", "a text longer than the old one"}) {
    HostReplacement r;
    ASSERT_EQ(r.Begin(a), 0);
    Put(r, text);
    ASSERT_EQ(r.Commit(), 0);
    EXPECT_EQ(Contents(a), text);
    EXPECT_EQ(Contents(b), text);
    EXPECT_EQ(Stat(a).st_ino, Stat(b).st_ino);
    EXPECT_EQ(Names(f.path()), (std::set<std::string>{"a.txt", "b.txt"}));
  }
}

TEST(HostReplace, AHardLinkedFileStaysWhenItsRoomCannotBeTaken) {
  FixtureFolder f;
  const std::string old(3000, 'o');
  f.File("a.txt", 0, old);
  const std::string a = f.path() + "/a.txt";
  fs::create_hard_link(a, f.path() + "/b.txt");
  HostReplacement r;
  ASSERT_EQ(r.Begin(a), 0);
  Put(r, std::string(9000, 'n'));
  // The disk fills up after the new text is out: the file may not grow past 5000 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 5000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const int err = r.Commit();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(Contents(a), old);
  EXPECT_EQ(Names(f.path()), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST(HostReplace, AFolderWithoutWriteAccessRefusesAndKeepsTheFile) {
  RunUnprivileged([] {
    FixtureFolder f;
    f.File("a.txt", 0, "old");
    chmod(f.path().c_str(), 0555);
    HostReplacement r;
    EXPECT_EQ(r.Begin(f.path() + "/a.txt"), EACCES);
    chmod(f.path().c_str(), 0755);
    EXPECT_EQ(Contents(f.path() + "/a.txt"), "old");
    EXPECT_EQ(Names(f.path()), std::set<std::string>{"a.txt"});
  });
}

}  // namespace
