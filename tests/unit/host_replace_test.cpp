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
#include "support/scoped_env.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using platform::HostReplacement;
using testing_support::Contents;
using testing_support::FixtureFolder;
using testing_support::Names;
using testing_support::RunUnprivileged;

// A short write fails too, since the count must equal the whole text. ASSERT_EQ returns from this
// helper alone, so the calling test goes on after a failure here.
void Put(const HostReplacement& r, const std::string& bytes) {
  ASSERT_EQ(write(r.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The word struct has to stay in the return type: the function stat hides the type of the same
// name.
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

// A name no file has: the new file is made under it at once, with no file beside it, and
// goes again when dropped.
TEST(HostReplace, CreatesANewFile) {
  FixtureFolder f;
  const std::string path = f.path() + "/new.txt";
  {
    HostReplacement r;
    ASSERT_EQ(r.Begin(path), 0);
    EXPECT_TRUE(r.fresh());
    Put(r, "text");
    ASSERT_EQ(r.Commit(), 0);
  }
  EXPECT_EQ(Contents(path), "text");
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"new.txt"});
  {
    HostReplacement r;
    ASSERT_EQ(r.Begin(f.path() + "/dropped.txt"), 0);
    Put(r, "partial");
  }
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"new.txt"});
}

// A file that another program puts under the new file's name before it is dropped is its own,
// and stays.
TEST(HostReplace, ANewFileNeverTakesThePlaceOfOneMadeMeanwhile) {
  FixtureFolder f;
  const std::string path = f.path() + "/new.txt";
  HostReplacement r;
  ASSERT_EQ(r.Begin(path), 0);
  f.File("other.txt", 0, "made meanwhile");
  fs::rename(f.path() + "/other.txt", path);
  Put(r, "text");
  r.Abandon();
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
  // Both checks stand after the inner blocks, because the second replacement gives up only when
  // its destructor runs at the closing brace.
  EXPECT_EQ(Contents(path), "old text");
  EXPECT_EQ(Names(f.path()), std::set<std::string>{"a.txt"});
}

TEST(HostReplace, ThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
  FixtureFolder f;
  f.Folder("real");
  f.File("real/target.txt", 0, "old");
  const std::string link = f.path() + "/link.txt";
  // The link text is relative to the link's own folder, so Begin has to resolve it from there and
  // not from the working directory.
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
  for (const char* text : {"short", "a text longer than the old one"}) {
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
  // All 9000 bytes go out before the limit is set, so the failure falls on Commit, which has to
  // grow a 3000-byte file past 5000.
  Put(r, std::string(9000, 'n'));
  // The disk fills up after the new text is out: the file may not grow past 5000 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 5000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const int err = r.Commit();
  // The limit holds for the whole process, so it is lifted before the first check and before later
  // tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(Contents(a), old);
  EXPECT_EQ(Names(f.path()), (std::set<std::string>{"a.txt", "b.txt"}));
}

// Names up to the host's limit of 255 bytes: the temporary file beside keeps within it.
TEST(HostReplace, ANameNearTheHostsLimitIsReplaced) {
  for (const std::size_t length : {238u, 245u, 255u}) {
    FixtureFolder f;
    const std::string name(length, 'n');
    f.File(name, 0, "old");
    const std::string path = f.path() + "/" + name;
    HostReplacement r;
    ASSERT_EQ(r.Begin(path), 0) << length;
    Put(r, "new");
    ASSERT_EQ(r.Commit(), 0) << length;
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(Names(f.path()), std::set<std::string>{name});
  }
}

// Where no file can take the place of the old one with everything kept, the new bytes are
// written into it, a copy of the old ones in the state folder meanwhile: run as an ordinary
// user, on a file of theirs in a folder they may not write into, and (as root only, to have
// another user) on root's file that they may write in a folder of theirs.
class InPlace : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    chmod(f_.path().c_str(), 0755);
    f_.Folder("w");
    f_.Folder("state");
    f_.File("w/a.txt", 0, std::string(3000, 'o'));
    chmod(File().c_str(), 0666);
    const bool othersFile = GetParam();
    if (geteuid() == 0) {
      // The folder is root's or nobody's, the file nobody's or root's.
      const std::string owned = othersFile ? Folder() : File();
      ASSERT_EQ(chown(owned.c_str(), testing_support::Unprivileged::kNobody, -1), 0);
      ASSERT_EQ(chown(State().c_str(), testing_support::Unprivileged::kNobody, -1), 0);
    } else if (othersFile) {
      GTEST_SKIP() << "needs root, to have a file of another user";
    } else {
      chmod(Folder().c_str(), 0555);
    }
    stat(File().c_str(), &before_);
  }
  void TearDown() override { chmod(Folder().c_str(), 0755); }

  std::string Folder() const { return f_.path() + "/w"; }
  std::string File() const { return f_.path() + "/w/a.txt"; }
  std::string State() const { return f_.path() + "/state"; }
  // The file as it was, but for its bytes: the same inode, owner, group and permissions.
  void ExpectTheSameFile() {
    const struct stat now = Stat(File());
    EXPECT_EQ(now.st_ino, before_.st_ino);
    EXPECT_EQ(now.st_uid, before_.st_uid);
    EXPECT_EQ(now.st_gid, before_.st_gid);
    EXPECT_EQ(now.st_mode, before_.st_mode);
    EXPECT_EQ(Names(Folder()), std::set<std::string>{"a.txt"});
  }

  FixtureFolder f_;
  struct stat before_ {};
};

TEST_P(InPlace, WritesTheFileItselfAndDropsTheCopyOnceTheNewTextIsWhole) {
  testing_support::ScopedEnv state("XDG_STATE_HOME", State().c_str());
  testing_support::RunUnprivileged([&] {
    for (const std::string& text : {std::string("short"), std::string(5000, 'n')}) {
      HostReplacement r;
      ASSERT_EQ(r.Begin(File()), 0);
      Put(r, text);
      ASSERT_EQ(r.Commit(), 0);
      EXPECT_EQ(Contents(File()), text);
      EXPECT_EQ(Names(State() + "/plix"), std::set<std::string>{});
    }
  });
  ExpectTheSameFile();
}

// Without a state folder to keep the old bytes in, or without room for the new ones, the file
// stays as it was.
TEST_P(InPlace, RefusesWithoutACopyOrRoomAndKeepsTheFile) {
  const std::string none = f_.path() + "/none";
  testing_support::ScopedEnv state("XDG_STATE_HOME", nullptr), tmp("TMPDIR", none.c_str()), home("HOME", none.c_str());
  testing_support::RunUnprivileged([&] {
    HostReplacement r;
    EXPECT_NE(r.Begin(File()), 0);
  });
  testing_support::ScopedEnv kept("XDG_STATE_HOME", State().c_str());
  testing_support::RunUnprivileged([&] {
    HostReplacement r;
    ASSERT_EQ(r.Begin(File()), 0);
    Put(r, std::string(9000, 'n'));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{5000, RLIM_INFINITY};  // the file may not grow past 5000 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(r.Commit(), ENOSPC);
    EXPECT_EQ(r.keptCopy(), "");
    EXPECT_EQ(Names(State() + "/plix"), std::set<std::string>{});
  });
  EXPECT_EQ(Contents(File()), std::string(3000, 'o'));
  ExpectTheSameFile();
}

INSTANTIATE_TEST_SUITE_P(HostReplace, InPlace, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AnotherUsersFile" : "AFolderNotToBeWritten"; });

}  // namespace
