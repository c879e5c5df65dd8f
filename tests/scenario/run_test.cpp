// Return, SPACE and the DOS command mode: what is loaded, with which tail, and what follows.
#include <gtest/gtest.h>

#include "support/plix_in_folder.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using platform::TestMachineOptions;
using namespace testing_support;

// The DOS name of the bin/sh that the fixtures create; options.shell gives the host path of the
// same file.
constexpr const char* kComspec = "COMSPEC=C:\\BIN\\SH";

std::unique_ptr<TestMachine> StartWithShell(FixtureFolder& f, TestMachineOptions::Child child = TestMachineOptions::Child::Pretend,
                                            std::uint8_t execWait = 1) {
  f.Folder("bin");
  f.File("bin/sh");
  services::Settings s;
  s.execWait = execWait;
  WriteConfig(f, s);
  for (const char* name : {"work/go.bat", "work/run.bat", "work/tool.com", "work/app.exe", "work/notes.txt"}) {
    f.Folder("work");
    f.File(name, 10);
  }
  TestMachineOptions options;
  options.environment = {kComspec, "PATH=C:\\BIN"};
  options.drives.drives[2] = f.path();
  options.drives.currentDirectory = "WORK";
  options.shell = f.path() + "/bin/sh";
  options.child = child;
  return StartPlix(options);
}


std::string Tail(const platform::ChildProgram& child) { return child.tail; }

TEST(Run, TailsOfTheRunPreparation) {
  // A batch file goes to COMSPEC as /C and its name without the extension, while a program is
  // loaded itself. Typed parameters follow after one blank, so A B gives the tail " A B"; an empty
  // field adds nothing, not even the blank.
  const struct {
    const char* select;
    bool space;
    const char* typed;
    const char* program;
    const char* tail;
  } cases[] = {
      {"GO.BAT", false, "", "C:\\BIN\\SH", "/C GO"},
      {"APP.EXE", false, "", "C:\\WORK\\APP.EXE", ""},
      {"APP.EXE", true, "", "C:\\WORK\\APP.EXE", ""},
      {"TOOL.COM", true, "A B", "C:\\WORK\\TOOL.COM", " A B"},
      {"RUN.BAT", true, "X", "C:\\BIN\\SH", "/C RUN X"},
  };
  for (const auto& c : cases) {
    FixtureFolder f;
    auto tm = StartWithShell(f);
    Select(*tm, c.select);
    if (c.space) {
      // SPACE opens the parameter field and Return in it starts the run, whereas Return on the
      // list runs at once.
      tm->Type(" ");
      tm->Type(std::string(c.typed) + "\r");
    } else {
      tm->Press(TestMachine::Key(HostKeyType::Enter));
    }
    ASSERT_EQ(tm->Children().size(), 1u) << c.select;
    EXPECT_EQ(tm->Children()[0].dosPath, c.program) << c.select;
    EXPECT_EQ(Tail(tm->Children()[0]), c.tail) << c.select;
  }
}

TEST(Run, TheParameterFieldEndsAtColumn79AndEscapeRunsNothing) {
  FixtureFolder f;
  auto tm = StartWithShell(f);
  Select(*tm, "TOOL.COM");
  tm->Type(" ");
  EXPECT_EQ(Chars(*tm, 24, 55, 60), " TOOL ");
  // cursorCol counts from 0 and Chars from 1, hence the added 1.
  EXPECT_EQ(tm->Screen().cursorCol + 1, 61);  // the field's second column
  tm->Type("\x1b");
  EXPECT_TRUE(tm->Children().empty());
  // A status field without a message is 25 cells of the shade character.
  EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0'));
}

TEST(Run, TheChildGetsTheFileControlBlocksAndTheEnvironment) {
  FixtureFolder f;
  auto tm = StartWithShell(f);
  Select(*tm, "TOOL.COM");
  tm->Type(" ");
  // The first two parameters fill the two control blocks. a: becomes drive byte 1, and TWO, which
  // names no drive, gets 0; names are padded with blanks to eight characters and extensions to
  // three.
  tm->Type("a:one.txt two\r");
  ASSERT_EQ(tm->Children().size(), 1u);
  const auto& child = tm->Children()[0];
  EXPECT_EQ(std::string(child.fcb1.begin(), child.fcb1.begin() + 12), std::string("\x01ONE     TXT", 12));
  // The length is given because the text begins with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(std::string(child.fcb2.begin(), child.fcb2.begin() + 12), std::string("\0TWO        ", 12));
  EXPECT_EQ(child.environment, (std::vector<std::string>{kComspec, "PATH=C:\\BIN"}));
  // The host path keeps the file's real case, though the list shows TOOL.COM.
  EXPECT_EQ(child.argv[0], f.path() + "/work/tool.com");
}

TEST(Run, AfterARunTheWaitForReturnThenTheSameEntryIsSelected) {
  FixtureFolder f;
  auto tm = StartWithShell(f);
  Select(*tm, "RUN.BAT");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_EQ(Chars(*tm, 3, 1, 29), " Press Return to Resume pLIX ");
  tm->Type("x");  // refused
  // Time has to pass before the error tone can be seen among the tones.
  tm->Advance(0.2);
  EXPECT_FALSE(tm->Tones().empty());
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_EQ(Chars(*tm, 24, 5, 11), "RUN.BAT");
  EXPECT_EQ(StatusField(*tm), std::string(25, '\xB0'));  // the help hint only once per run
}

TEST(Run, WithoutTheWaitTheDirectoryComesBackAtOnce) {
  FixtureFolder f;
  auto tm = StartWithShell(f, TestMachineOptions::Child::Pretend, 0);
  Select(*tm, "GO.BAT");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  // No second Return is pressed: with the wait off, the list and its selection are there as soon
  // as the run ends.
  EXPECT_EQ(Chars(*tm, 24, 5, 10), "GO.BAT");
}

TEST(Run, LoadFailuresShowTheirMessageAndWaitForReturn) {
  const struct {
    TestMachineOptions::Child outcome;
    const char* message;
  } cases[] = {
      {TestMachineOptions::Child::NotFound, " File Not Found Error Loading: C:\\WORK\\APP.EXE"},
      {TestMachineOptions::Child::NoMemory, " Insufficient Free Memory to Run Program "},
      {TestMachineOptions::Child::Failed, " Error Loading Program "},
  };
  for (const auto& c : cases) {
    FixtureFolder f;
    // The wait is off here, yet a failed load must still stop for Return, or its message would
    // vanish before it could be read.
    auto tm = StartWithShell(f, c.outcome, 0);
    Select(*tm, "APP.EXE");
    tm->Press(TestMachine::Key(HostKeyType::Enter));
    const std::string message = c.message;
    EXPECT_EQ(Chars(*tm, 1, 1, static_cast<int>(message.size())), message);
    // Reverse video. Column 2 holds the first letter, since each message starts with a blank.
    EXPECT_EQ(tm->Attr(1, 2), 0x70);
    EXPECT_EQ(Chars(*tm, 3, 1, 29), " Press Return to Resume pLIX ");
  }
}

TEST(Run, AMissingComspecFileCannotBeLoaded) {
  FixtureFolder f;
  // The only file in the root, so Return can be pressed without selecting it first.
  f.File("go.bat");
  TestMachineOptions options;
  options.environment = {"COMSPEC=C:\\COMMAND.COM"};
  options.drives.drives[2] = f.path();
  auto tm = StartPlix(options);
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  // The message names the program that could not be loaded, the interpreter, and not the batch
  // file that was chosen.
  EXPECT_EQ(Chars(*tm, 1, 1, 46), " File Not Found Error Loading: C:\\COMMAND.COM ");
}

TEST(Run, WithoutComspecABatchFileIsDropped) {
  FixtureFolder f;
  f.File("go.bat");
  TestMachineOptions options;
  // No environment is set, so there is no COMSPEC to hand the batch file to.
  options.drives.drives[2] = f.path();
  auto tm = StartPlix(options);
  const double before = tm->Seconds();
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_EQ(StatusField(*tm), "   COMSPEC Not Defined   ");
  EXPECT_GE(tm->Seconds() - before, 2.9);  // the three-second pause
  EXPECT_TRUE(tm->Children().empty());
}

TEST(Run, ReturnOnADirectoryEntersIt) {
  FixtureFolder f;
  auto tm = StartWithShell(f);
  tm->Press(TestMachine::Key(HostKeyType::Enter));  // the parent entry
  EXPECT_NE(tm->Row(6).find("C:\\ "), std::string::npos);
  // The root has no parent entry, so its first folder leads the list.
  EXPECT_EQ(EntryFields(*tm)[0], "BIN      <D>");
  EXPECT_EQ(SelectedPosition(*tm), 1);
}

TEST(DosCommandMode, RunsLinesAndComesBackUntilLeft) {
  FixtureFolder f;
  auto tm = StartWithShell(f, TestMachineOptions::Child::Pretend, 0);
  tm->Type("m");
  EXPECT_EQ(Chars(*tm, 24, 3, 4), "C>");
  tm->Type("  DIR /W\r");
  ASSERT_EQ(tm->Children().size(), 1u);
  EXPECT_EQ(tm->Children()[0].dosPath, "C:\\BIN\\SH");
  // The line is passed as typed: one blank after /C and then the two typed ones make three.
  EXPECT_EQ(Tail(tm->Children()[0]), "/C   DIR /W");
  EXPECT_EQ(tm->Children()[0].argv, (std::vector<std::string>{f.path() + "/bin/sh", "-c", "  DIR /W"}));
  // Back on the command line after the run; Up brings the last line back.
  EXPECT_EQ(Chars(*tm, 24, 3, 4), "C>");
  tm->Press(TestMachine::Key(HostKeyType::Up));
  EXPECT_EQ(Chars(*tm, 24, 5, 12), "  DIR /W");
  // The recalled line can be run without retyping, which makes the second child.
  tm->Type("\r");
  EXPECT_EQ(tm->Children().size(), 2u);
  tm->Type("\r");  // an empty line leaves
  EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
  tm->Type("m\x1b");  // and so does Escape
  EXPECT_EQ(Chars(*tm, 23, 54, 54), "\xCB");
  // Leaving by an empty line or by Escape starts nothing, so the count stays at two.
  EXPECT_EQ(tm->Children().size(), 2u);
}

// A word becomes the host path of the file it names only where the shell would not find that
// file by the word as typed.
TEST(DosCommandMode, WordsNamingFilesInDosFormReachTheShellAsHostPaths) {
  FixtureFolder f;
  f.Folder("work/sub");
  f.File("work/Long Name.txt");
  auto tm = StartWithShell(f, TestMachineOptions::Child::Pretend, 0);
  const std::string work = f.path() + "/work";
  const std::string alias = tm->computer().files.DosPath(work + "/Long Name.txt")->substr(8);  // after C:\WORK
  const struct {
    std::string typed, passed;
  } cases[] = {
      {"echo sub", "echo sub"},                                     // names the folder as typed
      {"cat notes.txt ./notes.txt", "cat notes.txt ./notes.txt"},   // likewise
      {"cat NOTES.TXT", "cat '" + work + "/notes.txt'"},            // another case
      {"echo SUB", "echo '" + work + "/sub'"},
      {"cat " + alias, "cat '" + work + "/Long Name.txt'"},         // an alias
      {"cat C:\\WORK\\NOTES.TXT", "cat '" + work + "/notes.txt'"},  // a drive letter and backslashes
      {"cat sub\\..\\notes.txt", "cat '" + work + "/notes.txt'"},
      {"cat missing.txt *.txt", "cat missing.txt *.txt"},           // no such file; a pattern
  };
  // One M serves for all the cases, because the command line comes back after each run.
  tm->Type("m");
  for (const auto& c : cases) {
    tm->Type(c.typed + "\r");
    ASSERT_FALSE(tm->Children().empty());
    // argv holds the shell, -c and the command line, so index 2 is the text the shell is to
    // interpret.
    EXPECT_EQ(tm->Children().back().argv[2], c.passed) << c.typed;
  }
  EXPECT_EQ(tm->Children().back().hostFolder, work);
}

// Long strings before COMSPEC (a long PATH, LS_COLORS, values beyond ASCII) hide nothing:
// the lookup is bounded by the environment block alone.
TEST(Environment, ComspecIsFoundBehindLongStrings) {
  const std::string longPath = "PATH=C:\\BIN;" + std::string(600, 'P');
  const std::string colours = "LS_COLORS=" + std::string(3000, 'c');
  const std::string accents = "NAME=J\xC3\xA9r\xC3\xB4me";
  services::Settings s;
  s.execWait = 0;
  std::copy_n("echo", 4, s.macroKeys[0].prefix.begin());
  s.macroKeys[0].fnExtMode = 2;
  FixtureFolder f;
  f.Folder("bin");
  f.File("bin/sh");
  f.File("go.bat");
  WriteConfig(f, s);
  TestMachineOptions options;
  options.environment = {longPath, colours, accents, kComspec};
  options.drives.drives[2] = f.path();
  options.shell = f.path() + "/bin/sh";
  auto tm = StartPlix(options);
  tm->Type("m");
  tm->Type("echo ONE\r");
  tm->Type("\x1b");
  tm->Press(TestMachine::F(1));
  tm->Press(TestMachine::Key(HostKeyType::Down));
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  ASSERT_EQ(tm->Children().size(), 3u);
  for (const auto& child : tm->Children()) {
    EXPECT_EQ(child.dosPath, "C:\\BIN\\SH");
    EXPECT_EQ(child.environment, options.environment);
  }
}

// A child gets every string, also those beyond MS-DOS's 32 KB that the block cannot hold.
TEST(Environment, TheChildGetsTheWholeEnvironment) {
  FixtureFolder f;
  f.Folder("bin");
  f.File("bin/sh");
  TestMachineOptions options;
  options.environment = {kComspec};
  // With their names and closing zeros the forty strings take 40,190 bytes, more than the 32,768
  // of a full block.
  for (int i = 0; i < 40; ++i) options.environment.push_back("V" + std::to_string(i) + "=" + std::string(1000, 'v'));
  options.drives.drives[2] = f.path();
  options.shell = f.path() + "/bin/sh";
  auto tm = StartPlix(options);
  tm->Type("m");
  tm->Type("env\r");
  ASSERT_EQ(tm->Children().size(), 1u);
  EXPECT_EQ(tm->Children()[0].environment, options.environment);
}

TEST(Environment, ComspecLeadsTheBlock) {
  FixtureFolder f;
  f.Folder("bin");
  f.File("bin/sh");
  platform::DriveSetup drives;
  drives.drives[2] = f.path();
  const std::string sh = f.path() + "/bin/sh";
  // With no COMSPEC given, one is made from the shell's host path as seen through drive C, and put
  // first.
  EXPECT_EQ(platform::WithComspec({"HOME=/h", "PATH=/bin"}, drives, sh),
            (std::vector<std::string>{"COMSPEC=C:\\BIN\\SH", "HOME=/h", "PATH=/bin"}));
  // A COMSPEC that is already set keeps its value and is only moved to the front; the other
  // strings keep their order.
  EXPECT_EQ(platform::WithComspec({"HOME=/h", "COMSPEC=C:\\MY.COM", "PATH=/bin"}, drives, sh),
            (std::vector<std::string>{"COMSPEC=C:\\MY.COM", "HOME=/h", "PATH=/bin"}));
}

// What the shell is given for a DOS command line: the program its first word names, found
// as MS-DOS's command interpreter finds it; a batch file run by the shell as a script.
TEST(CommandSearch, FirstWordsAsTypedWithExtensionsAlongPath) {
  FixtureFolder f;
  f.Folder("bin");
  f.File("bin/sh");
  f.Folder("work");
  for (const char* name : {"work/go.bat", "work/tool.com", "work/app.exe", "work/both.com", "work/both.bat",
                           "work/notes.txt", "bin/far.exe", "bin/farbat.bat", "bin/app.com"})
    f.File(name, 10);
  f.Folder("work/app");  // a folder is no program
  services::Settings s;
  s.execWait = 0;
  WriteConfig(f, s);
  const std::string sh = "'" + f.path() + "/bin/sh' ", work = f.path() + "/work/", bin = f.path() + "/bin/";
  const struct {
    const char* line;
    std::string shell;
  } cases[] = {
      {"GO.BAT one two", sh + "'" + work + "go.bat' one two"},         // as typed
      {"go one", sh + "'" + work + "go.bat' one"},                     // .BAT appended
      {"  tool a NOTES.TXT", "'" + work + "tool.com' a '" + work + "notes.txt'"},
      {"APP > out", "'" + work + "app.exe' > out"},                    // the current directory first
      {"both", "'" + work + "both.com'"},                              // .COM before .BAT
      {"far x", "'" + bin + "far.exe' x"},                             // along PATH
      {"FARBAT", sh + "'" + bin + "farbat.bat'"},
      {"\\BIN\\FAR", "'" + bin + "far.exe'"},                          // a folder of its own
      {"BIN\\FAR", "BIN\\FAR"},                                        // ... and only there
      {"C:FARBAT", "C:FARBAT"},                                        // only where it says
      {"NOTES", "NOTES"},                                              // not found: the shell's
      {"NOTES.TXT", "'" + work + "notes.txt'"},                        // a file, but no batch
      {"far.txt", "far.txt"},
      {"ls -l *.bat", "ls -l *.bat"},
  };
  for (const auto& c : cases) {
    TestMachineOptions options;
    options.environment = {kComspec, "PATH=C:\\NONE;C:\\BIN\\;/usr/bin:/bin"};
    options.drives.drives[2] = f.path();
    options.drives.currentDirectory = "WORK";
    options.shell = f.path() + "/bin/sh";
    auto tm = StartPlix(options);
    tm->Type("m");
    tm->Type(std::string(c.line) + "\r");
    ASSERT_EQ(tm->Children().size(), 1u) << c.line;
    EXPECT_EQ(tm->Children()[0].argv, (std::vector<std::string>{f.path() + "/bin/sh", "-c", c.shell})) << c.line;
  }
}

// Return on GO.BAT and SPACE on RUN.BAT: the shell runs the file as a script.
TEST(CommandSearch, BatchFilesOfTheListRunAsShellScripts) {
  FixtureFolder f;
  const std::string sh = f.path() + "/bin/sh";
  auto tm = StartWithShell(f);
  Select(*tm, "GO.BAT");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  tm->Press(TestMachine::Key(HostKeyType::Enter));  // resumes
  Select(*tm, "RUN.BAT");
  tm->Type(" ");
  tm->Type("X Y\r");
  ASSERT_EQ(tm->Children().size(), 2u);
  // Typed parameters are added after the quoted script path, so RUN.BAT ends in X Y and GO.BAT in
  // nothing.
  EXPECT_EQ(tm->Children()[0].argv, (std::vector<std::string>{sh, "-c", "'" + sh + "' '" + f.path() + "/work/go.bat'"}));
  EXPECT_EQ(tm->Children()[1].argv,
            (std::vector<std::string>{sh, "-c", "'" + sh + "' '" + f.path() + "/work/run.bat' X Y"}));
}

}  // namespace
