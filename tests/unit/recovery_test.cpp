// Where texts kept for the user go: recovery files, the state folder, names fitted to the host.
#include "dos/recovery.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "dos/state_folder.h"
#include "support/fixture_folder.h"
#include "support/host_files.h"
#include "support/run_unprivileged.h"
#include "support/scoped_env.h"
#include "support/still_host.h"
#include "support/unprivileged.h"

namespace {

using namespace platform;
using testing_support::Contents;
using testing_support::FixtureFolder;
using testing_support::Names;
using testing_support::RunUnprivileged;
using testing_support::ScopedEnv;
namespace fs = std::filesystem;

// The emulated machine's file services with C: on a host folder.
struct Drives {
  explicit Drives(const std::string& c) : machine(MachineConfig{}, host), files(machine, Setup(c)) {}
  static DriveSetup Setup(const std::string& c) {
    DriveSetup setup;
    setup.drives = {{2, c}};
    return setup;
  }
  testing_support::StillHost host;
  Machine machine;
  DosFiles files;
};

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

TEST(StateFolder, NamesAreCutToFitTheHostsLimitOnACharactersBoundary) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string accents = "a";
  for (int i = 0; i < 127; ++i) accents += e;  // 255 bytes, a character begins at every odd byte
  const struct {
    std::string name, suffix, fitted;
  } cases[] = {
      {"a.txt", ".save", "a.txt.save"},
      {std::string(250, 'n'), ".save", std::string(250, 'n') + ".save"},
      {std::string(255, 'n'), ".save", std::string(250, 'n') + ".save"},
      {std::string(255, 'n'), ".12.save", std::string(247, 'n') + ".12.save"},
      {accents, ".save", accents.substr(0, 249) + ".save"},
  };
  for (const auto& c : cases) EXPECT_EQ(FittedName(c.name, c.suffix), c.fitted) << c.name.size() << c.suffix;
}

// A recovery file for a name at the host's limit is made, beside the file and in the state
// folder, each shortened to fit.
TEST(Recovery, ANameAtTheHostsLimitIsShortenedToFit) {
  FixtureFolder f;
  f.Folder("c");
  ScopedEnv state("XDG_STATE_HOME", (f.path() + "/state").c_str());
  const std::string name = std::string(251, 'n') + ".txt";
  f.File("c/" + name, 0, "old");
  Drives d(f.path() + "/c");
  const std::optional<std::string> dos = d.files.DosPath(f.path() + "/c/" + name);
  ASSERT_TRUE(dos);
  const std::string kept = std::string(250, 'n') + ".save";
  EXPECT_EQ(WriteRecoveryFile(d.files, *dos, Bytes("one")), f.path() + "/c/" + kept);
  EXPECT_EQ(WriteRecoveryFile(d.files, *dos, Bytes("two")), f.path() + "/state/plix/" + kept);
  EXPECT_EQ(WriteRecoveryFile(d.files, *dos, Bytes("three")),
            f.path() + "/state/plix/" + std::string(248, 'n') + ".1.save");
  EXPECT_EQ(Contents(f.path() + "/c/" + kept), "one");
  EXPECT_EQ(Contents(f.path() + "/c/" + name), "old");
}

// $XDG_STATE_HOME is made when missing, for the user alone.
TEST(StateFolder, XdgStateHomeIsMadeForTheUserAlone) {
  FixtureFolder f;
  ScopedEnv state("XDG_STATE_HOME", (f.path() + "/new/state").c_str());
  EXPECT_EQ(StateFolder(), f.path() + "/new/state/plix");
  EXPECT_EQ(Lstat(f.path() + "/new/state/plix").st_mode & 0777, 0700u);
  EXPECT_EQ(Lstat(f.path() + "/new").st_mode & 0777, 0700u);
}

// Without XDG_STATE_HOME and HOME, and with no home folder in the user database (nobody's does
// not exist), a text goes to a folder of the user's own in the shared temporary folder, made
// 0700 for them, and never to one that someone else made there first or that is a link.
TEST(Recovery, WithoutAHomeTextsGoToAFolderOfTheUsersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user without a home folder";
  if (const passwd* pw = getpwuid(testing_support::Unprivileged::kNobody); pw && fs::exists(pw->pw_dir))
    GTEST_SKIP() << "nobody has a home here";
  FixtureFolder f;
  chmod(f.path().c_str(), 01777);  // as /tmp is
  ScopedEnv state("XDG_STATE_HOME", nullptr), home("HOME", nullptr), tmp("TMPDIR", f.path().c_str());
  const std::string own = f.path() + "/plix-" + std::to_string(testing_support::Unprivileged::kNobody);
  RunUnprivileged([&] {
    Drives d(f.path());
    EXPECT_EQ(WriteRecoveryFile(d.files, "", Bytes("text")), own + "/unnamed.save");
  });
  EXPECT_EQ(Lstat(own).st_uid, testing_support::Unprivileged::kNobody);
  EXPECT_EQ(Lstat(own).st_mode & 07777, 0700u);
  EXPECT_EQ(Contents(own + "/unnamed.save"), "text");

  fs::remove_all(own);
  fs::create_directory(f.path() + "/elsewhere");
  chmod((f.path() + "/elsewhere").c_str(), 0777);
  for (const bool link : {false, true}) {
    if (link) fs::create_directory_symlink(f.path() + "/elsewhere", own);
    else fs::create_directory(own);  // root's, made first
    chmod(own.c_str(), 0777);
    RunUnprivileged([&] {
      Drives d(f.path());
      EXPECT_EQ(WriteRecoveryFile(d.files, "", Bytes("text")), "") << link;
    });
    EXPECT_EQ(Names(f.path() + "/elsewhere"), std::set<std::string>{});
    fs::remove(own);
  }
}

// A name as typed, slashes and all (MS-DOS takes them between folders as it takes
// backslashes): beside the file it names, or in the state folder when its folder does not exist.
TEST(Recovery, ANameWithSlashesIsKeptWhereItsFoldersLead) {
  const struct {
    const char* dosName;
    const char* kept;  // below the fixture folder
  } cases[] = {{"C:\\SUB/NOTE.TXT", "c/sub/note.txt.save"},
               {"C:/SUB/NOTE.TXT", "c/sub/note.txt.save"},
               {"C:\\[SQX/YS;?2`6[I>>ND//DT'@TECO", "state/plix/unnamed.save"},
               {"C:\\NONE/NOTE.TXT", "state/plix/unnamed.save"}};
  for (const auto& c : cases) {
    FixtureFolder f;
    f.Folder("c/sub");
    ScopedEnv state("XDG_STATE_HOME", (f.path() + "/state").c_str());
    Drives d(f.path() + "/c");
    const std::string text = c.dosName;
    EXPECT_EQ(WriteRecoveryFile(d.files, c.dosName, Bytes(text)), f.path() + "/" + c.kept) << c.dosName;
    EXPECT_EQ(Contents(f.path() + "/" + c.kept), text) << c.dosName;
  }
}

}  // namespace
