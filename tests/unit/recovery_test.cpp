// Recovery files: beside the text's file, or in the state folder.
#include "dos/recovery.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "support/fixture_folder.h"
#include "support/host_files.h"
#include "support/still_host.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contents;
using testing_support::FixtureFolder;
using testing_support::Names;

struct Drive {
  FixtureFolder f;
  testing_support::StillHost host;
  platform::Machine machine{platform::MachineConfig{}, host};
  std::unique_ptr<platform::DosFiles> files;

  Drive() {
    f.Folder("c");
    f.Folder("state");
    setenv("XDG_STATE_HOME", (f.path() + "/state").c_str(), 1);
    platform::DriveSetup setup;
    setup.drives = {{0, ""}, {1, ""}, {2, f.path() + "/c"}};
    files = std::make_unique<platform::DosFiles>(machine, setup);
  }
  // Keeps `text` for the host file `name` of C:'s root.
  std::string Keep(const std::string& name, const std::string& text) {
    f.File("c/" + name, 0, "on disk");
    const std::string dos = files->DosPath(f.path() + "/c/" + name).value_or("");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return platform::WriteRecoveryFile(*files, dos, {bytes, text.size()});
  }
};

TEST(Recovery, IsWrittenBesideTheFile) {
  Drive d;
  EXPECT_EQ(d.Keep("a.txt", "new text"), d.f.path() + "/c/a.txt.save");
  EXPECT_EQ(Contents(d.f.path() + "/c/a.txt.save"), "new text");
  EXPECT_EQ(Contents(d.f.path() + "/c/a.txt"), "on disk");
}

// A name as typed, slashes and all: beside the file it names, or in the state folder when
// its folder does not exist.
TEST(Recovery, ANameWithSlashesIsKeptWhereItsFoldersLead) {
  const struct {
    const char* dosName;
    const char* kept;  // below the fixture folder
  } cases[] = {{"C:\\SUB/NOTE.TXT", "c/sub/note.txt.save"},
               {"C:/SUB/NOTE.TXT", "c/sub/note.txt.save"},
               {"C:\\[SQX/YS;?2`6[I>>ND//DT'@TECO", "state/plix/unnamed.save"},
               {"C:\\NONE/NOTE.TXT", "state/plix/unnamed.save"}};
  for (const auto& c : cases) {
    Drive d;
    d.f.Folder("c/sub");
    const std::string text = c.dosName;
    const std::string kept = platform::WriteRecoveryFile(
        *d.files, c.dosName, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(kept, d.f.path() + "/" + c.kept) << c.dosName;
    EXPECT_EQ(Contents(d.f.path() + "/" + c.kept), text) << c.dosName;
  }
}

// A name that has no room left for ".save" goes to the state folder, cut short (at a whole
// UTF-8 character) to make that room.
TEST(Recovery, ALongestHostNameIsKeptInTheStateFolderUnderAShorterOne) {
  Drive d;
  std::string name = "long ";
  while (name.size() < NAME_MAX - 5) name += "\xc3\xa9";  // é
  name.resize(NAME_MAX - 4);
  name += ".txt";
  const std::string kept = d.Keep(name, "kept text");
  ASSERT_FALSE(kept.empty());
  const std::string file = fs::path(kept).filename().string();
  EXPECT_EQ(fs::path(kept).parent_path(), fs::path(d.f.path() + "/state/plix"));
  EXPECT_LE(file.size(), std::size_t{NAME_MAX});
  ASSERT_TRUE(file.ends_with(".save"));
  const std::string stem = file.substr(0, file.size() - 5);
  EXPECT_TRUE(name.starts_with(stem));
  EXPECT_TRUE(stem.ends_with("\xc3\xa9")) << "cut inside a character";
  EXPECT_EQ(Contents(kept), "kept text");
  // A second one takes a name of its own.
  const std::string again = d.Keep(name, "again");
  EXPECT_NE(again, kept);
  EXPECT_EQ(Contents(again), "again");
  EXPECT_EQ(Contents(kept), "kept text");
  EXPECT_EQ(Names(d.f.path() + "/c"), std::set<std::string>{name});
}

}  // namespace
