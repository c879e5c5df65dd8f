// C on fixture folders: targets, the same file under another path, dates and attributes,
// directories and tags, failures and the full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/host_files.h"
#include "support/plix_in_folder.h"
#include "support/read_only_mount.h"
#include "support/row24_watch.h"
#include "support/run_unprivileged.h"

namespace {

using platform::DosFiles;
using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;
namespace fs = std::filesystem;

// Drives count from zero: A: is 0, B: is 1, C: is 2. InjectError takes the same numbers.
constexpr int kDriveC = 2;

// C: holds WORK (the directory on the screen) and OUT; B: holds SUB, its current directory.
struct Disks {
  FixtureFolder c, b;
  // Declared after the folders, so it is destroyed before them and the machine never outlives the
  // host directories it uses.
  std::unique_ptr<TestMachine> tm;

  Disks() {
    c.Folder("work/sub");
    c.Folder("out");
    c.File("work/a.txt", 0, "alpha");
    c.File("work/b.txt", 0, "bravo");
    c.File("work/c.txt", 0, "charlie");
    b.Folder("sub");
  }
  // Starts the program; the host files must be in place by then.
  TestMachine& Start() {
    platform::TestMachineOptions options;
    options.drives.drives[0] = "";  // A: without a medium
    options.drives.drives[1] = b.path();
    options.drives.drives[kDriveC] = c.path();
    options.drives.currentDrive = kDriveC;
    options.drives.currentDirectory = "WORK";
    // The machine has to exist before B:'s current directory can be set, because that goes through
    // its own file layer and not through the options.
    tm = StartPlix(options);
    (void)tm->computer().files.ChangeDirectory("B:\\SUB");
    return *tm;
  }
  std::string C(const std::string& name) const { return c.path() + "/" + name; }
  std::string B(const std::string& name) const { return b.path() + "/" + name; }
};


// Opens the prompt with C, then types the target and Enter. It checks nothing itself: callers look
// at the screen and the host files afterwards, and some find a question or an error window still
// waiting for an answer.
void Copy(TestMachine& tm, const std::string& target) {
  tm.Type("c");
  tm.Type(target + "\r");
}

// One typed target and the host file it must produce. The drive only picks the folder that the
// lower-case host path is joined to.
struct TargetCase {
  const char* typed;
  const char* drive;  // "C" or "B": where the copy lands
  const char* lands;  // host path on that drive
};

class CopyTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(CopyTargets, LandWhereTheTargetSays) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  Copy(tm, GetParam().typed);
  const std::string lands = std::string(GetParam().drive) == "B" ? d.B(GetParam().lands) : d.C(GetParam().lands);
  EXPECT_EQ(Contents(lands), "alpha");
  // The source is read again as well, so a copy that moved or emptied it would fail here.
  EXPECT_EQ(Contents(d.C("work/a.txt")), "alpha");
  EXPECT_EQ(StatusField(tm), Status("  1 File(s) Copied"));
  EXPECT_EQ(Chars(tm, 23, 54, 54), "\xCB");  // the bottom panel is back
}

INSTANTIATE_TEST_SUITE_P(
    Copy, CopyTargets,
    ::testing::Values(TargetCase{"B:", "B", "sub/a.txt"},            // the drive's current directory
                      TargetCase{"B:\\", "B", "a.txt"},              // its root
                      TargetCase{"B:NAME.TXT", "B", "sub/name.txt"},  // a name there
                      TargetCase{"\\OUT", "C", "out/a.txt"},          // a directory without backslash
                      TargetCase{"C:\\OUT\\", "C", "out/a.txt"},      // and with one
                      TargetCase{"SUB", "C", "work/sub/a.txt"},       // relative to the directory shown
                      TargetCase{"SUB\\", "C", "work/sub/a.txt"},
                      TargetCase{"NEW.TXT", "C", "work/new.txt"},     // no such directory: a file name
                      TargetCase{"..\\OUT\\COPY.TXT", "C", "out/copy.txt"},
                      TargetCase{"sub ignored", "C", "work/sub/a.txt"}));  // upper-cased, up to the space

// A target typed with a long host name reaches that entry, a file or a folder; a name that
// matches none keeps MS-DOS's rules.
TEST(Copy, ALongHostNameTypedReachesThatEntry) {
  const struct {
    const char* typed;
    const char* lands;  // in OUT
    std::set<std::string> names;
  } cases[] = {{"\\OUT\\LONGLINES.TXT", "longlines.txt", {"longlines.txt", "LongFolder.d"}},
               {"..\\out\\longfolder.d", "LongFolder.d/a.txt", {"longlines.txt", "LongFolder.d"}},
               {"\\OUT\\NEWLONGNAME.TXT", "newlongn.txt", {"longlines.txt", "LongFolder.d", "newlongn.txt"}}};
  for (const auto& c : cases) {
    Disks d;
    d.c.File("out/longlines.txt", 0, "old");
    d.c.Folder("out/LongFolder.d");
    TestMachine& tm = d.Start();
    Select(tm, "A.TXT");
    Copy(tm, c.typed);
    EXPECT_EQ(StatusField(tm), Status("  1 File(s) Copied")) << c.typed;
    EXPECT_EQ(Contents(d.C("out/") + c.lands), "alpha") << c.typed;
    EXPECT_EQ(Names(d.C("out")), c.names) << c.typed;
  }
}

TEST(Copy, ThePromptRecallsTheLastTargetAndOverwritesWithoutAsking) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  tm.Type("c");
  EXPECT_EQ(Chars(tm, 24, 3, 18), "Copy A.TXT  To  ");
  // The prompt's 16 characters fill columns 3 to 18, so input starts at 19. The screen counts
  // columns from zero, hence the + 1.
  EXPECT_EQ(tm.Screen().cursorCol + 1, 19);
  tm.Type("\\OUT\r");
  ASSERT_EQ(Contents(d.C("out/a.txt")), "alpha");

  // New contents make the second copy distinguishable from the first; with "alpha" in both, an
  // overwrite that never happened would pass.
  d.c.File("work/a.txt", 0, "changed");
  tm.Type("c");
  tm.Press(TestMachine::Key(HostKeyType::Up));
  // The fifth column is checked too: the blank after \OUT shows that nothing else was recalled.
  EXPECT_EQ(Chars(tm, 24, 19, 23), "\\OUT ");
  tm.Type("\r");
  EXPECT_EQ(Contents(d.C("out/a.txt")), "changed");
  EXPECT_EQ(StatusField(tm), Status("  1 File(s) Copied"));

  // Escape leaves the prompt without copying: the panel returns, and the status field holds its
  // shading character again instead of a count.
  tm.Type("c\x1b");
  EXPECT_EQ(Chars(tm, 23, 54, 54), "\xCB");
  EXPECT_EQ(StatusField(tm), std::string(25, '\xB0'));
}

TEST(Copy, ThePreviousDirectoryIsRefused) {
  Disks d;
  TestMachine& tm = d.Start();
  // The parent entry heads the list in WORK and is selected at the start, so C meets it without
  // any Select.
  tm.Type("c");
  EXPECT_EQ(StatusField(tm), " Can't Copy Previous Dir ");
  tm.Advance(0.3);
  EXPECT_FALSE(tm.Tones().empty());
}

class SameFile : public ::testing::TestWithParam<const char*> {};

// By text, and through "..", symbolic links and a hard link: the source must never be
// truncated by creating the target.
TEST_P(SameFile, IsRefusedAndTheSourceIsUntouched) {
  Disks d;
  // An old date makes writes visible: even rewriting the same five bytes would move the
  // modification time to the present.
  d.c.Stamp("work/a.txt", 2001, 2, 3, 4, 5, 6);
  // Three ways for one file to have another path: a symbolic link to the file, a hard link, which
  // shares the inode and has no target path to resolve, and a link to the whole directory.
  // Comparing path text would miss all three. Relative link targets count from the link's own
  // folder.
  fs::create_symlink("a.txt", d.C("work/link.txt"));
  fs::create_hard_link(d.C("work/a.txt"), d.C("work/hard.txt"));
  fs::create_directory_symlink("work", d.C("alias"));
  const auto before = fs::last_write_time(d.C("work/a.txt"));
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  Copy(tm, GetParam());
  EXPECT_EQ(StatusField(tm), "  Target Same as Source  ");
  EXPECT_EQ(Chars(tm, 24, 5, 9), "A.TXT");  // the information line is back
  EXPECT_EQ(Contents(d.C("work/a.txt")), "alpha");
  EXPECT_EQ(fs::last_write_time(d.C("work/a.txt")), before);
  tm.Advance(0.5);
  EXPECT_FALSE(tm.Tones().empty());
}

// Directory targets are here as well as file names: C:\WORK and \ALIAS lead to the source only
// once A.TXT is added to them.
INSTANTIATE_TEST_SUITE_P(Copy, SameFile,
                         ::testing::Values("", "A.TXT", "C:\\WORK", "..\\WORK\\A.TXT", "LINK.TXT", "HARD.TXT",
                                           "\\ALIAS", "..\\ALIAS\\A.TXT"));

TEST(Copy, KeepsDateTimeAndReadOnly) {
  Disks d;
  // Seconds are even because a DOS file time stores them in steps of two; 30 and 58 can pass
  // through it without rounding.
  d.c.Stamp("work/a.txt", 2003, 3, 1, 10, 20, 30);
  d.c.Stamp("work/b.txt", 1999, 12, 31, 23, 59, 58);
  fs::permissions(d.C("work/a.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  Copy(tm, "\\OUT");
  Select(tm, "B.TXT");
  Copy(tm, "\\OUT");
  for (const char* name : {"a.txt", "b.txt"})
    EXPECT_EQ(fs::last_write_time(d.C(std::string("out/") + name)), fs::last_write_time(d.C(std::string("work/") + name)))
        << name;
  struct stat st {};
  ASSERT_EQ(stat(d.C("out/a.txt").c_str(), &st), 0);
  // The read-only copy may have no write bit for anyone, while for b.txt only the owner's bit is
  // checked, since the host's umask can clear the others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(stat(d.C("out/b.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);

  // The read-only copy cannot be replaced.
  Row24Watch watch(tm);
  Select(tm, "A.TXT");
  const double before = tm.Seconds();
  Copy(tm, "\\OUT");
  EXPECT_TRUE(watch.SawReversed(" Access Denied to Destination File "));
  // The message is held for about three seconds of the machine's time; 2.9 leaves a little room
  // for rounding.
  EXPECT_GE(tm.Seconds() - before, 2.9);
  EXPECT_EQ(StatusField(tm), Status("  0 File(s) Copied"));
}

TEST(Copy, CopyingIntoTheListedDirectoryReadsItAgainKeepingTheSelection) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "C.TXT");
  Copy(tm, "\\OUT");
  // Copying elsewhere leaves the list alone: PREVIOUS, A, B, C and SUB. The next copy lands in
  // WORK itself and has to add a sixth entry.
  EXPECT_EQ(EntryFields(tm).size(), 5u);
  Copy(tm, "NEW.TXT");
  EXPECT_EQ(EntryFields(tm), (std::vector<std::string>{"PREVIOUS <D>", "A        TXT", "B        TXT", "C        TXT",
                                                        "NEW      TXT", "SUB      <D>"}));
  EXPECT_EQ(Chars(tm, 24, 5, 9), "C.TXT");
  // Positions count from 1 with PREVIOUS first, so C.TXT is 4. NEW sorts after it and does not
  // move it.
  EXPECT_EQ(SelectedPosition(tm), 4);
  // 5 + 5 + 7 bytes for alpha, bravo and charlie, plus 7 for the new copy of charlie, make 24.
  EXPECT_NE(tm.Row(4).find("4 Files Using 24"), std::string::npos) << tm.Row(4);
}

TEST(Copy, ADirectoryGivesItsPlainFilesOnly) {
  Disks d;
  // More files than a search keeps open at once, each looked up as a target.
  d.c.Folder("work/data/inner");
  // The numbered contents let f11.dat be checked against its own text, so a mix-up between files
  // would show.
  for (int i = 0; i < 12; ++i) d.c.File("work/data/f" + std::to_string(i) + ".dat", 0, "file " + std::to_string(i));
  d.c.File("work/data/.secret", 0, "hidden");
  d.c.File("work/data/inner/deep.txt", 0, "deep");
  // A directory holding nothing but a subdirectory: the copy finds no plain file and must end with
  // a count of zero, not an error.
  d.c.Folder("work/empty/only");
  TestMachine& tm = d.Start();
  Select(tm, "DATA");
  tm.Type("c");
  EXPECT_EQ(Chars(tm, 24, 3, 17), "Copy DATA  To  ");
  tm.Type("\\OUT\r");
  // OUT starts empty, so exactly 12 names means that neither .secret nor anything from inner came
  // along.
  EXPECT_EQ(Names(d.C("out")).size(), 12u);
  EXPECT_EQ(Contents(d.C("out/f11.dat")), "file 11");
  EXPECT_EQ(StatusField(tm), Status("  12 File(s) Copied"));

  Select(tm, "EMPTY");
  Copy(tm, "B:");
  EXPECT_TRUE(Names(d.B("sub")).empty());
  EXPECT_EQ(StatusField(tm), Status("  0 File(s) Copied"));
}

TEST(Copy, TaggedFilesIgnoreTheSelection) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "B.TXT");
  tm.Type("t");
  Select(tm, "C.TXT");
  tm.Type("t");
  // The selection is moved to an untagged file on purpose: if it still counted, a.txt would turn
  // up in OUT.
  Select(tm, "A.TXT");
  tm.Type("c");
  EXPECT_EQ(Chars(tm, 24, 3, 29), "Copy 2 Tagged File(s)  To  ");
  tm.Type("\\OUT\\\r");
  EXPECT_EQ(Names(d.C("out")), (std::set<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(StatusField(tm), Status("  2 File(s) Copied"));

  // To one file name: each in turn, the last remains.
  Copy(tm, "\\OUT\\ONE.TXT");
  EXPECT_EQ(Contents(d.C("out/one.txt")), "charlie");
  // The summary counts copies made, not files left: b.txt and then c.txt are both written to
  // ONE.TXT. That it says 2 again also shows that the tags outlast the first copy.
  EXPECT_EQ(StatusField(tm), Status("  2 File(s) Copied"));
}

TEST(Copy, StopsAtTheFirstFailureKeepingWhatWasCopied) {
  Disks d;
  // The read-only file sits in the middle of the copying order. a.txt is copied before it, b.txt
  // is refused, and c.txt must not be tried.
  d.c.File("out/b.txt", 0, "old");
  fs::permissions(d.C("out/b.txt"), fs::perms::owner_read);
  TestMachine& tm = d.Start();
  tm.Press(TestMachine::Alt('T'));
  Copy(tm, "\\OUT");
  EXPECT_EQ(Contents(d.C("out/a.txt")), "alpha");
  EXPECT_EQ(Contents(d.C("out/b.txt")), "old");
  EXPECT_FALSE(fs::exists(d.C("out/c.txt")));
  EXPECT_EQ(StatusField(tm), Status("  1 File(s) Copied"));
}

struct StopCase {
  const char* typed;
  const char* status;
};

class CopyStops : public ::testing::TestWithParam<StopCase> {};

// Drives that cannot be used: the drive check's message stays, no summary.
TEST_P(CopyStops, WithTheDriveMessage) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  Copy(tm, GetParam().typed);
  // The whole status field is compared, so a summary written over the drive message would fail the
  // test.
  EXPECT_EQ(StatusField(tm), GetParam().status);
  EXPECT_EQ(Chars(tm, 23, 54, 54), "\xCB");
}

// A: is a drive with no medium, while Q: is not set up at all, hence the two texts. The forms with
// a file name must be stopped by the drive as well, before the name matters.
INSTANTIATE_TEST_SUITE_P(Copy, CopyStops,
                         ::testing::Values(StopCase{"A:", "     Drive Not Ready     "},
                                           StopCase{"A:\\", "     Drive Not Ready     "},
                                           StopCase{"A:\\X.TXT", "     Drive Not Ready     "},
                                           StopCase{"Q:", "      Invalid Drive      "},
                                           StopCase{"Q:\\X.TXT", "      Invalid Drive      "}));

TEST(Copy, WithoutMemoryNothingIsCopied) {
  Disks d;
  TestMachine& tm = d.Start();
  platform::Dos& dos = tm.computer().dos;
  // A request for 0xFFFF paragraphs is more than can be given; it fails and reports the largest
  // free block, which is then taken. Repeating this until the report is 0 uses up separate
  // fragments too, not just the biggest block.
  for (platform::Arena::Result r = dos.Allocate(0xFFFF); r.largest > 0; r = dos.Allocate(0xFFFF)) (void)dos.Allocate(r.largest);
  Select(tm, "A.TXT");
  Copy(tm, "\\OUT");
  EXPECT_EQ(StatusField(tm), " Memory Allocation Error ");
  EXPECT_FALSE(fs::exists(d.C("out/a.txt")));
}

TEST(Copy, ASmallBufferStillCopiesTheWholeFile) {
  Disks d;
  std::string bytes;
  // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once. A lost,
  // repeated or swapped piece within such a run changes the result.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
  d.c.File("work/a.txt", 0, bytes);
  TestMachine& tm = d.Start();
  platform::Dos& dos = tm.computer().dos;
  // Two paragraphs are left: the largest block less its own header and these.
  platform::Arena::Result r = dos.Allocate(0xFFFF);
  (void)dos.Allocate(static_cast<std::uint16_t>(r.largest - 3));
  // For example, from a largest block of 1000 paragraphs 997 are taken, one goes to the next
  // header and 2 stay free. This loop then takes any other free block above that size, so the copy
  // can't find a bigger one.
  for (r = dos.Allocate(0xFFFF); r.largest > 2; r = dos.Allocate(0xFFFF)) (void)dos.Allocate(r.largest);
  ASSERT_EQ(r.largest, 2);
  Select(tm, "A.TXT");
  Copy(tm, "\\OUT");
  // Two paragraphs are 32 bytes. With a buffer of that size, 5000 bytes take 156 full rounds and a
  // last one of 8, so both the loop and the short final read are exercised.
  EXPECT_EQ(Contents(d.C("out/a.txt")), bytes);
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, 2);  // and given back
}

// An injected host error and what the user sees of it. An errno of 0 injects nothing: the target
// path itself has to cause the failure, as \OUT\NO does by not existing.
struct IoCase {
  DosFiles::Operation op;
  int hostErrno;
  const char* target;
  const char* message;
};

class CopyIoFailures : public ::testing::TestWithParam<IoCase> {};

// The message during a three-second pause, no partial target, then the summary.
TEST_P(CopyIoFailures, ShowTheirMessageAndLeaveNoTarget) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  if (GetParam().hostErrno != 0) tm.computer().files.InjectError(kDriveC, GetParam().op, GetParam().hostErrno, 1);
  // The watch must be in place before the command, because the message has already given way to
  // the summary when Copy returns.
  Row24Watch watch(tm);
  const double before = tm.Seconds();
  Copy(tm, GetParam().target);
  EXPECT_TRUE(watch.SawReversed(GetParam().message));
  EXPECT_GE(tm.Seconds() - before, 2.9);
  EXPECT_TRUE(Names(d.C("out")).empty());
  EXPECT_EQ(Contents(d.C("work/a.txt")), "alpha");
  EXPECT_EQ(StatusField(tm), Status("  0 File(s) Copied"));
}

// On Create, EACCES alone is reported as denied access; EMFILE, too many open files, and a missing
// folder both give the opening message.
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyIoFailures,
    ::testing::Values(IoCase{DosFiles::Operation::Open, EACCES, "\\OUT", " Access Denied to Source File "},
                      IoCase{DosFiles::Operation::Create, EACCES, "\\OUT", " Access Denied to Destination File "},
                      IoCase{DosFiles::Operation::Create, EMFILE, "\\OUT", " Error Opening Destination File "},
                      IoCase{DosFiles::Operation::Create, 0, "\\OUT\\NO\\A.TXT", " Error Opening Destination File "},
                      IoCase{DosFiles::Operation::Read, EACCES, "\\OUT", " Access Denied to Source File "},
                      IoCase{DosFiles::Operation::Write, EACCES, "\\OUT", " Access Denied to Source File "}));

// Over an existing file, a copy that fails (a read, a write, a full disk given up, an error
// answered Ignore) leaves the old file as it was and nothing beside it; one that succeeds
// replaces it.
TEST(Copy, AFailureOverAnExistingFileKeepsIt) {
  const struct {
    DosFiles::Operation op;
    int hostErrno;
    const char* answers;  // in the critical-error window, or to the full disk's question
  } cases[] = {{DosFiles::Operation::Read, EACCES, ""},
               {DosFiles::Operation::Write, EACCES, ""},
               {DosFiles::Operation::Write, ENOSPC, "n\r"},
               {DosFiles::Operation::Write, EIO, "i"},
               {DosFiles::Operation::Read, EIO, "i"}};
  for (const auto& c : cases) {
    // Fresh disks and a fresh machine for each case, so no injected error, open window or leftover
    // file carries over to the next.
    Disks d;
    d.c.File("out/a.txt", 0, "the old a");
    TestMachine& tm = d.Start();
    Select(tm, "A.TXT");
    // The final 1 makes a single operation fail, which is why the second Copy below succeeds
    // without anything being reset.
    tm.computer().files.InjectError(kDriveC, c.op, c.hostErrno, 1);
    Copy(tm, "\\OUT");
    tm.Type(c.answers);
    EXPECT_EQ(Contents(d.C("out/a.txt")), "the old a") << c.hostErrno;
    // Listing the whole folder, and not just reading a.txt, also catches a working file left
    // beside the old one.
    EXPECT_EQ(Names(d.C("out")), (std::set<std::string>{"a.txt"}));
    Copy(tm, "\\OUT");
    EXPECT_EQ(Contents(d.C("out/a.txt")), "alpha");
    EXPECT_EQ(Names(d.C("out")), (std::set<std::string>{"a.txt"}));
  }
}

// Tagged files copied over existing ones, with a failure on the way: the copies before it are
// in place, the old files from it on are as they were, and nothing is left beside them.
struct OverCase {
  const char* name;
  bool readOnlyB;  // out/b.txt may not be written
  DosFiles::Operation op;
  int hostErrno;
  const char* answers;  // in the critical-error window, or to the full disk's question
  std::set<std::string> replaced;
  const char* summary;  // null where the critical-error window had the screen rebuilt
};

TEST(Copy, TaggedOverExistingFilesStopWhereTheyFail) {
  using Op = DosFiles::Operation;
  const OverCase cases[] = {
      {"b refused", true, Op::Open, 0, "", {"a.txt"}, "  1 File(s) Copied"},
      {"retried", false, Op::Write, EIO, "r", {"a.txt", "b.txt", "c.txt"}, nullptr},
      {"ignored", false, Op::Write, EIO, "i", {}, nullptr},
      {"disk full, no", false, Op::Write, ENOSPC, "n\r", {}, "  0 File(s) Copied"},
      {"disk full, yes", false, Op::Write, ENOSPC, "y\r", {"a.txt", "b.txt", "c.txt"}, "  3 File(s) Copied"},
  };
  for (const OverCase& c : cases) {
    Disks d;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) d.c.File(std::string("out/") + name, 0, "old");
    if (c.readOnlyB) fs::permissions(d.C("out/b.txt"), fs::perms::owner_read);
    TestMachine& tm = d.Start();
    tm.Press(TestMachine::Alt('T'));
    if (c.hostErrno) tm.computer().files.InjectError(kDriveC, c.op, c.hostErrno, 1);
    Copy(tm, "\\OUT");
    tm.Type(c.answers);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      EXPECT_EQ(Contents(d.C(std::string("out/") + name)), c.replaced.contains(name) ? Contents(d.C(std::string("work/") + name)) : "old")
          << c.name << " " << name;
    EXPECT_EQ(Names(d.C("out")), (std::set<std::string>{"a.txt", "b.txt", "c.txt"})) << c.name;
    if (c.summary) EXPECT_EQ(StatusField(tm), Status(c.summary)) << c.name;
  }
}

// A target reached through the DOS name of a long host name, or through one of several hard
// links, is that file: its name and links stay, with the source's bytes and date.
TEST(Copy, OverAnExistingFileKeepsItsHostNameAndLinks) {
  Disks d;
  d.c.File("out/Long Name.text", 0, "old long");
  d.c.File("out/linked.txt", 0, "old linked");
  fs::create_hard_link(d.C("out/linked.txt"), d.C("other.txt"));
  const std::time_t stamp = 1700000000;
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second sets the
  // modification time compared at the end.
  const timespec times[2] = {{0, UTIME_OMIT}, {stamp, 0}};
  utimensat(AT_FDCWD, d.C("work/a.txt").c_str(), times, 0);
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  // The long name doesn't fit the 8.3 form, so the file layer is asked which DOS name stands for
  // it instead of the test assuming one.
  const std::optional<std::string> alias = tm.computer().files.DosPath(d.C("out/Long Name.text"));
  ASSERT_TRUE(alias);
  Copy(tm, *alias);
  Copy(tm, "\\OUT\\LINKED.TXT");
  EXPECT_EQ(Names(d.C("out")), (std::set<std::string>{"Long Name.text", "linked.txt"}));
  EXPECT_EQ(Contents(d.C("out/Long Name.text")), "alpha");
  // other.txt was never named as a target. It reads "alpha" only if the copy went into the shared
  // inode; a new file renamed over linked.txt would leave the old text here and a link count of 1.
  EXPECT_EQ(Contents(d.C("other.txt")), "alpha");
  struct stat st {};
  stat(d.C("out/linked.txt").c_str(), &st);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mtim.tv_sec, stamp);
}

TEST(Copy, AnUnreadableSourceIsDenied) {
  RunUnprivileged([] {
    Disks d;
    fs::permissions(d.C("work/a.txt"), fs::perms::none);
    TestMachine& tm = d.Start();
    Select(tm, "A.TXT");
    Row24Watch watch(tm);
    Copy(tm, "\\OUT");
    EXPECT_TRUE(watch.SawReversed(" Access Denied to Source File "));
    EXPECT_FALSE(fs::exists(d.C("out/a.txt")));
    EXPECT_EQ(StatusField(tm), Status("  0 File(s) Copied"));
  });
}

// 63 characters, filling columns 3 to 65 of row 24. The blank between the brackets falls on column
// 64, where the cursor waits.
constexpr const char* kDiskFull = " Insufficient Disk Space - Change Disk and Continue? (Y/N): [ ]";

struct FullCase {
  const char* answers;
  std::set<std::string> copied;
  const char* summary;
};

class DiskFull : public ::testing::TestWithParam<FullCase> {};

// A write that finds no room on the first of two tagged files asks; Y copies it again from
// its start, N and Escape end the command.
TEST_P(DiskFull, AsksWhetherToGoOnWithAnotherDisk) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  tm.Type("t");
  Select(tm, "B.TXT");
  tm.Type("t");
  // Only the first write fails, the one for a.txt. After Y both files go through; after N or
  // Escape b.txt is not tried either, though it would have had room.
  tm.computer().files.InjectError(kDriveC, DosFiles::Operation::Write, ENOSPC, 1);
  Copy(tm, "\\OUT");
  EXPECT_EQ(Chars(tm, 24, 3, 65), kDiskFull);
  EXPECT_TRUE(Names(d.C("out")).empty());  // the partial target is gone
  tm.Type(GetParam().answers);
  EXPECT_EQ(Names(d.C("out")), GetParam().copied);
  // For an empty set the loop checks nothing; the comparison of names above covers those cases.
  for (const std::string& name : GetParam().copied) EXPECT_EQ(Contents(d.C("out/" + name)), Contents(d.C("work/" + name)));
  EXPECT_EQ(StatusField(tm), Status(GetParam().summary));
}

INSTANTIATE_TEST_SUITE_P(Copy, DiskFull,
                         ::testing::Values(FullCase{"y\r", {"a.txt", "b.txt"}, "  2 File(s) Copied"},
                                           FullCase{"n\r", {}, "  0 File(s) Copied"},
                                           FullCase{"\x1b", {}, "  0 File(s) Copied"}));

// A small file system inside a drive: the header shows its own free space while it is the
// current directory, and a copy that fills it up asks for another disk.
TEST(Copy, ASmallFileSystemInsideADriveFillsUpAsADisk) {
  FixtureFolder f;
  f.Folder("w/small");
  ReadOnlyMount small(f.path() + "/w/small", "1m");
  if (!small.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  f.File("w/big.dat", 0, std::string(1536 * 1024, 'x'));
  auto tm = StartIn(f, "W\\SMALL");
  EXPECT_EQ(Chars(*tm, 6, 56, 78), " Free Drive C:  1048576");
  tm->Press(TestMachine::Key(HostKeyType::Enter));  // PREVIOUS
  EXPECT_NE(Chars(*tm, 6, 56, 78), " Free Drive C:  1048576");
  Select(*tm, "SMALL");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_EQ(Chars(*tm, 6, 56, 78), " Free Drive C:  1048576");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  Select(*tm, "BIG.DAT");
  Copy(*tm, "SMALL");
  EXPECT_EQ(Chars(*tm, 24, 3, 65), kDiskFull);
  tm->Type("n\r");
  EXPECT_TRUE(Names(f.path() + "/w/small").empty());
  EXPECT_EQ(StatusField(*tm), Status("  0 File(s) Copied"));
}

// Tagged files over existing ones on a disk that fills up at the second: the first is in
// place, the second as it was, when the question comes; N ends the command there.
TEST(Copy, TaggedOverExistingFilesOnADiskThatFillsUp) {
  FixtureFolder f;
  f.Folder("w/small");
  ReadOnlyMount small(f.path() + "/w/small", "1m");
  if (!small.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  f.File("w/a.dat", 0, std::string(400 * 1024, 'a'));
  f.File("w/b.dat", 0, std::string(700 * 1024, 'b'));
  f.File("w/small/a.dat", 0, "old a");
  f.File("w/small/b.dat", 0, "old b");
  auto tm = StartIn(f, "W");
  tm->Press(TestMachine::Alt('T'));
  Copy(*tm, "SMALL");
  EXPECT_EQ(Chars(*tm, 24, 3, 65), kDiskFull);
  EXPECT_TRUE(Contents(f.path() + "/w/small/a.dat") == Contents(f.path() + "/w/a.dat"));
  EXPECT_EQ(Contents(f.path() + "/w/small/b.dat"), "old b");
  tm->Type("n\r");
  EXPECT_EQ(Contents(f.path() + "/w/small/b.dat"), "old b");
  EXPECT_EQ(Names(f.path() + "/w/small"), (std::set<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(StatusField(*tm), Status("  1 File(s) Copied"));
}

TEST(Copy, OtherAnswersToTheDiskQuestionAreRefused) {
  Disks d;
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  tm.computer().files.InjectError(kDriveC, DosFiles::Operation::Write, ENOSPC, 1);
  Copy(tm, "\\OUT");
  // Earlier tones stay in the record, so the refusal is judged by growth from this point.
  const std::size_t tones = tm.Tones().size();
  tm.Type("x\r");
  tm.Advance(0.5);
  EXPECT_GT(tm.Tones().size(), tones);
  EXPECT_EQ(Chars(tm, 24, 3, 65), kDiskFull);
  EXPECT_EQ(tm.Screen().cursorCol + 1, 64);
  // The refused answer must not have used up the question: Y still works and copies the file.
  tm.Type("y\r");
  EXPECT_EQ(Contents(d.C("out/a.txt")), "alpha");
}

TEST(Copy, AfterYesARelativeTargetUsesTheNewDisksDirectory) {
  Disks d;
  d.b.Folder("other");
  TestMachine& tm = d.Start();
  Select(tm, "A.TXT");
  tm.computer().files.InjectError(1, DosFiles::Operation::Write, ENOSPC, 1);
  // B: alone stands for the drive's current directory, SUB at this moment. The directory changes
  // while the question is open, so the copy lands in OTHER only if the target is worked out again
  // after Y.
  Copy(tm, "B:");
  ASSERT_EQ(Chars(tm, 24, 3, 65), kDiskFull);
  (void)tm.computer().files.ChangeDirectory("B:\\OTHER");  // the disk put in
  tm.Type("y\r");
  EXPECT_FALSE(fs::exists(d.B("sub/a.txt")));
  EXPECT_EQ(Contents(d.B("other/a.txt")), "alpha");
}

}  // namespace
