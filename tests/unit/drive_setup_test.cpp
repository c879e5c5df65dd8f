// The drives and the program's own path that a start builds from the platform settings.
#include "dos/drive_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dos/dos_folders.h"
#include "dos/dos_names.h"
#include "support/unprivileged.h"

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
    EXPECT_EQ(dos, prefix + listed->DosNameOf(c.name)) << c.folder << "/" << c.name;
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

// The command line's operands: where the program starts and what the editor opens.
TEST_F(DriveSetupTest, AFolderOperandIsTheStartFolderAndFilesTheirFirstOnesFolder) {
  fs::create_directories(dir_ + "/sub");
  fs::create_directories(dir_ + "/other");
  std::ofstream(dir_ + "/sub/a.txt") << "a";
  FolderCache cache;
  const std::string sub = *DosPathOf({{2, "/"}}, cache, dir_ + "/sub");
  const std::string other = *DosPathOf({{2, "/"}}, cache, dir_ + "/other");

  StartPlace start = MakeStartPlace({}, dir_, {"sub"});
  EXPECT_EQ(start.error, "");
  EXPECT_EQ("C:\\" + start.drives.currentDirectory, sub);
  EXPECT_TRUE(start.editFiles.empty());

  start = MakeStartPlace({}, "/", {dir_ + "/sub/"});
  EXPECT_EQ("C:\\" + start.drives.currentDirectory, sub);

  // An existing file, a new one, one in another folder, and the first again by another path.
  start = MakeStartPlace({}, dir_, {"sub/a.txt", "sub/new.txt", "other/Mixed Case.txt", "./sub/../sub/a.txt"});
  EXPECT_EQ(start.error, "");
  EXPECT_EQ("C:\\" + start.drives.currentDirectory, sub);
  EXPECT_EQ(start.editFiles, (std::vector<std::string>{sub + "\\A.TXT", sub + "\\NEW.TXT",
                                                       other + "\\" + HashedAlias("Mixed Case.txt", 0)}));
}

// Relative PLIX_DRIVE_<letter> folders are the shell's, not the start folder's.
TEST_F(DriveSetupTest, DriveSettingsAreTakenFromTheShellsFolder) {
  fs::create_directories(dir_ + "/media");
  fs::create_directories(dir_ + "/sub");
  PlatformSettings settings;
  settings.drives = {{0, "media"}};
  const StartPlace start = MakeStartPlace(settings, dir_, {"sub"});
  EXPECT_EQ(start.drives.drives.at(0), dir_ + "/media");
}

// A file whose DOS path would be too long for the editor is opened on a drive of its folder's
// own, the next free letter; the start folder's own drive serves its files.
TEST_F(DriveSetupTest, FilesInDeepFoldersGetDrivesOfTheirOwn) {
  const std::string deep = Deep(75), deeper = Deep(90);
  std::ofstream(deep + "/a.txt") << "a";
  StartPlace start = MakeStartPlace({}, dir_, {"a.txt", deep + "/a.txt", deep + "/b.txt"});
  EXPECT_EQ(start.error, "");
  FolderCache cache;
  const std::string here = *DosPathOf({{2, "/"}}, cache, dir_);
  EXPECT_EQ(start.editFiles, (std::vector<std::string>{here + "\\A.TXT", "D:\\A.TXT", "D:\\B.TXT"}));
  EXPECT_EQ(start.drives.drives.at(3), deep);

  start = MakeStartPlace({}, dir_, {deeper + "/a.txt", "b.txt"});
  EXPECT_EQ(start.drives.currentDrive, 3);
  EXPECT_EQ(start.editFiles, (std::vector<std::string>{"D:\\A.TXT", here + "\\B.TXT"}));
}

TEST_F(DriveSetupTest, AnOperandThatCannotBeUsedIsNamedWithWhy) {
  fs::create_directories(dir_ + "/sub");
  std::ofstream(dir_ + "/file.txt") << "x";
  std::ofstream(dir_ + "/tool.exe") << "x";
  std::ofstream(dir_ + "/Run Me.com") << "x";
  fs::create_symlink(dir_ + "/gone", dir_ + "/broken");
  const struct {
    std::vector<std::string> operands;
    std::string error;
  } cases[] = {
      {{"missing/new.txt"}, "cannot open 'missing/new.txt': No such file or directory"},
      {{"file.txt/x"}, "cannot open 'file.txt/x': Not a directory"},
      {{"newdir/"}, "cannot open 'newdir/': No such file or directory"},
      {{""}, "cannot open '': No such file or directory"},
      {{"/dev/null"}, "cannot open '/dev/null': not a regular file"},
      {{"broken"}, "cannot open 'broken': a broken symbolic link"},
      {{"tool.exe"}, "cannot open 'tool.exe': the editor does not open .COM and .EXE files"},
      {{"file.txt", "Run Me.com"}, "cannot open 'Run Me.com': the editor does not open .COM and .EXE files"},
      {{"file.txt", "sub"}, "'sub' is a folder: give one folder alone, or up to four files"},
      {{"sub", "sub"}, "'sub' is a folder: give one folder alone, or up to four files"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeStartPlace({}, dir_, c.operands).error, c.error) << c.operands[0];
}

TEST_F(DriveSetupTest, AFolderOrFileThatMayNotBeUsedIsRefused) {
  fs::create_directories(dir_ + "/locked");
  std::ofstream(dir_ + "/secret.txt") << "x";
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ + "/locked", fs::perms::owner_read);
  fs::permissions(dir_ + "/secret.txt", fs::perms::none);
  testing_support::Unprivileged nobody;
  if (!nobody.Applies()) GTEST_SKIP() << "permissions do not apply";
  EXPECT_EQ(MakeStartPlace({}, "/tmp", {dir_ + "/locked"}).error,
            "cannot enter '" + dir_ + "/locked': Permission denied");
  EXPECT_EQ(MakeStartPlace({}, "/tmp", {dir_ + "/secret.txt"}).error,
            "cannot open '" + dir_ + "/secret.txt': Permission denied");
  EXPECT_EQ(MakeStartPlace({}, "/tmp", {dir_ + "/locked/new.txt"}).error,
            "cannot open '" + dir_ + "/locked/new.txt': Permission denied");
}

}  // namespace
