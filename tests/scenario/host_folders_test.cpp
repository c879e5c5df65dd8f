// The file manager on host folders that MS-DOS never had: long names under aliases, folders
// that are links or cannot be entered or have gone, pipes and broken links, read-only file
// systems, and the order of a folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "dos/dos_names.h"
#include "support/host_files.h"
#include "support/plix_in_folder.h"
#include "support/read_only_mount.h"
#include "support/row24_watch.h"
#include "support/unprivileged.h"

namespace {

using platform::HostKeyType;
using platform::TestMachine;
using namespace testing_support;
namespace fs = std::filesystem;

// The DOS name that the program shows for a host file.
std::string ShownName(TestMachine& tm, const std::string& hostPath) {
  // Keeps what follows the last backslash, so C:\W\DLINK gives DLINK. A host file that has no DOS
  // path gives an empty string.
  const std::optional<std::string> dos = tm.computer().files.DosPath(hostPath);
  return dos ? dos->substr(dos->rfind('\\') + 1) : "";
}

// Used before a Select when the last entry selected may stand below the one wanted next.
void Top(TestMachine& tm) { tm.Press(TestMachine::Key(HostKeyType::Home)); }

// Two host names that ask for the same alias, found by trying names.
std::pair<std::string, std::string> CompetingNames() {
  // Maps each alias to the first host name that asked for it.
  std::map<std::string, std::string> byAlias;
  // The loop has no bound of its own: it ends when an alias comes up a second time.
  for (int i = 0;; ++i) {
    const std::string host = "longname " + std::to_string(i) + ".txt";
    const auto [it, fresh] = byAlias.emplace(platform::HashedAlias(host, 0), host);
    // emplace leaves an existing entry alone, so it->second is the earlier name and host the later
    // one. The two differ, as their numbers do.
    if (!fresh) return {it->second, host};
  }
}

TEST(LongNames, TaggedDeleteTakesTheTaggedFilesOnly) {
  FixtureFolder f;
  f.Folder("w");
  // Each file holds its own three letters, so the checks below can tell which files survived and
  // that they are unchanged.
  for (const char* n : {"aaa", "bbb", "ccc", "ddd"}) f.File(std::string("w/longname ") + n + ".txt", 0, n);
  auto tm = StartIn(f, "W");
  for (const char* n : {"bbb", "ddd"}) {
    Select(*tm, ShownName(*tm, f.path() + "/w/longname " + n + ".txt"));
    // T acts on the selected entry, so each file is selected by its alias before it is tagged.
    tm->Type("t");
  }
  tm->Type("dy\r");
  EXPECT_EQ(StatusField(*tm), Status("  2 File(s) Deleted"));
  EXPECT_FALSE(fs::exists(f.path() + "/w/longname bbb.txt"));
  EXPECT_FALSE(fs::exists(f.path() + "/w/longname ddd.txt"));
  EXPECT_EQ(Contents(f.path() + "/w/longname aaa.txt"), "aaa");
  EXPECT_EQ(Contents(f.path() + "/w/longname ccc.txt"), "ccc");
}

TEST(LongNames, AFolderOfLongNamesIsDeletedWhole) {
  FixtureFolder f;
  f.Folder("w/longs");
  for (int i = 1; i <= 5; ++i) f.File("w/longs/longname " + std::to_string(i) + ".txt", 1);
  auto tm = StartIn(f, "W");
  Select(*tm, "LONGS");
  tm->Type("dy\r");
  // The count is of files alone: five for the five long names, with nothing added for the folder
  // itself.
  EXPECT_EQ(StatusField(*tm), Status("  5 File(s) Deleted"));
  EXPECT_FALSE(fs::exists(f.path() + "/w/longs"));
}

TEST(LongNames, ANameAddedOnTheHostDoesNotTakeTheSelectedOnesAlias) {
  FixtureFolder f;
  f.Folder("w");
  f.File("w/verylongname b.txt", 0, "b");
  auto tm = StartIn(f, "W");
  Select(*tm, ShownName(*tm, f.path() + "/w/verylongname b.txt"));
  // If aliases were handed out afresh in sorted order, the new file could take over the alias on
  // the screen, and the delete would then hit the wrong file.
  f.File("w/verylongname a.txt", 0, "a");  // between two commands, sorting before it
  tm->Type("dy\r");
  EXPECT_FALSE(fs::exists(f.path() + "/w/verylongname b.txt"));
  EXPECT_EQ(Contents(f.path() + "/w/verylongname a.txt"), "a");
}

TEST(LongNames, ACopyNeverOverwritesANameCompetingForItsAlias) {
  const auto [mine, theirs] = CompetingNames();
  FixtureFolder f;
  f.Folder("w");
  f.Folder("out");
  f.File("w/" + mine, 0, "mine");
  f.File("out/" + theirs, 0, "theirs");
  auto tm = StartIn(f, "W");
  const std::string shown = ShownName(*tm, f.path() + "/w/" + mine);
  // Without this the test would prove nothing: the two names must really compete for one alias,
  // which here has gone to the source file.
  ASSERT_EQ(shown, platform::HashedAlias(theirs, 0));  // the same alias, had OUT been read first
  Select(*tm, shown);
  // The leading backslash makes the target the OUT beside W, not a folder inside it.
  tm->Type("c\\OUT\r");
  EXPECT_EQ(StatusField(*tm), Status("  1 File(s) Copied"));
  // The copy arrives under its full host name, so both files can stand in OUT although their
  // aliases collide.
  EXPECT_EQ(Contents(f.path() + "/out/" + mine), "mine");
  EXPECT_EQ(Contents(f.path() + "/out/" + theirs), "theirs");
}

TEST(LongNames, CopyAndRenameKeepTheLongName) {
  FixtureFolder f;
  f.Folder("w/out");
  f.Folder("w/sub");
  f.File("w/Long File Name.txt", 0, "long");
  f.File("w/sub/draft.txt", 0, "draft");
  auto tm = StartIn(f, "W");
  const std::string shown = ShownName(*tm, f.path() + "/w/Long File Name.txt");
  Select(*tm, shown);
  // Without a backslash the target is taken from the current directory: w/out.
  tm->Type("cOUT\r");
  EXPECT_EQ(Contents(f.path() + "/w/out/Long File Name.txt"), "long");

  // Renamed to that alias in another folder, a file takes the name the alias stands for.
  Top(*tm);
  Select(*tm, "SUB");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  Select(*tm, "DRAFT.TXT");
  // The rename field does not start empty, so it is cleared before the new name is typed;
  // otherwise the alias would be mixed with the old name.
  tm->Type("r");
  tm->Press({HostKeyType::Char, 0x18, 0, false, true});  // Ctrl-X clears the field
  tm->Type(shown + "\r");
  EXPECT_EQ(Contents(f.path() + "/w/sub/Long File Name.txt"), "draft");
  EXPECT_FALSE(fs::exists(f.path() + "/w/sub/draft.txt"));
}

// A link to a folder with files behind it asks as that folder would; N keeps it, Y removes
// the link and nothing behind it. A link to a folder without plain files asks nothing.
TEST(Links, DeletingAFolderLinkAsksAsItsFolderWouldAndRemovesTheLinkAlone) {
  const struct {
    bool files;
    const char* keys;
    bool removed;
  } cases[] = {{true, "dn\r", false}, {true, "dy\r", true}, {false, "d", true}};
  for (const auto& c : cases) {
    FixtureFolder f;
    f.Folder("elsewhere/inner");
    if (c.files) f.File("elsewhere/one.txt", 0, "one");
    f.Folder("w");
    fs::create_directory_symlink(f.path() + "/elsewhere", f.path() + "/w/dlink");
    auto tm = StartIn(f, "W");
    Select(*tm, "DLINK");
    tm->Type("d");
    EXPECT_EQ(Chars(*tm, 24, 3, 54) == "Directory Contains Data - Confirm Deleting  (Y/N): [", c.files) << c.keys;
    tm->Type(c.keys + 1);
    EXPECT_EQ(fs::exists(fs::symlink_status(f.path() + "/w/dlink")), !c.removed) << c.keys;
    if (c.files) {
      EXPECT_EQ(Contents(f.path() + "/elsewhere/one.txt"), "one") << c.keys;
    }
    EXPECT_TRUE(fs::is_directory(f.path() + "/elsewhere/inner"));
    if (c.removed) {
      EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"PREVIOUS <D>"}) << c.keys;
    }
    EXPECT_NE(StatusField(*tm), "   Directory Not Empty   ");
    EXPECT_EQ(StatusField(*tm).find("Deleted"), std::string::npos) << "nothing was deleted behind the link";
  }
}

TEST(Folders, OneThatMayNotBeEnteredIsRefusedAndOneThatCannotBeReadCanBeLeft) {
  FixtureFolder f;
  f.Folder("w/locked");
  f.Folder("w/blind");
  f.File("w/blind/secret.txt");
  // The path above the two folders must stay open, so that a refusal can come only from the folder
  // under test.
  fs::permissions(f.path(), fs::perms(0755));
  fs::permissions(f.path() + "/w/locked", fs::perms(0644));  // no search permission
  fs::permissions(f.path() + "/w/blind", fs::perms(0311));   // search, but no reading
  Unprivileged user;
  // Root passes permission checks, so the test says something only where the mode bits take
  // effect.
  if (!user.Applies()) GTEST_SKIP() << "permissions do not apply";
  auto tm = StartIn(f, "W");
  // Kept for comparison: a refused entry and a return from BLIND must both show this same list.
  const std::vector<std::string> listed = EntryFields(*tm);
  Select(*tm, "LOCKED");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  tm->Advance(0.5);
  EXPECT_FALSE(tm->Tones().empty());  // the error tone
  EXPECT_EQ(EntryFields(*tm), listed);
  // The blank after W matters: it rules out C:\W\LOCKED, which would also begin with C:\W.
  EXPECT_NE(tm->Row(6).find("C:\\W "), std::string::npos);

  Top(*tm);
  Select(*tm, "BLIND");
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  // The folder can be entered but its names cannot be read, so only the way back is listed, and
  // SECRET.TXT is not shown.
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"PREVIOUS <D>"});
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_EQ(EntryFields(*tm), listed);
}

TEST(Folders, TheCurrentFolderRemovedOnTheHostStillHasPrevious) {
  FixtureFolder f;
  f.Folder("w/sub");
  f.File("w/sub/x.txt");
  auto tm = StartIn(f, "W\\SUB");
  // The program is already in this folder, so it goes on with a current directory that has no host
  // folder behind it.
  fs::remove_all(f.path() + "/w/sub");
  tm->Type("lc\r");  // log onto C: again: its directory is read anew
  EXPECT_EQ(EntryFields(*tm), std::vector<std::string>{"PREVIOUS <D>"});
  tm->Press(TestMachine::Key(HostKeyType::Enter));
  EXPECT_NE(tm->Row(6).find("C:\\W "), std::string::npos);
}

TEST(SpecialFiles, ListedAsFilesRefusedAtOnceAndDeletable) {
  FixtureFolder f;
  f.Folder("w");
  f.Folder("out");
  ASSERT_EQ(mkfifo((f.path() + "/w/pipe").c_str(), 0666), 0);
  // The target does not exist, so whatever follows the link finds nothing, yet the link itself
  // must be listed.
  fs::create_symlink(f.path() + "/nowhere", f.path() + "/w/broken");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/w/sock", f.path().c_str());
  // bind creates the socket's entry in the folder, and closing the descriptor does not remove it,
  // so it is there to be listed.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  close(sock);
  auto tm = StartIn(f, "W");
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"PREVIOUS <D>", "BROKEN", "PIPE", "SOCK"}));

  // Opening a pipe for reading normally waits for a writer, and there is none here. The refusal
  // must therefore come without such a wait, or the test would hang.
  for (const char* name : {"PIPE", "SOCK"}) {
    Top(*tm);
    Select(*tm, name);
    // The watch is set before the keys are typed, because the message has already been replaced by
    // the count when Type returns.
    Row24Watch copy(*tm);
    tm->Type("c\\OUT\r");
    EXPECT_TRUE(copy.SawReversed(" Access Denied to Source File ")) << name;
    EXPECT_EQ(StatusField(*tm), Status("  0 File(s) Copied")) << name;
    Row24Watch print(*tm);
    tm->Type("p\r");
    EXPECT_TRUE(print.SawReversedAtStart(" Access Denied to Source File ")) << name;
  }
  EXPECT_TRUE(fs::is_empty(f.path() + "/out"));
  EXPECT_TRUE(tm->PrinterBytes().empty());

  Top(*tm);
  Select(*tm, "BROKEN");
  tm->Type("dy\r");
  // is_symlink looks at the link and not through it, so it shows that the link itself has gone.
  EXPECT_FALSE(fs::is_symlink(f.path() + "/w/broken"));
  Select(*tm, "PIPE");
  tm->Type("r");
  tm->Press({HostKeyType::Char, 0x18, 0, false, true});
  tm->Type("tube\r");
  // Renaming needs no reading of the contents, so a pipe that can be neither copied nor printed
  // still takes a new name, and stays a pipe.
  EXPECT_TRUE(fs::is_fifo(f.path() + "/w/tube"));
}

TEST(ReadOnlyDrive, DeletingAFileRaisesTheWriteProtectWindow) {
  FixtureFolder f;
  f.Folder("ro");
  ReadOnlyMount ro(f.path() + "/ro");
  if (!ro.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  // Written after mounting, since a mount hides what the folder held before, and ahead of Seal,
  // while writing is still possible.
  std::ofstream(f.path() + "/ro/file.txt") << "kept";
  ASSERT_TRUE(ro.Seal());
  auto tm = StartIn(f, "RO");
  Select(*tm, "FILE.TXT");
  tm->Type("dy\r");
  EXPECT_EQ(Chars(*tm, 11, 32, 46), " WRITE-PROTECT ");
  EXPECT_EQ(Chars(*tm, 12, 32, 46), "Writing drive C");
  tm->Type("i");
  EXPECT_EQ(Contents(f.path() + "/ro/file.txt"), "kept");
  EXPECT_NE(tm->Row(2).find("CURRENT DIRECTORY"), std::string::npos);
}

TEST(FolderOrder, UnsortedListsNamesIgnoringCase) {
  FixtureFolder f;
  f.Folder("w");
  // Made out of order and in mixed case. Sorted by bytes, Beta and GAMMA would come before alpha
  // and delta, as capitals have the lower codes.
  for (const char* n : {"Beta.txt", "alpha.txt", "GAMMA.TXT", "delta"}) f.File(std::string("w/") + n);
  auto tm = StartIn(f, "W");  // the settings' sort is NONE
  EXPECT_EQ(EntryFields(*tm),
            (std::vector<std::string>{"PREVIOUS <D>", "ALPHA    TXT", "BETA     TXT", "DELTA", "GAMMA    TXT"}));
}

}  // namespace
