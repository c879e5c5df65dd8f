// Folders at any depth on the directory screen: a folder whose DOS path would not fit gets a
// drive letter of its own, PREVIOUS leads back, files there are edited, copied to and run in,
// and a letter stays with a folder while an editor's text names it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/host_files.h"
#include "support/host_keys.h"
#include "support/plix_in_folder.h"

namespace {

using platform::TestMachine;
using platform::TestMachineOptions;
using namespace testing_support;
namespace fs = std::filesystem;

// Twelve-character names: C:\ and four of them fill 54 of a current directory's 63, a fifth
// would pass them.
std::string Level(int n) { return "folder" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".lvl"; }
std::string Shown(int n) { return "FOLDER" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".LVL"; }

const std::string kLevel4 = Shown(1) + "\\" + Shown(2) + "\\" + Shown(3) + "\\" + Shown(4);

// Levels 1 to 10 one in another, each holding NOTES.TXT; a shell for the command line.
struct Chain {
  FixtureFolder f;
  std::unique_ptr<TestMachine> tm;

  Chain() {
    for (int n = 1; n <= 10; ++n) {
      f.Folder(Rel(n));
      f.File(Rel(n) + "/notes.txt", 0, "level " + std::to_string(n));
    }
    f.Folder("bin");
    f.File("bin/sh");
    services::Settings s;  // F1: cat and the selected name
    const std::string cat = "cat";
    std::copy(cat.begin(), cat.end(), s.macroKeys[0].prefix.begin());
    s.macroKeys[0].fnExtMode = 2;
    s.execWait = 0;
    WriteConfig(f, s);
  }
  // The program started in `start`, the DOS path of a folder on C: without "C:\".
  void Start(const std::string& start = "", bool strict = false) {
    TestMachineOptions options;
    options.environment = {"COMSPEC=C:\\BIN\\SH"};
    options.drives.drives[2] = f.path();
    options.drives.currentDirectory = start;
    options.shell = f.path() + "/bin/sh";
    options.strict = strict;
    tm = StartPlix(options);
  }
  static std::string Rel(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k) s += (k > 1 ? "/" : "") + Level(k);
    return s;
  }
  std::string Host(int n) const { return f.path() + "/" + Rel(n); }
  // The current drive and directory, as the header shows them (shortened when long).
  std::string Path() const {
    platform::DosFiles& files = tm->computer().files;
    const std::string path = std::string(1, Drive()) + ":\\" + files.CurrentDirectory(0).value;
    EXPECT_EQ(path.size() > 50 ? path.substr(0, 3) + "..." + path.substr(path.size() - 44) : path,
              Trimmed(Chars(*tm, 6, 5, 54)));
    return path;
  }
  char Drive() const { return Chars(*tm, 6, 68, 68)[0]; }
  std::string Selected() const { return Trimmed(Chars(*tm, 24, 5, 16)); }
  void Enter(const std::string& name) {
    Select(*tm, name);
    PressKeys(*tm, "{Ret}");
  }
  void Previous() { PressKeys(*tm, "{Home}{Ret}"); }
};

TEST(DeepFolders, TenLevelsDownAFileEditedAndSavedThenPreviousToTheTop) {
  Chain c;
  c.Start();
  for (int n = 1; n <= 4; ++n) c.Enter(Shown(n));
  EXPECT_EQ(c.Path(), "C:\\" + Shown(1) + "\\" + Shown(2) + "\\" + Shown(3) + "\\" + Shown(4));
  c.Enter(Shown(5));
  EXPECT_EQ(c.Path(), "D:\\");
  EXPECT_EQ(c.Drive(), 'D');
  EXPECT_EQ(EntryFields(*c.tm), (std::vector<std::string>{"PREVIOUS <D>", "FOLDER06 <D>", "NOTES    TXT"}));
  for (int n = 6; n <= 9; ++n) c.Enter(Shown(n));
  c.Enter(Shown(10));
  EXPECT_EQ(c.Path(), "E:\\");

  c.Enter("NOTES.TXT");
  PressKeys(*c.tm, "eBOTTOM{Alt-W}");
  EXPECT_EQ(Message(*c.tm), "Written OK");
  PressKeys(*c.tm, "{Esc}");
  EXPECT_EQ(Contents(c.Host(10) + "/notes.txt"), "BOTTOM10");

  // Back up: out of each drive's root to the folder it was entered from, with the folder left
  // selected; elsewhere to the first entry, as always.
  c.Previous();
  EXPECT_EQ(c.Drive(), 'D');
  EXPECT_EQ(c.Path(), "D:\\" + Shown(6) + "\\" + Shown(7) + "\\" + Shown(8) + "\\" + Shown(9));
  EXPECT_EQ(c.Selected(), Shown(10));
  for (int n = 9; n >= 6; --n) c.Previous();
  EXPECT_EQ(c.Path(), "D:\\");
  c.Previous();
  EXPECT_EQ(c.Drive(), 'C');
  EXPECT_EQ(c.Selected(), Shown(5));
  for (int n = 4; n >= 1; --n) c.Previous();
  EXPECT_EQ(c.Path(), "C:\\");
  EXPECT_EQ(c.Selected(), "BIN");
  // L shows the drives given on the way like any other.
  c.tm->Type("le\r");
  EXPECT_EQ(c.Path(), "E:\\");
}

TEST(DeepFolders, ACopyReachesADeepFolderByATypedPath) {
  const struct {
    const char* name;
    int enter;           // levels entered from level 4 by Return
    const char* target;  // typed
    int landsIn;
  } cases[] = {
      {"down two levels on C:", 0, "FOLDER05.LVL\\FOLDER06.LVL", 6},
      {"out of a drive's root", 1, "..\\..", 3},
      {"from a drive's root to its own drive", 1, "D:FOLDER06.LVL\\FOLDER07.LVL", 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Chain c;
    c.f.File(Chain::Rel(4) + "/" + Level(5) + "/plan.txt", 0, "plan");
    c.f.File(Chain::Rel(4) + "/plan.txt", 0, "plan");
    c.Start(kLevel4);
    if (k.enter) c.Enter(Shown(5));
    c.Enter("PLAN.TXT");
    c.tm->Type(std::string("c") + k.target + "\r");
    EXPECT_EQ(StatusField(*c.tm), Status("  1 File(s) Copied"));
    EXPECT_EQ(Contents(c.Host(k.landsIn) + "/plan.txt"), "plan");
  }
}

TEST(DeepFolders, CommandLinesAndMacroKeysRunThereWithItsPaths) {
  Chain c;
  c.Start(kLevel4);
  c.Enter(Shown(5));
  c.tm->Type("mcat NOTES.TXT ..\\NOTES.TXT\r\x1b");
  ASSERT_EQ(c.tm->Children().size(), 1u);
  EXPECT_EQ(c.tm->Children()[0].hostFolder, c.Host(5));
  EXPECT_EQ(c.tm->Children()[0].argv[2], "cat '" + c.Host(5) + "/notes.txt' '" + c.Host(4) + "/notes.txt'");
  Select(*c.tm, "NOTES.TXT");
  c.tm->Press(TestMachine::F(1));
  ASSERT_EQ(c.tm->Children().size(), 2u);
  EXPECT_EQ(c.tm->Children()[1].hostFolder, c.Host(5));
  EXPECT_EQ(c.tm->Children()[1].argv[2], "cat '" + c.Host(5) + "/notes.txt' ");
}

TEST(DeepFolders, StrictKeepsTheLimitWithItsErrorTone) {
  Chain c;
  c.Start(kLevel4, true);
  const std::size_t tones = c.tm->Tones().size();
  c.Enter(Shown(5));
  c.tm->Advance(0.5);
  EXPECT_EQ(c.tm->Tones().size(), tones + 1);
  EXPECT_EQ(c.Drive(), 'C');
  EXPECT_EQ(c.Selected(), Shown(5));
}

// Every letter from D: to Z: taken, the next folder gets the one least recently used that
// nothing uses: not the one an editor's text was read from, which saves there still.
TEST(DeepFolders, ALetterStaysWhileATextNamesIt) {
  Chain c;
  const std::string parent = c.Host(4);
  for (int k = 1; k <= 24; ++k) fs::create_directory(parent + "/child" + std::to_string(100 + k) + ".dir");
  c.f.File(Chain::Rel(4) + "/child101.dir/text.txt", 0, "old");
  c.Start(kLevel4);
  auto enterChild = [&](int k) {
    c.Enter("CHILD" + std::to_string(100 + k) + ".DIR");
    const char drive = c.Drive();
    c.Previous();
    return drive;
  };
  c.Enter("CHILD101.DIR");
  ASSERT_EQ(c.Drive(), 'D');
  c.Enter("TEXT.TXT");
  PressKeys(*c.tm, "eNEW{Esc}Y{Ret}");
  c.Previous();
  for (int k = 2; k <= 23; ++k) ASSERT_EQ(enterChild(k), 'C' + k) << k;
  EXPECT_EQ(enterChild(24), 'E');
  PressKeys(*c.tm, "{Alt-E}{Alt-W}");
  EXPECT_EQ(Message(*c.tm), "Written OK");
  EXPECT_EQ(Contents(parent + "/child101.dir/text.txt"), "NEW");
}

}  // namespace
