// Files named on the command line, in the editor before the directory screen, each in its own
// buffer: Alt-X then ends the program, Escape goes to the directory screen; and the last
// folder written for the shell at every exit.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos/dos_names.h"
#include "dos/drive_setup.h"
#include "support/editor_session.h"

namespace {

using namespace testing_support;
using platform::TestMachine;
namespace fs = std::filesystem;

class StartFiles : public ::testing::Test {
 protected:
  // The program as `plix OPERANDS...` started from the fixture folder.
  void Start(const std::vector<std::string>& operands) {
    platform::StartPlace start = platform::MakeStartPlace({}, f.path(), operands);
    ASSERT_EQ(start.error, "");
    platform::PlatformSettings settings;
    settings.programEnvironment = {"XDG_CONFIG_HOME=" + f.path() + "/cfg"};
    options.programPath = platform::ProgramDosPath(start.drives, settings);
    options.drives = std::move(start.drives);
    files_ = start.editFiles;
    tm = std::make_unique<TestMachine>(options,
                                       [this](platform::Computer& c) { filemgr::ProgramMainEditing(c, files_); });
    tm->Run();
  }
  void Keys(const std::string& keys) { PressKeys(*tm, keys); }
  std::string NameAndBuffer() const { return Trimmed(Chars(*tm, 25, 47, 63)); }
  std::string Here() const { return fs::canonical(f.path()).string(); }

  FixtureFolder f;
  platform::TestMachineOptions options;
  std::unique_ptr<TestMachine> tm;
  std::vector<std::string> files_;
};

TEST_F(StartFiles, EachIsInItsOwnBufferTheFirstInTheWindow) {
  f.File("a.txt", 0, "alpha\r\nbeta");
  Start({"a.txt", "b.txt"});
  EXPECT_EQ(WindowRow(*tm, 2), "alpha");
  EXPECT_EQ(WindowRow(*tm, 3), "beta");
  EXPECT_EQ(Message(*tm), "Read OK");
  EXPECT_EQ(NameAndBuffer(), "A.TXT          B1");
  EXPECT_EQ(Chars(*tm, 1, 41, 41), "\xCD") << "one window";

  Keys("{F2}");
  EXPECT_EQ(NameAndBuffer(), "B.TXT          B2");
  Keys("new{Alt-W}");
  EXPECT_EQ(Message(*tm), "Written OK");
  EXPECT_EQ(Contents(f.path() + "/b.txt"), "new");
  EXPECT_EQ(Contents(f.path() + "/a.txt"), "alpha\r\nbeta");

  Keys("{Alt-X}");
  ASSERT_TRUE(tm->Ended()) << "Alt-X ends the program";
  EXPECT_EQ(tm->ExitCode(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(tm->Row(r), std::string(80, ' ')) << r;
}

TEST_F(StartFiles, ANewFileIsAssumedAndCreatedUnderItsHostName) {
  Start({"My Notes.txt"});
  EXPECT_EQ(Message(*tm), "File Not Found, New File Assumed");
  EXPECT_EQ(NameAndBuffer(), platform::HashedAlias("My Notes.txt", 0) + std::string(15 - 12, ' ') + "B1");
  Keys("hi{Alt-W}");
  EXPECT_EQ(Message(*tm), "Written OK");
  EXPECT_EQ(Contents(f.path() + "/My Notes.txt"), "hi");
}

// Alt-X asks about changed texts as always; yes ends the program, with the changes given up.
TEST_F(StartFiles, AltXAsksAboutChangesAndEndsTheProgram) {
  f.File("a.txt", 0, "alpha");
  options.lastFolderFile = f.path() + "/last";
  Start({"a.txt"});
  Keys("X{Alt-X}");
  EXPECT_EQ(Message(*tm), "Changes Not Saved - Exit?");
  Keys("N{Ret}");
  EXPECT_FALSE(tm->Ended());
  EXPECT_EQ(WindowRow(*tm, 2), "Xlpha");
  Keys("{Alt-X}Y{Ret}");
  ASSERT_TRUE(tm->Ended());
  EXPECT_EQ(tm->ExitCode(), 0);
  EXPECT_EQ(Contents(f.path() + "/a.txt"), "alpha");
  EXPECT_EQ(Names(f.path()), (std::set<std::string>{"a.txt", "cfg", "last"}));
  EXPECT_EQ(Contents(f.path() + "/last"), Here());
}

// Escape leaves for the directory screen of the first file's folder; E there on a file given
// on the command line shows its buffer as it was left, and Alt-X from then on only leaves the
// editor.
TEST_F(StartFiles, EscapeGoesToTheDirectoryScreenOfTheFirstFilesFolder) {
  f.Folder("w");
  f.File("w/a.txt", 0, "alpha");
  f.File("b.txt", 0, "bravo");
  Start({"w/a.txt", "b.txt"});
  EXPECT_EQ(WindowRow(*tm, 2), "alpha");
  Keys("X{Esc}");
  EXPECT_EQ(Message(*tm), "Changes Not Saved - Exit?");
  Keys("Y{Ret}");
  EXPECT_TRUE(Trimmed(Chars(*tm, 6, 2, 53)).ends_with("\\W")) << ScreenText(*tm);
  EXPECT_EQ(StatusField(*tm), "  2 Unclosed Buffer(s)   ");
  Select(*tm, "A.TXT");
  Keys("e");
  EXPECT_EQ(WindowRow(*tm, 2), "Xlpha") << "the text in memory, not the file read again";
  EXPECT_EQ(NameAndBuffer(), "A.TXT          B1");
  Keys("{Alt-X}Y{Ret}");
  EXPECT_FALSE(tm->Ended());
  EXPECT_NE(tm->Row(2).find("CURRENT DIRECTORY"), std::string::npos);
}

// The last folder: the current one at X, after a folder entered in the program, written in
// place of what the file held, with nothing left beside it.
TEST_F(StartFiles, XWritesTheLastFolderInPlaceOfTheFile) {
  f.Folder("w/sub");
  f.File("w/a.txt", 0, "alpha");
  f.File("last", 0, "an older and longer folder name");
  options.lastFolderFile = f.path() + "/last";
  Start({"w/a.txt"});
  Keys("{Esc}");
  Select(*tm, "SUB");
  Keys("{Ret}x");
  ASSERT_TRUE(tm->Ended());
  EXPECT_EQ(Contents(f.path() + "/last"), Here() + "/w/sub");
  EXPECT_EQ(Names(f.path()), (std::set<std::string>{"cfg", "last", "w"}));
  EXPECT_TRUE(tm->computer().machine.farewell().empty());
}

// A file that cannot be written: the program ends as always, and says why afterwards.
TEST_F(StartFiles, ALastFolderThatCannotBeWrittenIsToldAfterTheEnd) {
  options.lastFolderFile = f.path() + "/missing/last";
  Start({});
  Keys("x");
  ASSERT_TRUE(tm->Ended());
  EXPECT_EQ(tm->ExitCode(), 0);
  EXPECT_EQ(tm->computer().machine.farewell(),
            std::vector<std::string>{"plix: the last folder could not be written to " + f.path() +
                                     "/missing/last: No such file or directory"});
}

}  // namespace
