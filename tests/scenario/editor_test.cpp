// The editor as a user meets it: E and Alt-E from the directory screen, the frame and status
// row, the windows and buffers, leaving and coming back, loading and saving files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "support/editor_session.h"
#include "support/host_files.h"
#include "support/host_keys.h"
#include "support/plix_in_folder.h"
#include "support/run_unprivileged.h"
#include "support/scoped_env.h"
#include "support/screen_text.h"
#include "support/unprivileged.h"

namespace {

using platform::DosFiles;
using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;
namespace fs = std::filesystem;

constexpr int kDriveC = 2;

TEST(Editor, EOnAFileShowsItInOneWindowWithTheStatusRow) {
  Session s;
  s.File("hello.txt", "Hello world\r\nsecond line\r\n\tTabbed\r\nlast");
  s.Start();
  s.Keys("e");
  const TestMachine& tm = *s.tm;
  EXPECT_EQ(Chars(tm, 1, 1, 2), "\xC9\xCD") << ScreenText(tm);
  EXPECT_EQ(Chars(tm, 1, 80, 80), "\xBB");
  EXPECT_EQ(Chars(tm, 24, 1, 1) + Chars(tm, 24, 80, 80), "\xC8\xBC");
  EXPECT_EQ(Chars(tm, 12, 1, 1) + Chars(tm, 12, 80, 80), "\xBA\xBA");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "Hello world");
  EXPECT_EQ(Trimmed(Chars(tm, 4, 2, 79)), "        Tabbed");
  EXPECT_EQ(Trimmed(Chars(tm, 5, 2, 79)), "last");
  EXPECT_EQ(Message(tm), "Read OK");
  EXPECT_EQ(Chars(tm, 25, 36, 42), "10:00am");  // the clock at once, not a tick later
  EXPECT_EQ(Chars(tm, 25, 47, 63), "HELLO.TXT      B1");
  EXPECT_EQ(Chars(tm, 25, 65, 80), "  1      1/4    ");
  EXPECT_EQ(tm.computer().machine.memory().Read8(0x40, 0x50), 1);  // cursor column 2 (0-based 1)
  EXPECT_EQ(tm.computer().machine.memory().Read8(0x40, 0x51), 1);  // row 2
}

TEST(Editor, RefusesDirectoriesAndProgramsOnTheDirectoryScreen) {
  Session s;
  s.f.Folder("w/sub");
  s.File("run.exe", "MZ");
  s.Start(1);
  s.Keys("e");
  EXPECT_EQ(StatusField(*s.tm), " Can't Edit Binary Files ");
  s.Keys("{Down}e");
  EXPECT_EQ(StatusField(*s.tm), " Can't Edit a Directory  ");
}

TEST(Editor, WindowsOpenCloseAndJoinInTheFrame) {
  Session s;
  s.File("a.txt", "text");
  s.Start();
  s.Keys("e{F4}");
  TestMachine& tm = *s.tm;
  EXPECT_EQ(Message(tm), "Window 3 Must Be Open First");
  s.Keys("{F2}");
  EXPECT_EQ(Chars(tm, 1, 41, 41) + Chars(tm, 12, 41, 41) + Chars(tm, 24, 41, 41), "\xCB\xBA\xCA") << ScreenText(tm);
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 40)), "text");
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B2");
  s.Keys("{F3}{F4}");
  EXPECT_EQ(Chars(tm, 13, 1, 1) + Chars(tm, 13, 41, 41) + Chars(tm, 13, 80, 80), "\xCC\xCE\xB9") << ScreenText(tm);
  EXPECT_EQ(Chars(tm, 12, 41, 41) + Chars(tm, 14, 41, 41), "\xBA\xBA");
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B4");
  s.Keys("{F5}");  // closes window 4; window 3 becomes active
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B3");
  EXPECT_EQ(Chars(tm, 13, 41, 41) + Chars(tm, 24, 41, 41), "\xCA\xCD") << ScreenText(tm);
  s.Keys("{Alt-O}");
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B1");
  EXPECT_EQ(Chars(tm, 1, 41, 41), "\xCD") << ScreenText(tm);
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "text");
}

// A message on the status row, an empty one too, leaves the next write in a window cut at the
// window's side: F0 (the Z-100's ALTERNATE) with the cursor on a tab near the right side.
TEST(Editor, AMessageLeavesTheNextWriteInsideTheWindow) {
  Session s;
  s.File("a.txt", std::string(74, 'x') + "\ty");
  s.options.kind = platform::MachineKind::Z100;
  s.Start(1);
  s.Keys("e");
  for (int i = 0; i < 74; ++i) s.Keys("{Right}");
  s.tm->Press(platform::HostKey{HostKeyType::F, 0, 1, true});  // Shift-F1: F0
  EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 34)), "ALTERNATE:");
  s.Keys("{Esc}");
  EXPECT_EQ(Chars(*s.tm, 2, 76, 80), "    \xBA") << ScreenText(*s.tm);
}

TEST(Editor, AltBShowsAnotherBufferAndComparesTheWholeNumber) {
  Session s;
  s.File("a.txt", "text");
  s.Start();
  s.Keys("e{Alt-B}65537{Ret}");
  TestMachine& tm = *s.tm;
  EXPECT_EQ(Message(tm), "Invalid Buffer Number");
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B1");
  s.Keys("{Alt-B}3{Ret}");
  EXPECT_EQ(Chars(tm, 25, 47, 63), "               B3");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "");
  s.Keys("{Alt-B}3{Ret}");  // already shown: nothing moves
  s.Keys("{F2}");           // window 2 shows slot 2's buffer
  EXPECT_EQ(Chars(tm, 25, 62, 63), "B2");
  s.Keys("{F1}{Alt-B}1{Ret}");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 40)), "text");
}

TEST(Editor, LineMovesOfTheWindowLoop) {
  Session s;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i < 100 ? "\r\n" : "");
  s.File("many.txt", text);
  s.Start();
  TestMachine& tm = *s.tm;
  s.Keys("e{F3}{F1}{End}");  // window 1 is rows 2-12: 11 rows
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "line 90") << ScreenText(tm);
  EXPECT_EQ(Trimmed(Chars(tm, 12, 2, 79)), "line 100");
  EXPECT_EQ(Chars(tm, 25, 65, 80), "  9    100/100  ");
  s.Keys("{PgDn}");  // the end is in view: nothing
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "line 90");
  s.Keys("{PgUp}");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "line 79");
  EXPECT_EQ(Chars(tm, 25, 70, 80), "   89/100  ");
  s.Keys("{Home}{PgUp}");  // the first page: nothing
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "line 1");
  s.Keys("{Up}{Down}{Down}");
  EXPECT_EQ(Chars(tm, 25, 70, 80), "    3/100  ");
  s.Keys("{PgDn}");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "line 12");
  EXPECT_EQ(Chars(tm, 25, 70, 80), "   14/100  ");
  s.Keys("{Ret}");  // a split adds a line and moves down
  EXPECT_EQ(Chars(tm, 25, 70, 80), "   15/101  ");
}

TEST(Editor, LeavingKeepsTheTextsAndAltEComesBack) {
  Session s;
  s.File("a.txt", "alpha");
  s.File("b.txt", "beta");
  s.Start(1);
  TestMachine& tm = *s.tm;
  s.Keys("e{Ins}X{Esc}");
  EXPECT_EQ(Message(tm), "Changes Not Saved - Exit?");
  s.Keys("N{Ret}");
  EXPECT_EQ(Message(tm), "");
  s.Keys("{Esc}Y{Ret}");
  EXPECT_EQ(StatusField(tm), "  1 Unclosed Buffer(s)   ");
  s.Keys("{Down}e{Esc}");  // a second file in buffer 2; the question again, as buffer 1 is modified
  s.Keys("Y{Ret}");
  EXPECT_EQ(StatusField(tm), "  2 Unclosed Buffer(s)   ");
  // Entering with a file a buffer holds shows that text, not the file's.
  s.File("a.txt", "changed on disk");
  s.Keys("{Up}e");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "Xalpha") << ScreenText(tm);
  s.Keys("{Esc}Y{Ret}{Alt-E}");
  EXPECT_EQ(Trimmed(Chars(tm, 2, 2, 79)), "Xalpha");
  EXPECT_EQ(Chars(tm, 25, 47, 63), "A.TXT          B1");
  s.Keys("{Alt-X}Y{Ret}");  // discards every buffer: nothing is reported, nothing written
  EXPECT_EQ(StatusField(tm).find("Unclosed"), std::string::npos) << StatusField(tm);
  EXPECT_EQ(Contents(s.Path("a.txt")), "changed on disk");
  s.Keys("{Alt-E}");
  EXPECT_EQ(Chars(tm, 25, 47, 63), "               B1");
}

TEST(Editor, AFifthFileFindsNoBuffer) {
  Session s;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) s.File(name, name);
  s.Start(0);
  for (int i = 0; i < 4; ++i) s.Keys("{Down}e{Esc}");
  EXPECT_EQ(StatusField(*s.tm), "  4 Unclosed Buffer(s)   ");
  s.Keys("{Down}e");
  EXPECT_EQ(Message(*s.tm), "All Buffers In Use, Load Aborted");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 2, 79)), "d.txt");  // window 1 with its old buffer
}

// Loading and writing back with PLIX_STRICT=1, as MS-DOS texts: the bytes on disk after E and
// Alt-W, an end marker last.
struct TransferCase {
  const char* name;
  std::string file;
  const char* message;
  std::string written;
};

class Transfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(Transfer, LoadsAndWritesBack) {
  Session s;
  s.options.strict = true;
  s.File("t.txt", GetParam().file);
  s.Start();
  s.Keys("e");
  EXPECT_EQ(Message(*s.tm), GetParam().message) << ScreenText(*s.tm);
  s.Keys("{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK");
  EXPECT_EQ(Contents(s.Path("t.txt")), GetParam().written);
  EXPECT_EQ(Names(s.f.path() + "/w"), std::set<std::string>{"t.txt"});
}

std::string Bytes(std::size_t n, char c) { return std::string(n, c); }

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + "\r\rx\n\n";
}

INSTANTIATE_TEST_SUITE_P(Editor, Transfer,
                         ::testing::Values(TransferCase{"Empty", "", "Read OK", "\x1A"},
                                           TransferCase{"OneBlock", Bytes(61440, 'a'), "Read OK", Bytes(61440, 'a') + "\x1A"},
                                           TransferCase{"ThreeBlocks", Bytes(150000, 'b') + "\r\nend", "Read OK",
                                                        Bytes(150000, 'b') + "\r\nend\x1A"},
                                           TransferCase{"EndMarkerKept", "one\r\ntwo\r\n\x1A", "Read OK", "one\r\ntwo\r\n\x1A"},
                                           TransferCase{"LfOnly", "one\ntwo\n", "Invalid CR-LF Sequences", "one\ntwo\n\x1A"},
                                           TransferCase{"AnyBytes", AllBytes(), "Invalid CR-LF Sequences",
                                                        AllBytes() + "\x1A"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Editor, AMissingFileIsNewAndAltWCreatesIt) {
  Session s;
  s.File("a.txt", "x");
  s.Start();
  TestMachine& tm = *s.tm;
  s.Keys("e{Alt-E}");
  EXPECT_EQ(Trimmed(Chars(tm, 25, 2, 60)), "Filespec: C:\\W\\A.TXT");
  s.Keys("^X");  // the field from the cursor, after the last backslash
  s.Keys("NEW.TXT{Ret}");
  EXPECT_EQ(Message(tm), "File Not Found, New File Assumed");
  EXPECT_EQ(Chars(tm, 25, 47, 53), "NEW.TXT");
  s.Keys("{Ins}hi{Alt-W}");
  EXPECT_EQ(Contents(s.Path("new.txt")), "hi");
}

// A long host name typed at "Filespec: " reaches that file, which the status row then names
// by its DOS name: Alt-E reads it, Alt-F and Alt-W of a text without a name write over it.
TEST(Editor, ALongHostNameTypedReachesItsFile) {
  const struct {
    const char* keys;  // up to the name typed
    const char* after;
    const char* message;
    const char* written;
  } cases[] = {{"e{Alt-E}^X", "{Ins}new {Alt-W}", "Read OK", "new long"},
               {"e{Ins}new {Alt-F}^X", "{Alt-W}", "", "new short"},
               {"{Alt-E}{Ins}new{Alt-W}^X", "", "Written OK", "new"}};
  for (const auto& c : cases) {
    Session s;
    s.File("a.txt", "short");
    s.File("longlines.txt", "long");
    s.Start();
    const std::string dos = s.tm->computer().files.DosPath(s.Path("longlines.txt")).value_or("");
    const std::string alias = dos.substr(dos.rfind('\\') + 1);
    s.Keys(std::string(c.keys) + "longlines.txt{Ret}");
    EXPECT_EQ(Message(*s.tm), c.message) << c.keys;
    EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 47, 61)), alias) << c.keys;
    s.Keys(c.after);
    EXPECT_EQ(Contents(s.Path("longlines.txt")), c.written) << c.keys;
    EXPECT_EQ(Names(s.f.path() + "/w"), (std::set<std::string>{"a.txt", "longlines.txt"})) << c.keys;
  }
}

// A name that ends in a backslash or "." names a folder, whether it exists or not: no file is
// made for it.
TEST(Editor, AFolderNameIsNoFileToWrite) {
  for (const char* folder : {"", "GONE\\", "GONE\\."}) {
    Session s;
    s.File("a.txt", "x");
    s.Start();
    s.Keys("e{Ins}y{Alt-F}^X");
    s.Keys(std::string(folder) + "{Ret}{Alt-W}");
    EXPECT_EQ(Message(*s.tm), "File Creation Error") << folder;
    EXPECT_EQ(Names(s.f.path() + "/w"), std::set<std::string>{"a.txt"});
    EXPECT_EQ(Contents(s.Path("a.txt")), "x");
  }
}

// So does a read error answered Ignore, which reads as an early end of the file.
TEST(Editor, AnUnreadableFileOrAReadErrorLeavesTheBufferNameless) {
  const struct {
    DosFiles::Operation op;
    int hostErrno;
    const char* answer;  // in the critical-error window
  } cases[] = {{DosFiles::Operation::Open, EACCES, ""},
               {DosFiles::Operation::Read, EACCES, ""},
               {DosFiles::Operation::Read, EIO, "i"}};
  for (const auto& c : cases) {
    Session s;
    s.File("a.txt", "precious");
    s.Start();
    s.tm->computer().files.InjectError(kDriveC, c.op, c.hostErrno, 1);
    s.Keys("e");
    s.Keys(c.answer);
    EXPECT_EQ(Message(*s.tm), "File Access Denied") << c.hostErrno;
    EXPECT_EQ(Chars(*s.tm, 25, 47, 61), "               ");
    s.Keys("{Alt-W}");  // asks for a name instead of writing over the file
    EXPECT_EQ(Trimmed(Chars(*s.tm, 25, 2, 60)), "Filespec: C:\\W\\");
    s.Keys("{Esc}");
    EXPECT_EQ(Contents(s.Path("a.txt")), "precious");
  }
}

TEST(Editor, AFileOfTooManyLinesIsRefused) {
  Session s;
  std::string text;
  for (int i = 0; i < 65535; ++i) text += "x\r\n";
  s.File("big.txt", text);  // 65,536 lines
  s.Start();
  s.Keys("e");
  EXPECT_EQ(Message(*s.tm), "Insufficient Memory to Load File");
  EXPECT_EQ(Chars(*s.tm, 25, 47, 61), "               ");
  EXPECT_EQ(Chars(*s.tm, 25, 70, 80), "    1/1    ");
}

TEST(Editor, AltAStripsTheEighthBit) {
  Session s;
  s.File("a.txt", "\xC8\xC5\xCC\x9A\xCC\xCF\r\n");
  s.Start();
  s.Keys("e{Alt-A}");
  EXPECT_EQ(Message(*s.tm), "Perform ASCII Convert?");
  s.Keys("Y{Ret}");
  EXPECT_EQ(Trimmed(Chars(*s.tm, 2, 2, 79)), "HELLO");
  s.Keys("{Alt-W}");
  EXPECT_EQ(Contents(s.Path("a.txt")), "HELLO\r\n");
}

TEST(Editor, BinaryTextIsMovedThroughAndWrittenBackUnchanged) {
  Session s;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char>((i * 7919) % 251);
  s.File("bin.dat", text);
  s.Start();
  s.Keys("e{PgDn}{PgDn}{End}{Up}{Up}{Right}{Right}{CtrlRight}{Down}{Down}{Down}{PgUp}{Home}{Down}{CtrlRight}{F12}");
  s.Keys("{Alt-W}");
  EXPECT_EQ(Message(*s.tm), "Written OK");
  EXPECT_EQ(Contents(s.Path("bin.dat")), text);
}

// A failed save leaves the old file as it was, no temporary file, and the text modified; so
// does a write error that the critical-error window was told to ignore.
TEST(Editor, AFailedSaveKeepsTheFile) {
  struct Case {
    DosFiles::Operation op;
    int hostErrno;
    const char* answers;  // in the critical-error window
    const char* message;
  };
  for (const Case c : {Case{DosFiles::Operation::Write, ENOSPC, "", "Insufficient Disk Space"},
                       Case{DosFiles::Operation::Create, EACCES, "", "File Creation Error"},
                       Case{DosFiles::Operation::Write, EACCES, "", "File Access Denied"},
                       Case{DosFiles::Operation::Write, EIO, "i", "File Access Denied"},
                       Case{DosFiles::Operation::Write, EROFS, "ri", "File Access Denied"},
                       Case{DosFiles::Operation::Create, EROFS, "i", "File Creation Error"}}) {
    Session s;
    s.File("a.txt", "the old text");
    s.Start();
    s.Keys("e{Ins}new ");
    s.tm->computer().files.InjectError(kDriveC, c.op, c.hostErrno, 2);
    s.Keys("{Alt-W}");
    s.Keys(c.answers);
    EXPECT_EQ(Message(*s.tm), c.message) << c.hostErrno << " " << c.answers;
    EXPECT_EQ(Contents(s.Path("a.txt")), "the old text");
    EXPECT_EQ(Names(s.f.path() + "/w"), std::set<std::string>{"a.txt"});
    s.Keys("{Esc}");
    EXPECT_EQ(Message(*s.tm), "Changes Not Saved - Exit?");
  }
}

// A file the user may write in a folder they may not (one that takes no new file) is written
// in place: its name, inode, owner and permissions stay, nothing is left beside it, and the copy
// of its old text kept in the state folder meanwhile is gone once the new one is whole.
TEST(Editor, AFolderThatTakesNoNewFileStillLetsItsFileBeSaved) {
  Session s;
  s.f.Folder("state");
  s.File("a.txt", "the old text");
  chmod(s.f.path().c_str(), 0755);
  chmod(s.Path("a.txt").c_str(), 0640);
  if (geteuid() == 0) {  // the child is nobody: the file is theirs, the folder root's
    ASSERT_EQ(
        chown(s.Path("a.txt").c_str(), testing_support::Unprivileged::kNobody, testing_support::Unprivileged::kNobody),
        0);
    ASSERT_EQ(chown((s.f.path() + "/state").c_str(), testing_support::Unprivileged::kNobody,
                    testing_support::Unprivileged::kNobody),
              0);
  } else {
    chmod((s.f.path() + "/w").c_str(), 0555);
  }
  ScopedEnv state("XDG_STATE_HOME", (s.f.path() + "/state").c_str());
  struct stat before {};
  stat(s.Path("a.txt").c_str(), &before);
  RunUnprivileged([&] {
    s.Start();
    s.Keys("e{Ins}new {Alt-W}");
    EXPECT_EQ(Message(*s.tm), "Written OK");
    s.tm.reset();
  });
  chmod((s.f.path() + "/w").c_str(), 0755);
  struct stat after {};
  stat(s.Path("a.txt").c_str(), &after);
  EXPECT_EQ(Contents(s.Path("a.txt")), "new the old text");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Names(s.f.path() + "/w"), std::set<std::string>{"a.txt"});
  EXPECT_EQ(Names(s.f.path() + "/state/plix"), std::set<std::string>{});
}

// A host name at or near the host's limit of 255 bytes is saved: the file written beside it
// has a name of bounded length.
TEST(Editor, ANameNearTheHostsLimitIsSaved) {
  for (const std::size_t length : {245u, 255u}) {
    Session s;
    const std::string name = std::string(length - 4, 'n') + ".txt";
    s.File(name, "old");
    s.Start();
    s.Keys("e{Ins}new {Alt-W}");
    EXPECT_EQ(Message(*s.tm), "Written OK") << length;
    EXPECT_EQ(Contents(s.Path(name)), "new old");
    EXPECT_EQ(Names(s.f.path() + "/w"), std::set<std::string>{name});
  }
}

// A file changed on disk since its text was read (or last written) is not written over
// unasked: N keeps the file and the text, still modified; Y writes it, and the next save asks
// nothing.
TEST(Editor, AFileChangedOnDiskIsNotOverwrittenUnasked) {
  const struct {
    const char* name;
    const char* file;  // at E; nullptr: none
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"appended", "the old text", [](const std::string& p) { std::ofstream(p, std::ios::app) << " and more"; }},
      {"touched", "the old text",
       [](const std::string& p) {
         const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
         utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"deleted", "the old text", [](const std::string& p) { fs::remove(p); }},
      {"replaced by a copy of itself", "the old text",
       [](const std::string& p) {
         fs::copy_file(p, p + ".new");
         fs::last_write_time(p + ".new", fs::last_write_time(p));
         fs::rename(p + ".new", p);
       }},
      {"made meanwhile", nullptr, [](const std::string& p) { std::ofstream(p) << "another's text"; }},
  };
  for (const auto& c : cases) {
    Session s;
    s.File("b.txt", "b");
    if (c.file) s.File("a.txt", c.file);
    s.f.Stamp(c.file ? "w/a.txt" : "w/b.txt", 2020, 1, 1);
    s.Start();
    s.Keys(c.file ? "e" : "e{Alt-E}^XA.TXT{Ret}");
    s.Keys("{Ins}new ");
    c.change(s.Path("a.txt"));
    const bool there = fs::exists(s.Path("a.txt"));
    const std::string disk = there ? Contents(s.Path("a.txt")) : "";
    const std::size_t tones = s.tm->Tones().size();
    s.Keys("{Alt-W}");
    EXPECT_EQ(Message(*s.tm), "File Changed on Disk - Overwrite?") << c.name;
    s.tm->Advance(0.5);
    EXPECT_EQ(s.tm->Tones().size(), tones + 1) << c.name;
    s.Keys("N{Ret}");
    EXPECT_EQ(Message(*s.tm), "") << c.name;
    EXPECT_EQ(fs::exists(s.Path("a.txt")), there) << c.name;
    if (there) {
      EXPECT_EQ(Contents(s.Path("a.txt")), disk) << c.name;
    }
    s.Keys("{Alt-W}Y");
    s.tm->Advance(2);  // the answer sits on the clock's first column, which stops meanwhile
    EXPECT_EQ(Chars(*s.tm, 25, 36, 36), "Y") << c.name;
    s.Keys("{Ret}");
    EXPECT_EQ(Message(*s.tm), "Written OK") << c.name;
    EXPECT_EQ(Chars(*s.tm, 25, 36, 42), "10:00am") << c.name;
    EXPECT_EQ(Contents(s.Path("a.txt")), std::string("new ") + (c.file ? c.file : "")) << c.name;
    s.Keys("{Alt-W}");
    EXPECT_EQ(Message(*s.tm), "Written OK") << c.name;
    s.Keys("{Esc}");  // nothing left unsaved to ask about
    EXPECT_EQ(Chars(*s.tm, 2, 7, 23), "CURRENT DIRECTORY") << c.name;
  }
}

// The question is about the file the text came from: a save under another name (Alt-F) asks
// nothing, nor does a save with PLIX_STRICT=1, which writes as MS-DOS does.
TEST(Editor, OnlyTheFileTheTextCameFromIsAskedAbout) {
  for (const bool strict : {false, true}) {
    Session s;
    s.File("a.txt", "a");
    s.File("b.txt", "b");
    s.options.strict = strict;
    s.Start();
    s.Keys("e{Ins}new ");
    std::ofstream(s.Path("b.txt"), std::ios::app) << " changed";
    if (!strict) {
      s.Keys("{Alt-F}^XB.TXT{Ret}{Alt-W}");
      EXPECT_EQ(Message(*s.tm), "Written OK");
      EXPECT_EQ(Contents(s.Path("b.txt")), "new a");
    }
    // Now B.TXT is the file the text was last written to.
    std::ofstream(s.Path(strict ? "a.txt" : "b.txt"), std::ios::app) << " changed";
    s.Keys("{Alt-W}");
    EXPECT_EQ(Message(*s.tm), strict ? "Written OK" : "File Changed on Disk - Overwrite?");
    EXPECT_EQ(Contents(s.Path("a.txt")), strict ? "new a\x1A" : "a");
  }
}

TEST(Editor, ASaveKeepsLinksAndPermissions) {
  Session s;
  s.f.Folder("real");
  s.f.File("real/target.txt", 0, "linked");
  fs::create_symlink("../real/target.txt", s.Path("link.txt"));
  s.File("mode.txt", "mode");
  chmod(s.Path("mode.txt").c_str(), 0604);
  fs::create_hard_link(s.Path("mode.txt"), s.f.path() + "/real/other.txt");
  s.Start(1);  // LINK.TXT
  s.Keys("e{Ins}1{Alt-W}{Esc}{Down}e2{Alt-W}");  // insert mode stays on
  EXPECT_TRUE(fs::is_symlink(s.Path("link.txt")));
  EXPECT_EQ(Contents(s.f.path() + "/real/target.txt"), "1linked");
  EXPECT_EQ(Contents(s.f.path() + "/real/other.txt"), "2mode");
  struct stat st {};
  stat(s.Path("mode.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(Names(s.f.path() + "/w"), (std::set<std::string>{"link.txt", "mode.txt"}));
}

}  // namespace
