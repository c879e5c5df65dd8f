// Folders at any depth: a folder whose DOS path would not fit a current directory is entered
// on a drive of its own, whose root leads back to where it was entered from, and the letters
// go round once every one from D: is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos/dos_files.h"
#include "support/fixture_folder.h"
#include "support/still_host.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr FarPtr kDta{0x0000, 0x2000};
constexpr int kC = 2, kD = 3, kE = 4, kF = 5, kG = 6, kH = 7;

// Twelve-character names: four of them fit a current directory (51 characters), five do not.
std::string Level(int n) { return "folder" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".lvl"; }
std::string Dos(const std::string& host) {
  std::string s;
  for (char c : host) s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  return s;
}

class FolderDrivesTest : public ::testing::Test {
 protected:
  // C: on the fixture folder, which holds the levels 1 to `levels` one in another.
  void Start(int levels, MachineConfig config = {}, DriveSetup setup = {}) {
    std::string host = f_.path();
    for (int n = 1; n <= levels; ++n) {
      host += "/" + Level(n);
      fs::create_directory(host);
      std::ofstream(host + "/notes.txt") << "level " << n;
    }
    setup.drives[0] = setup.drives[1] = "";
    setup.drives[kC] = fs::canonical(f_.path()).string();
    machine_ = std::make_unique<Machine>(config, host_);
    files_ = std::make_unique<DosFiles>(*machine_, std::move(setup));
    files_->SetTransferArea(kDta);
  }
  // The host folder of levels 1 to n, and their DOS path on C:.
  std::string Host(int n) const {
    std::string s = fs::canonical(f_.path()).string();
    for (int k = 1; k <= n; ++k) s += "/" + Level(k);
    return s;
  }
  static std::string DosPath(int n) {
    std::string s = "C:\\";
    for (int k = 1; k <= n; ++k) s += (k > 1 ? "\\" : "") + Dos(Level(k));
    return s;
  }
  std::vector<std::string> Names(const char* pattern) {
    std::vector<std::string> out;
    for (std::uint16_t err = files_->FindFirst(pattern, dosattr::kDirectory); err == 0; err = files_->FindNext()) {
      std::string name;
      for (int i = 0; i < 13; ++i) {
        const auto c = static_cast<char>(
            machine_->memory().Read8(kDta.segment, static_cast<std::uint16_t>(kDta.offset + dta::kName + i)));
        if (!c) break;
        name += c;
      }
      out.push_back(name);
    }
    return out;
  }
  // Enters a folder and says where that led: the drive letter, the current directory and the
  // folder left (after a slash).
  std::string Enter(const std::string& path) {
    const DosResult<std::string> left = files_->EnterDirectory(path.c_str());
    if (!left.ok()) return "error " + std::to_string(left.error);
    const char letter = static_cast<char>('A' + files_->CurrentDrive());
    const std::string at = std::string(1, letter) + ":\\" + files_->CurrentDirectory(0).value;
    return left.value.empty() ? at : at + " / " + left.value;
  }

  testing_support::FixtureFolder f_;
  testing_support::StillHost host_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DosFiles> files_;
};

TEST_F(FolderDrivesTest, AFolderTooDeepIsTheRootOfADriveThatLeadsBack) {
  Start(10);
  ASSERT_EQ(Enter(DosPath(4)), DosPath(4));
  EXPECT_EQ(Enter(Dos(Level(5))), "D:\\");
  EXPECT_EQ(files_->HostPath("D:\\"), Host(5));
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{".", "..", Dos(Level(6)), "NOTES.TXT"}));
  // ".." leads out of the root to the folder it was entered from, in every path.
  EXPECT_EQ(files_->HostPath("..\\NOTES.TXT"), Host(4) + "/notes.txt");
  EXPECT_EQ(files_->HostPath("D:\\..\\..\\.."), Host(2));
  EXPECT_TRUE(files_->Open(("..\\" + Dos(Level(5)) + "\\NOTES.TXT").c_str(), 0).ok());
  EXPECT_EQ(Enter(".."), DosPath(4) + " / " + Dos(Level(5)));
  // The folder keeps its letter; inside it, the levels fit on it again, and the next drive
  // is given where they do not.
  EXPECT_EQ(Enter(Dos(Level(5))), "D:\\");
  for (int n = 6; n <= 9; ++n) Enter(Dos(Level(n)));
  EXPECT_EQ(files_->CurrentDirectory(0).value,
            Dos(Level(6)) + "\\" + Dos(Level(7)) + "\\" + Dos(Level(8)) + "\\" + Dos(Level(9)));
  EXPECT_EQ(Enter(Dos(Level(10))), "E:\\");
  EXPECT_EQ(Enter("E:\\.."), "D:\\" + files_->CurrentDirectory(kD + 1).value + " / " + Dos(Level(10)));
  EXPECT_EQ(files_->CurrentDrive(), kD);
  // A drive of the user's own has no way above its root.
  EXPECT_EQ(Enter("C:\\.."), "error 3");
  EXPECT_EQ(files_->CurrentDrive(), kD);
}

// A drive given at start-up knows no folder it was entered from: its ".." leads to its
// folder's parent on the drive that holds it most closely, where a folder too deep gets a
// drive of its own in turn.
TEST_F(FolderDrivesTest, AStartFolderOfItsOwnLeadsToItsParent) {
  DriveSetup setup;
  setup.currentDrive = kD;
  setup.folderDrives = {kD};
  setup.drives[kD] = Host(6);
  Start(6, {}, setup);
  EXPECT_EQ(Names("*.*").at(1), "..");
  EXPECT_EQ(Enter(".."), "E:\\ / " + Dos(Level(6)));
  EXPECT_EQ(files_->HostPath("E:\\"), Host(5));
  EXPECT_EQ(Enter(".."), DosPath(4) + " / " + Dos(Level(5)));
}

TEST_F(FolderDrivesTest, StrictKeepsTheLimitAndTheRootsWithoutParent) {
  MachineConfig strict;
  strict.strict = true;
  DriveSetup setup;
  setup.folderDrives = {kD};
  setup.drives[kD] = Host(6);
  Start(6, strict, setup);
  ASSERT_EQ(Enter(DosPath(4)), DosPath(4));
  EXPECT_EQ(Enter(Dos(Level(5))), "error 3");
  EXPECT_EQ(files_->CurrentDrive(), kC);
  EXPECT_EQ(files_->CurrentDirectory(0).value, DosPath(4).substr(3));
  EXPECT_EQ(Names("D:\\*.*"), std::vector<std::string>{"NOTES.TXT"});
  EXPECT_FALSE(files_->HostPath("D:\\..\\NOTES.TXT"));
}

// The letters from D: to Z: go to folders one by one; once all are taken, the one used least
// recently that nothing uses goes to the next folder: not the current drive's, nor one with an
// open file, nor the program's own (where PLIX.CFG is), nor one a kept path names.
TEST_F(FolderDrivesTest, LettersGoRoundLeastRecentlyUsedFirstSkippingThoseInUse) {
  MachineConfig config;
  config.programPath = "F:\\PLIX.EXE";
  Start(4, config);
  const std::string parent = DosPath(4);
  for (int k = 1; k <= 24; ++k) fs::create_directory(Host(4) + "/child" + std::to_string(100 + k) + ".dir");
  auto child = [&](int k) { return parent + "\\CHILD" + std::to_string(100 + k) + ".DIR"; };
  auto letterOf = [&](int k) {
    const std::string at = Enter(child(k));
    EXPECT_EQ(Enter(".."), parent + " / " + child(k).substr(parent.size() + 1));
    return at.size() == 3 ? at[0] - 'A' : -1;
  };
  files_->KeepDrivesOf([] { return std::vector<std::string>{"e:\\notes.txt", "NOTES.TXT"}; });
  ASSERT_EQ(Enter(child(1)), "D:\\");
  const DosResult<std::uint16_t> open = files_->Create("D:\\KEEP.TXT", 0);
  ASSERT_TRUE(open.ok());
  ASSERT_EQ(Enter(".."), parent + " / CHILD101.DIR");
  for (int k = 2; k <= 23; ++k) EXPECT_EQ(letterOf(k), kD + k - 1) << k;

  // D: has a file open, E: is named by a kept path, F: holds the program: G: goes.
  EXPECT_EQ(letterOf(24), kG);
  EXPECT_EQ(files_->HostPath("G:\\"), Host(4) + "/child124.dir");
  // With its file closed, D: is the least recently used, and goes next; then H:.
  (void)files_->Close(open.value);
  EXPECT_EQ(letterOf(4), kD);
  EXPECT_EQ(letterOf(1), kH);
  EXPECT_EQ(files_->HostPath("H:\\KEEP.TXT"), Host(4) + "/child101.dir/keep.txt");
  // A folder that has its letter still keeps it.
  EXPECT_EQ(letterOf(2), kE);
  EXPECT_EQ(letterOf(3), kF);
}

}  // namespace
