// The drives and the program's own path that a start builds from the platform settings.
#include "dos/drive_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dos/dos_folders.h"
#include "dos/dos_names.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class DriveSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/plix-drives-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = fs::canonical(name).string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A folder whose DOS path from C: has the given number of characters at least.
  std::string Deep(std::size_t length) const {
    fs::path p = dir_;
    for (std::size_t i = 0; i * 9 < length; ++i) p /= "deepdir" + std::to_string(i % 10);
    fs::create_directories(p);
    return p.string();
  }

  std::string dir_;
};

TEST(PlatformSettings, DriveSettings) {
  std::string vars[] = {"PLIX_DRIVE_A=/media/usb", "PLIX_DRIVE_q=", "PLIX_DRIVE_AB=/x", "PLIX_DRIVE_1=/y",
                        "HOME=/home/me"};
  char* env[] = {vars[0].data(), vars[1].data(), vars[2].data(), vars[3].data(), vars[4].data(), nullptr};
  const PlatformSettings s = ReadPlatformSettings(env);
  EXPECT_EQ(s.drives, (std::map<int, std::string>{{0, "/media/usb"}, {16, ""}}));
  EXPECT_EQ(s.programEnvironment, std::vector<std::string>{"HOME=/home/me"});
}

// PLIX_STRICT=1 asks for MS-DOS's behaviour exactly; any other value does not. It is not
// passed on to programs.
TEST(PlatformSettings, Strict) {
  for (const auto& [var, strict] : {std::pair{"PLIX_STRICT=1", true},
                                    {"PLIX_STRICT=0", false},
                                    {"PLIX_STRICT=", false},
                                    {"PLIX_STRICTER=1", false}}) {
    std::string text = var;
    char* env[] = {text.data(), nullptr};
    const PlatformSettings s = ReadPlatformSettings(env);
    EXPECT_EQ(s.strict, strict) << var;
    EXPECT_TRUE(s.programEnvironment.empty()) << var;
  }
}

TEST_F(DriveSetupTest, StartsInTheCurrentFolderOnC) {
  fs::create_directories(dir_ + "/Work Space");
  PlatformSettings settings;
  settings.drives = {{0, dir_}, {4, ""}};  // A: mapped, E: without a medium
  const DriveSetup setup = MakeDriveSetup(settings, dir_ + "/Work Space");
  EXPECT_EQ(setup.drives, (std::map<int, std::string>{{0, dir_}, {1, ""}, {2, "/"}, {4, ""}}));
  EXPECT_EQ(setup.currentDrive, 2);
  FolderCache cache;
  EXPECT_EQ("C:\\" + setup.currentDirectory, DosPathOf({{2, "/"}}, cache, dir_ + "/Work Space"));
  EXPECT_TRUE(setup.currentDirectory.ends_with("\\" + HashedAlias("Work Space", 0)));
}

// A path's DOS form names each folder on the way as a listing of its folder would, names
// that differ in case only included, however many letters they have, in a large folder (whose
// names are tried one by one) and a small one (read).
TEST_F(DriveSetupTest, APathsDosFormNamesItsFoldersAsTheirListingsDo) {
  for (int i = 0; i < 600; ++i) std::ofstream(dir_ + "/filler-" + std::to_string(i) + "-of-a-large-folder");
  const struct {
    const char* folder;  // in dir_, the large folder; "" for dir_ itself
    const char* name;
    const char* twin;  // beside it, or ""
  } cases[] = {{"", "ab", "Ab"}, {"", "longname", "LongName"}, {"", "plain", ""}, {"small", "ab", "AB"}, {"small", "cd", ""}};
  for (const auto& c : cases) {
    const std::string folder = c.folder[0] ? dir_ + "/" + c.folder : dir_;
    fs::create_directories(folder + "/" + c.name);
    if (c.twin[0]) fs::create_directories(folder + "/" + c.twin);
    FolderCache byPath;
    const std::optional<std::string> dos = DosPathOf({{2, dir_}}, byPath, folder + "/" + c.name);
    FolderCache byListing;
    std::shared_ptr<const Folder> listed;
    ASSERT_EQ(byListing.Get(folder, listed), 0);
    const std::string prefix = c.folder[0] ? "C:\\" + PlainDosName(c.folder) + "\\" : "C:\\";
    EXPECT_EQ(dos, prefix + std::string(listed->DosName(listed->FindHost(c.name)))) << c.folder << "/" << c.name;
    fs::remove_all(folder + "/" + c.name);
    if (c.twin[0]) fs::remove_all(folder + "/" + c.twin);
  }
}

TEST_F(DriveSetupTest, ADeepStartFolderGetsADriveOfItsOwn) {
  const std::string deep = Deep(64);
  PlatformSettings settings;
  settings.drives = {{3, "/"}};  // D: is taken
  const DriveSetup setup = MakeDriveSetup(settings, deep);
  EXPECT_EQ(setup.currentDrive, 4);
  EXPECT_EQ(setup.drives.at(4), deep);
  EXPECT_EQ(setup.currentDirectory, "");
}

TEST_F(DriveSetupTest, ProgramPathInTheConfigFolder) {
  PlatformSettings settings;
  settings.programEnvironment = {"XDG_CONFIG_HOME=" + dir_ + "/cfg"};
  DriveSetup setup = MakeDriveSetup(settings, dir_);
  const std::string path = ProgramDosPath(setup, settings);
  EXPECT_TRUE(fs::is_directory(dir_ + "/cfg/plix"));
  FolderCache cache;
  EXPECT_EQ(path, *DosPathOf(setup.drives, cache, dir_ + "/cfg/plix") + "\\PLIX.EXE");
  EXPECT_TRUE(path.starts_with("C:\\")) << path;

  // Without XDG_CONFIG_HOME: ~/.config/plix, hidden folder and all.
  settings.programEnvironment = {"HOME=" + dir_};
  EXPECT_TRUE(ProgramDosPath(setup, settings).ends_with("\\" + HashedAlias(".config", 0) + "\\PLIX\\PLIX.EXE"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/.config/plix"));
}

TEST_F(DriveSetupTest, ADeepConfigFolderGetsTheNextFreeDrive) {
  const std::string deep = Deep(60);
  PlatformSettings settings;
  settings.programEnvironment = {"XDG_CONFIG_HOME=" + deep};
  DriveSetup setup = MakeDriveSetup(settings, Deep(64));
  ASSERT_EQ(setup.currentDrive, 3);  // the start folder took D:
  EXPECT_EQ(ProgramDosPath(setup, settings), "E:\\PLIX.EXE");
  EXPECT_EQ(setup.drives.at(4), deep + "/plix");
}

}  // namespace
