// The MS-DOS file services over temporary host folders.
#include "dos/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "dos/dos_names.h"
#include "support/fixture_folder.h"
#include "support/host_files.h"
#include "support/read_only_mount.h"
#include "support/unprivileged.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// DOS calls run against temporary host folders that stand for drives C and D, and the tests
// compare the returned codes with what then lies on the host. The fixture builds a Machine and a
// DosFiles on it; file data pass through emulated memory with PutBytes and GetBytes, and searches
// leave their record at the transfer area, where Record picks it up. Critical errors call
// interrupt 24h: InstallHandler answers them from a script and logs the registers, and InjectError
// provokes them without a faulty disk. SetUp and TearDown give each test folders of its own.
constexpr FarPtr kDta{0x0000, 0x2000};
// The offset comes first and the segment second, so this is 3000:0100, clear of the transfer area
// at 2000:0000.
constexpr FarPtr kBuffer{0x0100, 0x3000};
// SelectDrive, CurrentDrive, InjectError and the drive in a critical error count from A = 0
// instead: C is 3 here and 2 there.
constexpr std::uint8_t kA = 1, kC = 3, kD = 4;  // drive numbers where 0 is the current drive

// Time stands still for the machine: Elapsed stays 0 and Wait returns at once, so a wait in a test
// costs nothing. Child programs are reported as failed without being started.
class StillHost : public Host {
 public:
  LocalTime StartTime() override { return {2026, 12, 23, 0}; }
  std::int64_t Elapsed() override { return 0; }
  void Wait(Machine&, WaitKind, std::int64_t) override {}
  void Present(Machine&) override {}
  void Bell() override {}
  void Terminated(Machine&, int) override {}
  ChildOutcome RunChild(Machine&, const ChildProgram&) override { return ChildOutcome::Failed; }
};

std::string MakeTempDir() {
  // Must be a writable array, because mkdtemp puts the name it chose over the X characters.
  char name[] = "/tmp/plix-files-XXXXXX";
  const char* dir = mkdtemp(name);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  // Resolves links in the temporary path itself, so that later comparisons with HostPath and
  // DosPath see one spelling of the folder.
  return fs::canonical(dir).string();
}

// Creates the file or replaces its content. The stream is a temporary, so the file is written and
// closed when the statement ends.
void Touch(const std::string& path, const std::string& content = "") { std::ofstream(path) << content; }

using testing_support::Contents;
using testing_support::LocalTimeT;

// The alias a host name is shown under in a run where no other name competes for it.
std::string Alias(const std::string& host) { return HashedAlias(host, 0); }

void SetMtime(const std::string& path, std::time_t t) {
  // The first entry is the access time, left as it is; the second is the modification time, in
  // whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// One search record as read from the transfer area, with time and date still in their packed
// 16-bit form.
struct Found {
  std::string name;
  std::uint8_t attributes;
  std::uint16_t time, date;
  std::uint32_t size;
};

// C: is a temporary folder, D: another one, A: and B: have no medium.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = MakeTempDir();
    d_ = MakeTempDir();
    DriveSetup setup;
    // Drive numbers from 0, so 2 is C and 3 is D. The tests rely on C being the current drive at
    // the start.
    setup.drives = {{0, ""}, {1, ""}, {2, c_}, {3, d_}};
    machine_ = std::make_unique<Machine>(MachineConfig{}, host_);
    files_ = std::make_unique<DosFiles>(*machine_, setup);
    // Record reads from this address, so it has to be set before the first search.
    files_->SetTransferArea(kDta);
  }
  void TearDown() override {
    // DosFiles goes first, so that it no longer exists when the folders under its drives are
    // deleted.
    files_.reset();
    fs::remove_all(c_);
    fs::remove_all(d_);
  }

  std::string C(const std::string& rel) const { return c_ + "/" + rel; }
  // The program waits for a key: the services of the next command see what changed on the
  // host meanwhile.
  void NextKey() { machine_->WaitForKeyOrTick(); }

  // Reads from kDta whatever transfer area is set, so it shows the latest search only while that
  // area is in use.
  Found Record() const {
    const Memory& mem = machine_->memory();
    Found f{"", mem.Read8(kDta.segment, kDta.offset + dta::kAttribute), mem.Read16(kDta.segment, kDta.offset + dta::kTime),
            mem.Read16(kDta.segment, kDta.offset + dta::kDate), mem.Read32(kDta.segment, kDta.offset + dta::kSize)};
    // A DOS name takes at most 13 bytes: 8, a dot, 3 and the closing zero, where the loop stops.
    for (int i = 0; i < 13; ++i) {
      const char ch = static_cast<char>(mem.Read8(kDta.segment, static_cast<std::uint16_t>(kDta.offset + dta::kName + i)));
      if (!ch) break;
      f.name += ch;
    }
    return f;
  }

  // Collects records until FindNext reports an error. A failing FindFirst gives an empty list
  // whatever its code, so tests that care about the code call FindFirst themselves.
  std::vector<Found> List(const char* pattern, std::uint8_t attributes) {
    std::vector<Found> out;
    for (std::uint16_t err = files_->FindFirst(pattern, attributes); err == 0; err = files_->FindNext())
      out.push_back(Record());
    return out;
  }

  std::vector<std::string> Names(const char* pattern, std::uint8_t attributes) {
    std::vector<std::string> out;
    for (const Found& f : List(pattern, attributes)) out.push_back(f.name);
    return out;
  }

  // Copies bytes into emulated memory, without adding a zero. The offset wraps within the segment
  // after FFFFh.
  void PutBytes(FarPtr at, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      machine_->memory().Write8(at.segment, static_cast<std::uint16_t>(at.offset + i), static_cast<std::uint8_t>(bytes[i]));
  }
  std::string GetBytes(FarPtr at, std::size_t n) const {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += static_cast<char>(machine_->memory().Read8(at.segment, static_cast<std::uint16_t>(at.offset + i)));
    return s;
  }

  // A critical-error handler that records each call and gives the answers in turn (then Fail).
  void InstallHandler(std::deque<std::uint8_t> answers) {
    answers_ = std::move(answers);
    // Starts the log afresh, so the number of calls counts from the latest InstallHandler.
    calls_.clear();
    machine_->SetVector(0x24, machine_->RegisterHandler([this](Registers& r) {
      // Logged before AX is changed, so tests see the registers as the handler received them.
      calls_.push_back(r);
      // Used when the script has run out, which also ends a series of retries.
      std::uint8_t answer = criterr::kFail;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      // The answer goes into AL and AH is kept.
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | answer);
    }));
  }

  // Declared before the machine that is built on it, so it is destroyed after it.
  StillHost host_;
  std::string c_, d_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<DosFiles> files_;
  // Answers not yet given; the front one is next.
  std::deque<std::uint8_t> answers_;
  std::vector<Registers> calls_;
};

// A folder's attributes come from the status kept with its table within a command, and
// follow the program's own change of them at once.
TEST_F(DosFilesTest, AFoldersAttributesFollowTheirChangeWithinACommand) {
  fs::create_directory(C("sub"));
  Touch(C("sub/x"));
  NextKey();
  ASSERT_EQ(Names("C:\\SUB\\*.*", 0), std::vector<std::string>{"X"});
  for (const std::uint8_t attributes : {dosattr::kReadOnly, std::uint8_t{0}, dosattr::kReadOnly}) {
    ASSERT_EQ(files_->SetAttributes("C:\\SUB", attributes), 0);
    EXPECT_EQ(files_->GetAttributes("C:\\SUB").value, dosattr::kDirectory | attributes) << int{attributes};
  }
  fs::permissions(C("sub"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(DosFilesTest, AttributesFollowTheHostEntry) {
  Touch(C("plain.txt"), "12345");
  Touch(C(".profile"));
  Touch(C("locked.txt"));
  chmod(C("locked.txt").c_str(), 0444);
  fs::create_directory(C("dir"));
  mkfifo(C("fifo").c_str(), 0644);
  fs::create_symlink(C("plain.txt"), C("link"));
  fs::create_symlink(C("nowhere"), C("dangling"));
  fs::create_directory_symlink(C("dir"), C("dirlink"));

  // What is neither a file nor a folder shows as an empty file.
  const std::map<std::string, std::pair<std::uint8_t, std::uint32_t>> expected = {
      {"PLAIN.TXT", {0x20, 5}}, {Alias(".profile"), {0x22, 0}}, {"LOCKED.TXT", {0x21, 0}}, {"DIR", {0x10, 0}},
      {"FIFO", {0x20, 0}},      {"LINK", {0x20, 5}},            {"DANGLING", {0x20, 0}},   {"DIRLINK", {0x10, 0}},
  };
  std::map<std::string, std::pair<std::uint8_t, std::uint32_t>> listed;
  // 0x16 is folder, system and hidden together. Without the hidden bit .profile would be left out,
  // and without the folder bit DIR and DIRLINK.
  for (const Found& f : List("C:\\*.*", 0x16)) listed[f.name] = {f.attributes, f.size};
  // The attributes add up from bits: 0x21 is archive and read-only, 0x22 archive and hidden. Links
  // show what they lead to, and the broken one counts as an empty file.
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(files_->GetAttributes("C:\\locked.txt").value, 0x21);
  EXPECT_EQ(files_->GetAttributes(("C:\\" + Alias(".profile")).c_str()).value, 0x22);
  EXPECT_EQ(files_->GetAttributes("C:\\DIR").value, 0x10);
}

TEST_F(DosFilesTest, SettingReadOnlyChangesTheWriteBits) {
  Touch(C("file.txt"));
  // Starts with group write permission, to show which write bits come back later.
  chmod(C("file.txt").c_str(), 0664);
  ASSERT_EQ(files_->SetAttributes("C:\\FILE.TXT", dosattr::kReadOnly | dosattr::kArchive), 0);
  // Read-only takes the write permission away from owner and group alike: 0664 becomes 0444.
  EXPECT_EQ(fs::status(C("file.txt")).permissions() & fs::perms::all, fs::perms(0444));
  EXPECT_EQ(files_->GetAttributes("C:\\FILE.TXT").value, 0x21);
  EXPECT_EQ(files_->Open("C:\\FILE.TXT", 2).error, doserr::kAccessDenied);
  EXPECT_EQ(files_->Delete("C:\\FILE.TXT"), doserr::kAccessDenied);

  ASSERT_EQ(files_->SetAttributes("C:\\FILE.TXT", dosattr::kArchive | dosattr::kHidden), 0);
  // Clearing read-only gives write permission back to the owner alone: 0444 becomes 0644, not the
  // former 0664.
  EXPECT_EQ(fs::status(C("file.txt")).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(files_->GetAttributes("C:\\FILE.TXT").value, 0x20);  // hidden is not kept
  EXPECT_EQ(files_->SetAttributes("C:\\FILE.TXT", dosattr::kDirectory), doserr::kAccessDenied);
}

TEST_F(DosFilesTest, SearchOrderAndSearchAttributes) {
  // A subfolder is needed here, since a drive's root lists no "." and "..".
  fs::create_directory(C("sub"));
  for (const char* name : {"b.txt", "a.txt", "Z", "c.com", ".hid"}) Touch(C("sub/") + name);
  fs::create_directory(C("sub/dir"));
  mkfifo(C("sub/pipe").c_str(), 0644);

  using V = std::vector<std::string>;
  // By name ignoring case, "." and ".." first.
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0x10), (V{".", "..", "A.TXT", "B.TXT", "C.COM", "DIR", "PIPE", "Z"}));
  // Without attribute bits folders and the hidden file drop out, while the pipe still counts as a
  // file.
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0), (V{"A.TXT", "B.TXT", "C.COM", "PIPE", "Z"}));
  EXPECT_EQ(Names("C:\\SUB\\*.*", 0x16), (V{".", "..", Alias(".hid"), "A.TXT", "B.TXT", "C.COM", "DIR", "PIPE", "Z"}));
  EXPECT_EQ(Names("C:\\SUB\\*.TXT", 0x10), (V{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Names("C:\\SUB\\?.*", 0x10), (V{".", "A.TXT", "B.TXT", "C.COM", "Z"}));  // '?' matches a blank
  // A drive's root has no "." and "..".
  EXPECT_EQ(Names("C:\\*.*", 0x10), (V{"SUB"}));
  EXPECT_EQ(files_->FindFirst("C:\\SUB\\*.EXE", 0x10), doserr::kNoMoreFiles);
  // A search that found nothing cannot be continued; the next call gives the same code.
  EXPECT_EQ(files_->FindNext(), doserr::kNoMoreFiles);
}

TEST_F(DosFilesTest, InterleavedSearchesKeepTheirPlaces) {
  for (const char* name : {"a", "b", "c"}) Touch(C(name));
  // Same offset as kBuffer but in segment 2000h, 256 bytes after the first transfer area.
  constexpr FarPtr kOther{0x0100, 0x2000};
  ASSERT_EQ(files_->FindFirst("C:\\*.*", 0), 0);
  EXPECT_EQ(Record().name, "A");
  files_->SetTransferArea(kOther);
  ASSERT_EQ(files_->FindFirst("C:\\*.*", 0), 0);
  // Moves the second search on to B while the first still stands at A.
  ASSERT_EQ(files_->FindNext(), 0);
  EXPECT_EQ(GetBytes({static_cast<std::uint16_t>(kOther.offset + dta::kName), kOther.segment}, 2), std::string("B\0", 2));
  files_->SetTransferArea(kDta);
  // Back at the first area the search goes on from A and finds B. If both shared one position, it
  // would be C.
  ASSERT_EQ(files_->FindNext(), 0);
  EXPECT_EQ(Record().name, "B");
}

TEST_F(DosFilesTest, HostChangesShowOnTheNextRead) {
  Touch(C("one"));
  EXPECT_EQ(Names("*.*", 0).size(), 1u);
  EXPECT_EQ(files_->Open("TWO", 0).error, doserr::kFileNotFound);
  Touch(C("two"), "2");
  NextKey();
  EXPECT_EQ(Names("*.*", 0), (std::vector<std::string>{"ONE", "TWO"}));
  const DosResult<std::uint16_t> h = files_->Open("two", 0);
  ASSERT_TRUE(h.ok());
  (void)files_->Close(h.value);
  fs::rename(C("one"), C("three"));
  NextKey();
  EXPECT_EQ(files_->Open("ONE", 0).error, doserr::kFileNotFound);
  EXPECT_TRUE(files_->Open("THREE", 0).ok());
}

// Within one command the tables looked at are trusted: a folder renamed or removed by the
// program takes its table and those of the folders inside it along.
TEST_F(DosFilesTest, AFolderRenamedOrRemovedTakesItsInsideAlong) {
  fs::create_directories(C("a/sub"));
  Touch(C("a/sub/old"));
  NextKey();
  EXPECT_EQ(Names("C:\\A\\SUB\\*.*", 0), std::vector<std::string>{"OLD"});
  ASSERT_EQ(files_->Rename("C:\\A", "C:\\B"), 0);
  ASSERT_EQ(files_->MakeDirectory("C:\\A"), 0);
  ASSERT_EQ(files_->MakeDirectory("C:\\A\\SUB"), 0);
  EXPECT_EQ(Names("C:\\A\\SUB\\*.*", 0), std::vector<std::string>{});
  ASSERT_EQ(files_->Rename("C:\\B\\SUB\\OLD", "C:\\A\\SUB\\OLD"), 0);
  EXPECT_EQ(Names("C:\\A\\SUB\\*.*", 0), std::vector<std::string>{"OLD"});
  ASSERT_EQ(files_->RemoveDirectory("C:\\B\\SUB"), 0);
  ASSERT_EQ(files_->MakeDirectory("C:\\B\\SUB"), 0);
  ASSERT_EQ(files_->Rename("C:\\A\\SUB\\OLD", "C:\\B\\SUB\\OLD"), 0);
  EXPECT_EQ(Names("C:\\B\\SUB\\*.*", 0), std::vector<std::string>{"OLD"});
}

TEST_F(DosFilesTest, HostChangesShowAfterAKeptRead) {
  // A folder left alone for a while is kept after a read; a later change still shows.
  fs::create_directory(C("quiet"));
  Touch(C("quiet/one"));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(Names("C:\\QUIET\\*.*", 0), std::vector<std::string>{"ONE"});
  Touch(C("quiet/two"));
  NextKey();
  EXPECT_EQ(Names("C:\\QUIET\\*.*", 0), (std::vector<std::string>{"ONE", "TWO"}));
  fs::remove(C("quiet/one"));
  NextKey();
  EXPECT_EQ(files_->Open("C:\\QUIET\\ONE", 0).error, doserr::kFileNotFound);
  EXPECT_EQ(Names("C:\\QUIET\\*.*", 0), std::vector<std::string>{"TWO"});
}

TEST_F(DosFilesTest, ALargeFolderListsEachEntryAsASearchForItAlone) {
  // Thousands of entries of every kind (sizes, times, read-only, folders, hidden), so that
  // their status is looked up ahead: each shows as a search for its name alone shows it.
  char name[16];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, i % 10 == 3 ? ".h%04d" : "f%04d", i);
    if (i % 10 == 7) {
      fs::create_directory(C(name));
      continue;
    }
    Touch(C(name), std::string(static_cast<std::size_t>(i % 13), 'x'));
    SetMtime(C(name), LocalTimeT(2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0));
    if (i % 10 == 5) fs::permissions(C(name), fs::perms::owner_read | fs::perms::group_read);
  }
  for (const int attributes : {0, dosattr::kHidden | dosattr::kDirectory}) {
    const std::vector<Found> all = List("C:\\*.*", static_cast<std::uint8_t>(attributes));
    EXPECT_EQ(all.size(), attributes ? 3000u : 2400u);
    for (const Found& f : all) {
      ASSERT_EQ(files_->FindFirst(("C:\\" + f.name).c_str(), static_cast<std::uint8_t>(attributes)), 0) << f.name;
      const Found alone = Record();
      EXPECT_EQ(std::tie(f.attributes, f.time, f.date, f.size), std::tie(alone.attributes, alone.time, alone.date, alone.size))
          << f.name;
    }
  }
}

TEST_F(DosFilesTest, ASearchOfALargeFolderShowsWhatTheProgramChangedOnTheWay) {
  // Thousands of entries, so that their status is looked up ahead of find next: a delete, a
  // write and a read-only attribute between two find nexts still show in the rest.
  char name[16];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "f%04d", i);
    Touch(C(name));
  }
  ASSERT_EQ(files_->FindFirst("C:\\*.*", 0), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(files_->FindNext(), 0);
  EXPECT_EQ(Record().name, "F0100");
  ASSERT_EQ(files_->Delete("C:\\F2000"), 0);
  const DosResult<std::uint16_t> h = files_->Open("C:\\F2500", 1);
  ASSERT_TRUE(h.ok());
  PutBytes(kBuffer, "12345");
  EXPECT_EQ(files_->Write(h.value, kBuffer, 5).value, 5);
  ASSERT_EQ(files_->Close(h.value), 0);
  ASSERT_EQ(files_->SetAttributes("C:\\F2600", dosattr::kReadOnly), 0);
  std::map<std::string, Found> rest;
  while (files_->FindNext() == 0) rest[Record().name] = Record();
  EXPECT_EQ(rest.size(), 2898u);
  EXPECT_FALSE(rest.contains("F2000"));
  EXPECT_EQ(rest["F2500"].size, 5u);
  EXPECT_TRUE(rest["F2600"].attributes & dosattr::kReadOnly);
  EXPECT_FALSE(rest["F2700"].attributes & dosattr::kReadOnly);
}

struct DateCase {
  int year, month, day, hour, minute, second;
  // Packed as hour << 11 | minute << 5 | second / 2 and (year - 1980) << 9 | month << 5 | day. For
  // 2001-02-03 04:05:06 the seconds field is 3 and the year field 21; 59 seconds become 29.
  std::uint16_t time, date;
};

TEST_F(DosFilesTest, DatesArePackedInLocalTime) {
  const DateCase cases[] = {
      {2001, 2, 3, 4, 5, 6, 4 << 11 | 5 << 5 | 3, 21 << 9 | 2 << 5 | 3},
      {2026, 12, 31, 23, 59, 59, 23 << 11 | 59 << 5 | 29, 46 << 9 | 12 << 5 | 31},
      {1980, 1, 1, 0, 0, 0, 0, 1 << 5 | 1},
      {1975, 6, 15, 12, 0, 0, 0, 1 << 5 | 1},  // before 1980: 1 January 1980
  };
  Touch(C("f"));
  for (const DateCase& c : cases) {
    // Built from local time, so the expected fields hold in whatever time zone the test runs.
    SetMtime(C("f"), LocalTimeT(c.year, c.month, c.day, c.hour, c.minute, c.second));
    ASSERT_EQ(files_->FindFirst("C:\\F", 0), 0);
    EXPECT_EQ(Record().time, c.time) << c.year;
    EXPECT_EQ(Record().date, c.date) << c.year;
  }
}

TEST_F(DosFilesTest, FileDateTimeThroughAHandle) {
  Touch(C("f"));
  SetMtime(C("f"), LocalTimeT(1999, 12, 31, 10, 20, 30));
  const std::uint16_t h = files_->Open("C:\\F", 2).value;
  const std::uint32_t packed = files_->GetFileDateTime(h).value;
  // The low word is the time and the high word the date. 30 seconds are stored as 15, and 1999 as
  // 19.
  EXPECT_EQ(packed & 0xFFFF, 10u << 11 | 20 << 5 | 15);
  EXPECT_EQ(packed >> 16, 19u << 9 | 12 << 5 | 31);
  // The time comes first and then the date: 08:30:20 has 10 in the seconds field, and 2010 is year
  // 30.
  ASSERT_EQ(files_->SetFileDateTime(h, 8 << 11 | 30 << 5 | 10, 30 << 9 | 7 << 5 | 4), 0);
  (void)files_->Close(h);
  struct stat st {};
  stat(C("f").c_str(), &st);
  // Checked after the close, so closing the handle must not put a newer time on the file.
  EXPECT_EQ(st.st_mtime, LocalTimeT(2010, 7, 4, 8, 30, 20));
}

TEST_F(DosFilesTest, ErrorCodes) {
  Touch(C("file.txt"));
  fs::create_directory(C("full"));
  Touch(C("full/x"));
  fs::create_directory(C("empty"));
  // A call wrapped so that both kinds of result fit one table: the functions that return a code,
  // and those whose result carries it in error.
  struct Case {
    const char* what;
    std::function<std::uint16_t()> call;
    std::uint16_t error;
  };
  DosFiles& f = *files_;
  // The cases share one folder tree, so a call that wrongly succeeded could upset later ones. The
  // general pattern is that a missing last part gives "file not found", and a missing folder on
  // the way "path not found".
  const Case cases[] = {
      {"open a missing file", [&] { return f.Open("C:\\NOPE.TXT", 0).error; }, doserr::kFileNotFound},
      {"open in a missing folder", [&] { return f.Open("C:\\NOPE\\X.TXT", 0).error; }, doserr::kPathNotFound},
      {"open through a file", [&] { return f.Open("C:\\FILE.TXT\\X", 0).error; }, doserr::kPathNotFound},
      {"open a folder", [&] { return f.Open("C:\\FULL", 0).error; }, doserr::kAccessDenied},
      {"open with access 3", [&] { return f.Open("C:\\FILE.TXT", 3).error; }, doserr::kInvalidAccess},
      {"open on an invalid drive", [&] { return f.Open("Q:\\FILE.TXT", 0).error; }, doserr::kPathNotFound},
      {"open with a wildcard", [&] { return f.Open("C:\\FILE.*", 0).error; }, doserr::kFileNotFound},
      {"create in a missing folder", [&] { return f.Create("C:\\NOPE\\X.TXT", 0).error; }, doserr::kPathNotFound},
      {"create a wildcard name", [&] { return f.Create("C:\\X*.TXT", 0).error; }, doserr::kPathNotFound},
      {"create over a folder", [&] { return f.Create("C:\\FULL", 0).error; }, doserr::kAccessDenied},
      {"close a handle never opened", [&] { return f.Close(7); }, doserr::kInvalidHandle},
      {"close a standard device", [&] { return f.Close(1); }, doserr::kInvalidHandle},
      {"read a bad handle", [&] { return f.Read(30, kBuffer, 1).error; }, doserr::kInvalidHandle},
      {"seek a bad handle", [&] { return f.Seek(5, 0, 0).error; }, doserr::kInvalidHandle},
      {"delete a missing file", [&] { return f.Delete("C:\\NOPE"); }, doserr::kFileNotFound},
      {"delete a folder", [&] { return f.Delete("C:\\EMPTY"); }, doserr::kAccessDenied},
      {"remove a full folder", [&] { return f.RemoveDirectory("C:\\FULL"); }, doserr::kAccessDenied},
      {"remove a file as a folder", [&] { return f.RemoveDirectory("C:\\FILE.TXT"); }, doserr::kPathNotFound},
      {"remove a missing folder", [&] { return f.RemoveDirectory("C:\\NOPE"); }, doserr::kPathNotFound},
      {"make an existing folder", [&] { return f.MakeDirectory("C:\\EMPTY"); }, doserr::kAccessDenied},
      {"change to a missing folder", [&] { return f.ChangeDirectory("C:\\NOPE"); }, doserr::kPathNotFound},
      {"change to a file", [&] { return f.ChangeDirectory("C:\\FILE.TXT"); }, doserr::kPathNotFound},
      {"change above the root", [&] { return f.ChangeDirectory("C:\\.."); }, doserr::kPathNotFound},
      {"rename to another drive", [&] { return f.Rename("C:\\FILE.TXT", "D:\\FILE.TXT"); }, doserr::kNotSameDevice},
      {"rename onto a file", [&] { return f.Rename("C:\\FILE.TXT", "C:\\FULL\\X"); }, doserr::kAccessDenied},
      {"rename a missing file", [&] { return f.Rename("C:\\NOPE", "C:\\NEW"); }, doserr::kFileNotFound},
      {"rename into a missing folder", [&] { return f.Rename("C:\\FILE.TXT", "C:\\NOPE\\X"); }, doserr::kPathNotFound},
      {"move a folder", [&] { return f.Rename("C:\\EMPTY", "C:\\FULL\\EMPTY"); }, doserr::kAccessDenied},
      {"search a missing folder", [&] { return f.FindFirst("C:\\NOPE\\*.*", 0x10); }, doserr::kPathNotFound},
      {"search without a match", [&] { return f.FindFirst("C:\\*.BAT", 0x10); }, doserr::kNoMoreFiles},
      {"attributes of a missing file", [&] { return f.GetAttributes("C:\\NOPE").error; }, doserr::kFileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.what;
  // The refused deletes, renames and moves must have left their sources in place.
  EXPECT_TRUE(fs::exists(C("file.txt")));
  EXPECT_TRUE(fs::exists(C("empty")));
}

// A path that names a folder (a separator, a drive or "." at its end) never creates a file,
// even when the folder is missing: not the one it ends in, not the current directory gone.
TEST_F(DosFilesTest, AFolderNameNeverBecomesAFile) {
  fs::create_directory(C("here"));
  ASSERT_EQ(files_->ChangeDirectory("C:\\HERE"), 0);
  // The current directory disappears behind DosFiles, so "C:", "C:." and the empty path now name a
  // folder that is missing.
  fs::remove(C("here"));
  for (const char* path : {"C:\\NEW\\", "C:\\NEW\\.", "C:\\NEW\\..", "C:", "C:.", ""}) {
    EXPECT_EQ(files_->Create(path, 0).error, doserr::kPathNotFound) << path;
    EXPECT_EQ(files_->CreateReplacement(path).error, doserr::kPathNotFound) << path;
  }
  // The drive's folder is empty: neither a file nor a leftover of a replacement was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(c_), fs::directory_iterator()), 0);
}

TEST_F(DosFilesTest, FilesTakeHandlesFiveToNineteen) {
  Touch(C("f"));
  std::vector<std::uint16_t> handles;
  // Opens the same file until an open fails; the loop ends by the refusal that the checks below
  // expect.
  for (DosResult<std::uint16_t> h; (h = files_->Open("C:\\F", 0)).ok();) handles.push_back(h.value);
  // Numbers 5 to 19 make 15 handles.
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(files_->Open("C:\\F", 0).error, doserr::kTooManyOpenFiles);
  // Create needs a handle too and is refused like Open.
  EXPECT_EQ(files_->Create("C:\\G", 0).error, doserr::kTooManyOpenFiles);
  (void)files_->Close(9);
  // With the table full but for 9, the closed number is handed out again.
  EXPECT_EQ(files_->Open("C:\\F", 0).value, 9);
}

TEST_F(DosFilesTest, NamesCreatedFromDosAreLowerCaseAndLookupIgnoresCase) {
  Touch(C("ReadMe.Txt"), "hello");
  const DosResult<std::uint16_t> r = files_->Open("c:\\readme.txt", 0);
  ASSERT_TRUE(r.ok());
  // Asks for 100 bytes and gets the 5 that are there; a short read is no error.
  ASSERT_EQ(files_->Read(r.value, kBuffer, 100).value, 5);
  EXPECT_EQ(GetBytes(kBuffer, 5), "hello");

  const DosResult<std::uint16_t> w = files_->Create("C:\\New.Txt", 0);
  ASSERT_TRUE(w.ok());
  // The name was given in mixed case and arrives on the host in lower case.
  EXPECT_TRUE(fs::exists(C("new.txt")));
  ASSERT_EQ(files_->MakeDirectory("C:\\SubDir"), 0);
  EXPECT_TRUE(fs::is_directory(C("subdir")));
  ASSERT_EQ(files_->Rename("C:\\NEW.TXT", "C:\\SUBDIR\\Moved.TXT"), 0);
  EXPECT_TRUE(fs::exists(C("subdir/moved.txt")));
  EXPECT_FALSE(fs::exists(C("new.txt")));
  // The new name differs in case alone, so it finds the file itself and counts as taken.
  EXPECT_EQ(files_->Rename("C:\\README.TXT", "C:\\readme.txt"), doserr::kAccessDenied);

  // A name outside the plain set is shown under an alias, yet found under its own name.
  ASSERT_TRUE(files_->Create("C:\\A$B.TXT", 0).ok());
  // Create uses the name as given, in lower case; the alias appears only when the file is listed.
  EXPECT_TRUE(fs::exists(C("a$b.txt")));
  EXPECT_EQ(Names("C:\\A*.*", 0), std::vector<std::string>{Alias("a$b.txt")});
  EXPECT_TRUE(files_->Open("C:\\A$B.TXT", 0).ok());
}

TEST_F(DosFilesTest, CaseDuplicatesAreReachedThroughTheirAliases) {
  // Two host files that differ in case alone would share one DOS name, so both are shown under an
  // alias. This needs a host file system that tells case apart.
  Touch(C("README.TXT"), "upper");
  Touch(C("Readme.txt"), "mixed");
  const std::string upper = "C:\\" + Alias("README.TXT"), mixed = "C:\\" + Alias("Readme.txt");
  // The first three characters, "C:\", are cut off, because a search returns bare names.
  EXPECT_EQ(Names("C:\\*.*", 0), (std::vector<std::string>{upper.substr(3), mixed.substr(3)}));
  const std::uint16_t h = files_->Open(mixed.c_str(), 0).value;
  ASSERT_EQ(files_->Read(h, kBuffer, 5).value, 5);
  EXPECT_EQ(GetBytes(kBuffer, 5), "mixed");
  // The two directions agree: the host path gives the alias, and the alias leads back to the right
  // one of the two files.
  EXPECT_EQ(files_->DosPath(C("Readme.txt")), mixed);
  EXPECT_EQ(files_->HostPath(upper.c_str()), C("README.TXT"));
}

TEST_F(DosFilesTest, CurrentDirectories) {
  fs::create_directories(C("sub/deep"));
  fs::create_directories(C("Long Folder Name"));
  fs::create_directories(d_ + "/x");
  EXPECT_EQ(files_->CurrentDrive(), 2);
  EXPECT_EQ(files_->CurrentDirectory(0).value, "");
  ASSERT_EQ(files_->ChangeDirectory("sub"), 0);
  ASSERT_EQ(files_->ChangeDirectory("deep"), 0);
  EXPECT_EQ(files_->CurrentDirectory(0).value, "SUB\\DEEP");
  const std::string longName = Alias("Long Folder Name");
  ASSERT_EQ(files_->ChangeDirectory(("..\\..\\" + longName).c_str()), 0);
  EXPECT_EQ(files_->CurrentDirectory(kC).value, longName);
  ASSERT_EQ(files_->ChangeDirectory("/sub/./deep/"), 0);
  EXPECT_EQ(files_->CurrentDirectory(0).value, "SUB\\DEEP");
  Touch(C("sub/deep/here.txt"));
  NextKey();
  EXPECT_TRUE(files_->Open("HERE.TXT", 0).ok());
  EXPECT_TRUE(files_->Open("..\\DEEP\\HERE.TXT", 0).ok());
  EXPECT_EQ(files_->RemoveDirectory("C:\\SUB\\DEEP"), doserr::kCurrentDirectory);

  // Another drive's directory changes, the current drive stays.
  ASSERT_EQ(files_->ChangeDirectory("D:\\X"), 0);
  EXPECT_EQ(files_->CurrentDirectory(kD).value, "X");
  EXPECT_EQ(files_->CurrentDrive(), 2);
  EXPECT_EQ(files_->SelectDrive(3), 5);
  EXPECT_EQ(files_->CurrentDrive(), 3);
  EXPECT_EQ(files_->CurrentDirectory(0).value, "X");

  // A current directory holds 63 characters at most.
  std::string deep = C("sub");
  const std::string seven = "abcdefg";
  for (int i = 0; i < 8; ++i) deep += "/" + seven;
  fs::create_directories(deep);
  NextKey();
  std::string dos = "C:\\SUB";
  for (int i = 0; i < 7; ++i) dos += "\\ABCDEFG";
  ASSERT_EQ(files_->ChangeDirectory(dos.c_str()), 0);  // 3 + 7 x 8 = 59 characters
  EXPECT_EQ(files_->ChangeDirectory((dos + "\\ABCDEFG").c_str()), doserr::kPathNotFound);
  EXPECT_EQ(files_->CurrentDirectory(kC).value, dos.substr(3));
}

TEST_F(DosFilesTest, ReadWriteSeekThroughEmulatedMemory) {
  const std::uint16_t h = files_->Create("C:\\DATA.BIN", 0).value;
  PutBytes(kBuffer, "0123456789");
  EXPECT_EQ(files_->Write(h, kBuffer, 10).value, 10);
  // The second argument is the origin: 0 for the start, 1 for the current position and 2 for the
  // end. The new position is returned.
  EXPECT_EQ(files_->Seek(h, 2, 0).value, 10u);  // from the end: the length
  EXPECT_EQ(files_->Seek(h, 0, 3).value, 3u);
  EXPECT_EQ(files_->Read(h, {0, 0x4000}, 4).value, 4);
  EXPECT_EQ(GetBytes({0, 0x4000}, 4), "3456");
  // Reading 4 bytes from position 3 ended at 7, and two back from there is 5.
  EXPECT_EQ(files_->Seek(h, 1, -2).value, 5u);
  // A write of zero bytes cuts the file at the current position, so 5 of the 10 bytes remain.
  EXPECT_EQ(files_->Write(h, kBuffer, 0).value, 0);  // truncates here
  EXPECT_EQ(Contents(C("data.bin")), "01234");
  EXPECT_EQ(files_->Read(h, kBuffer, 10).value, 0);  // the end of the file
  (void)files_->Close(h);

  // A buffer at the top of the 1 MB wraps round to address 0, as on an 8086.
  const std::uint16_t r = files_->Open("C:\\DATA.BIN", 0).value;
  // Two bytes fit at FFFFEh and FFFFFh, and the other three go to addresses 0 to 2.
  EXPECT_EQ(files_->Read(r, {0x000E, 0xFFFF}, 5).value, 5);  // linear FFFFEh
  EXPECT_EQ(GetBytes({0x000E, 0xFFFF}, 2), "01");
  EXPECT_EQ(GetBytes({0, 0}, 3), "234");
  EXPECT_EQ(files_->Write(r, kBuffer, 1).error, doserr::kAccessDenied);  // opened for reading
  (void)files_->Close(r);
}

TEST_F(DosFilesTest, AFullDiskEndsAWriteShort) {
  // A file size limit stands for a full disk: the write gets as far as it can.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const std::uint16_t h = files_->Create("C:\\BIG", 0).value;
  rlimit limit = old;
  // Lowers the soft limit alone, so that it can be raised again afterwards.
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  // 4000 bytes are asked for and 1000 fit.
  const DosResult<std::uint16_t> first = files_->Write(h, kBuffer, 4000);
  const DosResult<std::uint16_t> second = files_->Write(h, kBuffer, 10);
  // Put back before the first check, because the limit holds for the whole process and would also
  // hit what the test program writes to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(first.value, 1000);
  // A full disk is told by the count, not by an error: 1000 of 4000 at first, then 0 of 10.
  EXPECT_EQ(second.error, 0);
  EXPECT_EQ(second.value, 0);
  (void)files_->Close(h);
  EXPECT_EQ(fs::file_size(C("big")), 1000u);
}

TEST_F(DosFilesTest, FreeSpaceFitsSixteenBitFields) {
  const DosResult<FreeSpace> space = files_->GetFreeSpace(kC);
  ASSERT_TRUE(space.ok());
  const FreeSpace& s = space.value;
  EXPECT_EQ(s.bytesPerSector, 512);
  EXPECT_TRUE(s.sectorsPerCluster == 1 || s.sectorsPerCluster == 2 || s.sectorsPerCluster == 4 ||
              s.sectorsPerCluster == 8 || s.sectorsPerCluster == 16 || s.sectorsPerCluster == 32 ||
              s.sectorsPerCluster == 64);
  EXPECT_LE(s.availableClusters, s.totalClusters);
  struct statvfs sv {};
  statvfs(c_.c_str(), &sv);
  // Block counts of statvfs are in units of f_frsize, so this is the size of the file system in
  // bytes.
  const std::uint64_t total = std::uint64_t{sv.f_blocks} * sv.f_frsize;
  const std::uint64_t cluster = std::uint64_t{s.sectorsPerCluster} * 512;
  // The count is held at 65535 when even the chosen cluster size gives more.
  EXPECT_EQ(std::uint64_t{s.totalClusters}, std::min<std::uint64_t>(total / cluster, 0xFFFF));
  // The smallest cluster that fits is expected. 104857600 bytes make 204800 clusters of 512 bytes
  // and 102400 of 1024, both too many, but 51200 of 2048, so 4 sectors. One sector cannot be
  // halved, and at 64 the count may be capped, so both are left out.
  if (s.sectorsPerCluster > 1 && s.sectorsPerCluster < 64) {
    EXPECT_GT(total / (cluster / 2), 0xFFFFu);  // no smaller cluster would do
  }
  EXPECT_EQ(files_->DriveAllocation(kC), s.sectorsPerCluster);
}

// A drive's folders may lie on several file systems: the free space is that of the current
// directory's (here /proc, which has none), of the root's when that directory has gone, and
// for a path that of the file system the path lies on.
TEST_F(DosFilesTest, FreeSpaceIsThatOfTheCurrentDirectorysFileSystem) {
  struct statvfs root {};
  ASSERT_EQ(statvfs("/", &root), 0);
  if (root.f_bavail == 0) GTEST_SKIP() << "the root file system is full";
  DriveSetup setup;
  setup.drives = {{2, "/"}, {3, d_}};
  setup.currentDirectory = "PROC";
  files_ = std::make_unique<DosFiles>(*machine_, setup);
  auto available = [](const DosResult<FreeSpace>& r) { return r.ok() ? int{r.value.availableClusters} : -1; };
  EXPECT_EQ(available(files_->GetFreeSpace(kC)), 0);
  EXPECT_EQ(available(files_->GetFreeSpace(0)), 0);
  EXPECT_EQ(available(files_->GetFreeSpaceAt("C:\\PROC\\NEW.TXT")), 0);
  EXPECT_GT(available(files_->GetFreeSpaceAt("C:\\NEW.TXT")), 0);
  ASSERT_EQ(files_->ChangeDirectory("C:\\"), 0);
  EXPECT_GT(available(files_->GetFreeSpace(kC)), 0);

  fs::create_directory(d_ + "/gone");
  ASSERT_EQ(files_->ChangeDirectory("D:\\GONE"), 0);
  fs::remove(d_ + "/gone");
  EXPECT_GE(available(files_->GetFreeSpace(kD)), 0);
  EXPECT_EQ(files_->GetFreeSpaceAt("D:\\GONE\\NEW.TXT").error, doserr::kPathNotFound);
}

TEST_F(DosFilesTest, InvalidDrives) {
  // Installed to see that it is not called: an invalid drive is an ordinary error, not a critical
  // one.
  InstallHandler({});
  EXPECT_EQ(files_->DriveAllocation(6), 0xFF);  // F:
  EXPECT_EQ(files_->GetFreeSpace(6).error, doserr::kInvalidDrive);
  EXPECT_EQ(files_->CurrentDirectory(26).error, doserr::kInvalidDrive);
  // An invalid number still returns the count of drives and leaves the current drive alone, as the
  // next line checks.
  EXPECT_EQ(files_->SelectDrive(7), 5);
  EXPECT_EQ(files_->CurrentDrive(), 2);
  EXPECT_EQ(files_->FindFirst("F:\\*.*", 0x10), doserr::kPathNotFound);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(DosFilesTest, EmptyDrivesAreNotReady) {
  // Retry, then Ignore: the drive check goes on and its caller tells from its own flag.
  InstallHandler({criterr::kRetry, criterr::kIgnore});
  files_->DriveAllocation(kA);
  // The retry led to a second attempt and so to a second call, which Ignore then ended.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].ax & 0xFF, 0);       // drive A
  // Bit 15 would mean that the error is not a disk error, and bit 8 that it came from writing;
  // both are clear.
  EXPECT_EQ(calls_[0].ax & 0x8100, 0);     // a disk error, reading
  EXPECT_EQ(calls_[0].di & 0xFF, criterr::kNotReady);

  InstallHandler({criterr::kFail});
  EXPECT_EQ(files_->DriveAllocation(kA), 0xFF);
  InstallHandler({criterr::kFail});
  // The same state gives a different result by call: DriveAllocation has just FFh for a failure,
  // while GetFreeSpace returns the code.
  EXPECT_EQ(files_->GetFreeSpace(kA + 1).error, doserr::kNotReady);  // B:
  EXPECT_EQ(calls_.back().ax & 0xFF, 1);

  // Where success would hand out something that is not there, Ignore means Fail.
  InstallHandler({criterr::kIgnore});
  // Ignore would claim a found file although no record exists, so the search fails instead.
  EXPECT_EQ(files_->FindFirst("A:\\*.*", 0x10), doserr::kNotReady);
  InstallHandler({criterr::kIgnore});
  EXPECT_EQ(files_->Open("A:\\X", 0).error, doserr::kNotReady);

  // Selecting the drive and asking for its directory do not reach it.
  calls_.clear();
  // The handler is still installed, so the empty log at the end shows that these calls did not
  // touch the drive.
  files_->SelectDrive(0);
  EXPECT_EQ(files_->CurrentDrive(), 0);
  EXPECT_EQ(files_->CurrentDirectory(0).value, "");
  EXPECT_TRUE(calls_.empty());
}

// Replacements kept to be put in place together are in place before the user is asked
// about a critical error: while the window shows, the disk is as the copies so far left it.
TEST_F(DosFilesTest, KeptReplacementsAreInPlaceWhenACriticalErrorAsks) {
  Touch(C("a.txt"), "old");
  Touch(C("b.txt"), "other");
  NextKey();
  const DosResult<std::uint16_t> h = files_->CreateReplacement("C:\\A.TXT");
  ASSERT_TRUE(h.ok());
  PutBytes(kBuffer, "new");
  ASSERT_EQ(files_->Write(h.value, kBuffer, 3).value, 3);
  ASSERT_EQ(files_->KeepReplacement(h.value), 0);
  std::string seen;
  machine_->SetVector(0x24, machine_->RegisterHandler([&](Registers& r) {
    seen = Contents(C("a.txt"));
    r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | criterr::kFail);
  }));
  files_->InjectError(2, DosFiles::Operation::Open, EIO, 1);
  EXPECT_EQ(files_->Open("C:\\B.TXT", 0).error, doserr::kReadFault);
  EXPECT_EQ(seen, "new");
  std::size_t placed = 0;
  EXPECT_EQ(files_->CommitKeptReplacements(placed), 0);
  EXPECT_EQ(placed, 1u);
  EXPECT_EQ(Contents(C("a.txt")), "new");
  EXPECT_EQ(Names("C:\\*.*", 0x06), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// Within one command a folder's table is not looked at again, yet a file made or removed
// from outside meanwhile is written as the host has it: replaced, or made anew.
TEST_F(DosFilesTest, AReplacementFollowsAFileMadeOrRemovedFromOutsideMeanwhile) {
  Touch(C("gone.txt"), "old");
  NextKey();
  ASSERT_EQ(Names("C:\\*.*", 0), std::vector<std::string>{"GONE.TXT"});
  Touch(C("made.txt"), "outside");
  fs::remove(C("gone.txt"));
  for (const char* name : {"MADE.TXT", "GONE.TXT"}) {
    const DosResult<std::uint16_t> h = files_->CreateReplacement((std::string("C:\\") + name).c_str());
    ASSERT_TRUE(h.ok()) << name;
    PutBytes(kBuffer, "mine");
    ASSERT_EQ(files_->Write(h.value, kBuffer, 4).value, 4);
    ASSERT_EQ(files_->KeepReplacement(h.value), 0) << name;
  }
  std::size_t placed = 0;
  EXPECT_EQ(files_->CommitKeptReplacements(placed), 0);
  EXPECT_EQ(placed, 2u);
  EXPECT_EQ(Contents(C("made.txt")), "mine");
  EXPECT_EQ(Contents(C("gone.txt")), "mine");
  EXPECT_EQ(Names("C:\\*.*", 0x06), (std::vector<std::string>{"GONE.TXT", "MADE.TXT"}));
}

TEST_F(DosFilesTest, ADriveWhoseFolderIsGoneIsNotReady) {
  fs::remove_all(d_);
  // No answers are given, so the handler fails the first call and there is no retry.
  InstallHandler({});
  EXPECT_EQ(files_->ChangeDirectory("D:\\"), doserr::kNotReady);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].ax & 0xFF, 3);
}

TEST_F(DosFilesTest, ADriveThatLosesItsFolderIsNotReadyFromTheNextCommandOn) {
  // The drive has been reached once before its folder goes, unlike in the test above.
  ASSERT_EQ(files_->ChangeDirectory("D:\\"), 0);
  fs::remove_all(d_);
  machine_->WaitForKeyOrTick();  // the command ends; the next one begins
  InstallHandler({});
  EXPECT_EQ(files_->ChangeDirectory("D:\\"), doserr::kNotReady);
  EXPECT_EQ(calls_.size(), 1u);
}

// A search tells read-only files from their status where it can; it must say what asking
// the host (as 43h does) says, for the user's own files and others', as root and not.
TEST_F(DosFilesTest, ASearchShowsReadOnlyAsTheHostSays) {
  fs::create_directory(C("ro"));
  testing_support::ReadOnlyMount ro(C("ro"));
  if (ro.Mounted()) {
    Touch(C("ro/mounted.txt"));
    ro.Seal();
  }
  const struct {
    const char* name;
    mode_t mode;
    bool nobodys;
  } files[] = {{"rw.txt", 0644, false}, {"r.txt", 0444, false}, {"w.txt", 0200, false}, {"all.txt", 0666, false},
               {"other.txt", 0602, false}, {"n_rw.txt", 0644, true}, {"n_r.txt", 0444, true}};
  for (const auto& f : files) {
    Touch(C(f.name));
    chmod(C(f.name).c_str(), f.mode);
    if (f.nobodys && chown(C(f.name).c_str(), testing_support::Unprivileged::kNobody, -1) != 0) continue;
  }
  chmod(c_.c_str(), 0755);
  for (bool asNobody : {false, true}) {
    std::optional<testing_support::Unprivileged> user;
    if (asNobody) user.emplace();
    NextKey();  // the program's user does not change within a command
    std::vector<std::pair<std::string, std::uint8_t>> searched, asked;
    for (const Found& f : List("C:\\*.*", 0x10)) searched.emplace_back(f.name, f.attributes & dosattr::kReadOnly);
    for (const auto& [name, ro] : searched)
      asked.emplace_back(name, files_->GetAttributes(("C:\\" + name).c_str()).value & dosattr::kReadOnly);
    EXPECT_EQ(searched, asked) << (asNobody ? "as nobody" : "as the test's user");
    EXPECT_EQ(searched.size(), std::size(files) + 1);
  }
  if (ro.Mounted()) {
    ASSERT_EQ(files_->FindFirst("C:\\RO\\*.*", 0), 0);
    EXPECT_EQ(Record().attributes & dosattr::kReadOnly, dosattr::kReadOnly);
  }
}

TEST_F(DosFilesTest, WriteProtectIsRetriedIgnoredOrFailed) {
  // The arguments are the drive from 0, the operation, the host error and how many times it
  // occurs. Once means that the retry succeeds.
  files_->InjectError(2, DosFiles::Operation::Create, EROFS, 1);
  InstallHandler({criterr::kRetry});
  const DosResult<std::uint16_t> h = files_->Create("C:\\COPY.TXT", 0);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].ax & 0xFF, 2);           // drive C
  // Bit 8 is set for a write and bit 15 clear for a disk error.
  EXPECT_EQ(calls_[0].ax & 0x8100, 0x0100);    // a disk error, writing
  EXPECT_EQ(calls_[0].di & 0xFF, criterr::kWriteProtect);
  EXPECT_TRUE(fs::exists(C("copy.txt")));

  files_->InjectError(2, DosFiles::Operation::Write, EROFS, 1);
  InstallHandler({criterr::kIgnore});
  PutBytes(kBuffer, "abc");
  EXPECT_EQ(files_->Write(h.value, kBuffer, 3).value, 3);  // reported as written
  // Ignore claims all 3 bytes as written, yet the file is still empty.
  EXPECT_EQ(fs::file_size(C("copy.txt")), 0u);

  // More errors than needed: Fail ends the call at the first one, and a hidden retry would not get
  // through either.
  files_->InjectError(2, DosFiles::Operation::Delete, EROFS, 5);
  InstallHandler({criterr::kFail});
  EXPECT_EQ(files_->Delete("C:\\COPY.TXT"), doserr::kWriteProtect);
  EXPECT_TRUE(fs::exists(C("copy.txt")));
}

TEST_F(DosFilesTest, IoErrorsAreReadAndWriteFaults) {
  Touch(C("f"), "data");
  const std::uint16_t h = files_->Open("C:\\F", 2).value;
  files_->InjectError(2, DosFiles::Operation::Read, EIO, 1);
  InstallHandler({criterr::kIgnore});
  // An ignored read error looks like the end of the file: no error and zero bytes.
  EXPECT_EQ(files_->Read(h, kBuffer, 4).value, 0);  // ignored: nothing read
  EXPECT_EQ(calls_.back().di & 0xFF, criterr::kReadFault);

  files_->InjectError(2, DosFiles::Operation::Read, EIO, 1);
  InstallHandler({criterr::kFail});
  EXPECT_EQ(files_->Read(h, kBuffer, 4).error, doserr::kReadFault);

  // Two errors, one for the first attempt and one for the retry, so the second answer is needed as
  // well.
  files_->InjectError(2, DosFiles::Operation::Write, EIO, 2);
  InstallHandler({criterr::kRetry, criterr::kFail});
  EXPECT_EQ(files_->Write(h, kBuffer, 4).error, doserr::kWriteFault);
  EXPECT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_.back().di & 0xFF, criterr::kWriteFault);
  EXPECT_EQ(calls_.back().ax & 0x0100, 0x0100);
  (void)files_->Close(h);
}

// A replacement that lost a write, whether the error was ignored, failed or the disk was full,
// is never put in place: the old file stays and nothing is left beside it.
TEST_F(DosFilesTest, AReplacementThatLostAWriteIsNotCommitted) {
  const struct {
    int hostErrno;
    std::uint8_t answer;
    // The code expected from the commit. It follows the host's error and not the answer: EIO gives
    // a write fault after Ignore and after Fail.
    std::uint16_t commitError;
  } cases[] = {{EIO, criterr::kIgnore, doserr::kWriteFault},
               {EROFS, criterr::kIgnore, doserr::kWriteProtect},
               {ENOMEDIUM, criterr::kIgnore, doserr::kNotReady},
               {EIO, criterr::kFail, doserr::kWriteFault},
               {ENOSPC, criterr::kFail, doserr::kDiskFull}};
  for (const auto& c : cases) {
    // Writes the old content again for each case, so a replacement wrongly put in place in one
    // round does not spoil the next.
    Touch(C("keep.txt"), "the old bytes");
    const DosResult<std::uint16_t> h = files_->CreateReplacement("C:\\KEEP.TXT");
    ASSERT_TRUE(h.ok());
    PutBytes(kBuffer, "new bytes");
    // A good write comes first, so the replacement has content of its own before the error
    // strikes.
    EXPECT_EQ(files_->Write(h.value, kBuffer, 4).value, 4);
    files_->InjectError(2, DosFiles::Operation::Write, c.hostErrno, 1);
    InstallHandler({c.answer});
    (void)files_->Write(h.value, kBuffer, 9);
    EXPECT_EQ(files_->Write(h.value, kBuffer, 9).value, 9);  // a later write that works mends nothing
    EXPECT_EQ(files_->CommitReplacement(h.value), c.commitError) << c.hostErrno;
    EXPECT_EQ(Contents(C("keep.txt")), "the old bytes");
    // One entry is left, the old file; the replacement is gone from the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(c_), fs::directory_iterator()), 1);
    // The commit gives up the handle even when it fails, so the caller must not close it again.
    EXPECT_EQ(files_->Close(h.value), doserr::kInvalidHandle);
  }
}

TEST_F(DosFilesTest, MsDosOwnHandlerFails) {
  // No handler is installed here, so the answer comes from the default one, which fails the call
  // without a retry.
  files_->InjectError(2, DosFiles::Operation::Create, EROFS, 1);
  EXPECT_EQ(files_->Create("C:\\X", 0).error, doserr::kWriteProtect);
  EXPECT_FALSE(fs::exists(C("x")));
}

// A pipe opens only while a program holds its other end; a socket or a device never: none of
// them may keep the machine waiting.
TEST_F(DosFilesTest, SpecialFilesOpenOnlyWithAPeerAndAtOnce) {
  ASSERT_EQ(mkfifo(C("pipe").c_str(), 0666), 0);
  // Reaches a device through a link, so no device file has to be made, which would need root.
  fs::create_symlink("/dev/null", C("null"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", C("sock").c_str());
  // Binding creates the socket's entry in the folder; nothing listens on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // No one holds the pipe yet, so even opening it for reading is refused instead of waiting for a
  // writer.
  for (const char* path : {"C:\\SOCK", "C:\\NULL", "C:\\PIPE"})
    for (std::uint8_t mode : {0, 1, 2})
      EXPECT_EQ(files_->Open(path, mode).error, doserr::kAccessDenied) << path << " " << int{mode};

  // Held open at both ends by the test: a reader and a writer are there.
  const int other = open(C("pipe").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_EQ(write(other, "hello", 5), 5);
  const DosResult<std::uint16_t> r = files_->Open("C:\\PIPE", 0);
  ASSERT_TRUE(r.ok());
  // Takes "hello" out of the pipe before anything else is written. Both directions share one
  // queue, so leftover bytes would come ahead of "back".
  EXPECT_EQ(files_->Read(r.value, kBuffer, 5).value, 5);
  EXPECT_EQ(GetBytes(kBuffer, 5), "hello");
  const DosResult<std::uint16_t> w = files_->Open("C:\\PIPE", 1);
  ASSERT_TRUE(w.ok());
  PutBytes(kBuffer, "back");
  EXPECT_EQ(files_->Write(w.value, kBuffer, 4).value, 4);
  // One byte longer than the text and zeroed, so that it ends as a C string.
  char got[5] = {};
  EXPECT_EQ(read(other, got, 4), 4);
  EXPECT_STREQ(got, "back");
  // The test's descriptor counts as a writer too. It has to go along with w before the last read
  // can see the end of the pipe.
  close(other);
  (void)files_->Close(w.value);
  EXPECT_EQ(files_->Read(r.value, kBuffer, 5).value, 0);  // no writer left: the end
  (void)files_->Close(r.value);
  close(sock);
}

TEST_F(DosFilesTest, BrokenLinksAndPipesAreDeletedAndRenamedAsFiles) {
  fs::create_symlink(C("nowhere"), C("dangling"));
  ASSERT_EQ(mkfifo(C("pipe").c_str(), 0666), 0);
  EXPECT_EQ(files_->Delete("C:\\DANGLING"), 0);
  // Asks about the link itself; fs::exists follows the link and would have been false even before
  // the delete.
  EXPECT_FALSE(fs::is_symlink(C("dangling")));
  EXPECT_EQ(files_->Rename("C:\\PIPE", "C:\\TUBE"), 0);
  EXPECT_TRUE(fs::is_fifo(C("tube")));
  EXPECT_EQ(files_->Delete("C:\\TUBE"), 0);
  // Neither the link, the pipe nor its new name is left.
  EXPECT_EQ(Names("C:\\*.*", 0), std::vector<std::string>{});
}

TEST_F(DosFilesTest, AFolderLinkIsRemovedAsTheLink) {
  // The target has content, so removing it as a folder would be refused; the link can go because
  // the content is not its own.
  fs::create_directories(C("target/inner"));
  Touch(C("target/file.txt"), "kept");
  fs::create_directory_symlink(C("target"), C("dlink"));
  fs::create_symlink(C("target/file.txt"), C("flink"));
  EXPECT_TRUE(files_->IsLink("C:\\DLINK"));
  EXPECT_FALSE(files_->IsLink("C:\\TARGET"));
  EXPECT_EQ(files_->RemoveDirectory("C:\\FLINK"), doserr::kPathNotFound);  // a link to a file is no folder
  EXPECT_EQ(files_->Delete("C:\\DLINK"), doserr::kAccessDenied);         // nor a folder link a file
  EXPECT_EQ(files_->RemoveDirectory("C:\\DLINK"), 0);
  EXPECT_FALSE(fs::exists(C("dlink")));
  // The folder behind the link kept its file and its subfolder.
  EXPECT_EQ(Contents(C("target/file.txt")), "kept");
  EXPECT_TRUE(fs::is_directory(C("target/inner")));
  // The refused removal above left the file link alone.
  EXPECT_TRUE(fs::is_symlink(C("flink")));
}

TEST_F(DosFilesTest, AFolderThatMayNotBeSearchedIsNotEntered) {
  fs::create_directories(C("locked/inner"));
  fs::create_directories(C("blind"));
  Touch(C("blind/secret.txt"));
  // Opens the drive's root to other users, so a refusal comes from the folders below it.
  chmod(c_.c_str(), 0755);
  chmod(C("locked").c_str(), 0644);  // no search permission
  // The owner gets write and search, and others search alone, so a name inside can be reached but
  // not listed.
  chmod(C("blind").c_str(), 0311);   // search, but no reading
  // Created after the folders and their modes are set, which the lowered user could not do. It
  // ends before TearDown, which then deletes with the old rights again.
  testing_support::Unprivileged user;
  // As root the modes would not hold anyone back, and the refusals expected below would not come.
  if (!user.Applies()) GTEST_SKIP() << "permissions do not apply";
  EXPECT_EQ(files_->ChangeDirectory("C:\\LOCKED"), doserr::kAccessDenied);
  // The refused change left the current directory at the root.
  EXPECT_EQ(files_->CurrentDirectory(kC).value, "");
  // One that can be entered but not read lists "." and ".." to leave it by.
  ASSERT_EQ(files_->ChangeDirectory("C:\\BLIND"), 0);
  EXPECT_EQ(Names("*.*", 0x10), (std::vector<std::string>{".", ".."}));
  // The file is there, but a search works from the folder's listing, which cannot be read.
  EXPECT_EQ(files_->FindFirst("SECRET.TXT", 0), doserr::kNoMoreFiles);
  EXPECT_EQ(files_->ChangeDirectory(".."), 0);
}

TEST_F(DosFilesTest, ACurrentDirectoryRemovedOnTheHostStillHasItsWayOut) {
  fs::create_directories(C("gone"));
  ASSERT_EQ(files_->ChangeDirectory("C:\\GONE"), 0);
  fs::remove(C("gone"));
  // The folder no longer exists, yet the search succeeds with two made-up entries, so a program
  // can still offer the way up.
  const std::vector<Found> found = List("*.*", 0x10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, ".");
  EXPECT_EQ(found[1].name, "..");
  EXPECT_EQ(found[1].attributes, dosattr::kDirectory);
  EXPECT_EQ(files_->FindFirst("C:\\NOPE\\*.*", 0x10), doserr::kPathNotFound);  // only the current one
  // Going up works although the starting folder is missing, and it leads to the root.
  ASSERT_EQ(files_->ChangeDirectory(".."), 0);
  EXPECT_EQ(files_->CurrentDirectory(kC).value, "");
}

// A real read-only file system: the refusal comes from the host, not from an injected error.
TEST_F(DosFilesTest, WritesOnAReadOnlyFileSystemAreWriteProtect) {
  fs::create_directory(C("ro"));
  testing_support::ReadOnlyMount ro(C("ro"));
  if (!ro.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  Touch(C("ro/file.txt"), "kept");
  // From here on the host refuses writes with its own error. The file had to be written before.
  ASSERT_TRUE(ro.Seal());
  struct Case {
    const char* what;
    std::function<std::uint16_t()> call;
  };
  DosFiles& f = *files_;
  // Five ways to change the drive, and all must end in the same critical error and code.
  const Case cases[] = {
      {"delete", [&] { return f.Delete("C:\\RO\\FILE.TXT"); }},
      {"create over", [&] { return f.Create("C:\\RO\\FILE.TXT", 0).error; }},
      {"create new", [&] { return f.Create("C:\\RO\\NEW.TXT", 0).error; }},
      {"open to write", [&] { return f.Open("C:\\RO\\FILE.TXT", 1).error; }},
      {"rename", [&] { return f.Rename("C:\\RO\\FILE.TXT", "C:\\RO\\OTHER.TXT"); }},
  };
  for (const Case& c : cases) {
    // Installed anew for each case, which also empties the log, so the count of one belongs to
    // this call.
    InstallHandler({criterr::kFail});
    EXPECT_EQ(c.call(), doserr::kWriteProtect) << c.what;
    ASSERT_EQ(calls_.size(), 1u) << c.what;
    EXPECT_EQ(calls_[0].di & 0xFF, criterr::kWriteProtect) << c.what;
    EXPECT_EQ(calls_[0].ax & 0x0100, 0x0100) << c.what;  // writing
  }
  EXPECT_EQ(Contents(C("ro/file.txt")), "kept");
  // 0x21 has the read-only bit, which here comes from the mount.
  EXPECT_EQ(files_->GetAttributes("C:\\RO\\FILE.TXT").value, 0x21);
}

TEST_F(DosFilesTest, DosPathsOfHostPaths) {
  fs::create_directories(C("some folder/sub"));
  const std::string dos = "C:\\" + Alias("some folder") + "\\SUB";
  EXPECT_EQ(files_->DosPath(C("some folder/sub")), dos);
  // A root keeps its backslash, unlike the folders below it, which end without one.
  EXPECT_EQ(files_->DosPath(c_), "C:\\");
  // A slash at the end of the host path makes no difference.
  EXPECT_EQ(files_->DosPath(d_ + "/"), "D:\\");
  // The host's root lies outside the folders of both drives, so it has no DOS path.
  EXPECT_EQ(files_->DosPath("/"), std::nullopt);
  EXPECT_EQ(files_->HostPath(dos.c_str()), C("some folder/sub"));
  // A DOS path that leads to nothing has no host path; none is made up for it.
  EXPECT_EQ(files_->HostPath("C:\\NOPE"), std::nullopt);
}

// A path typed with long host names reaches those entries under their DOS names; a name that
// matches none, or several but for case, keeps MS-DOS's rules.
TEST_F(DosFilesTest, PathsTypedWithHostNames) {
  fs::create_directories(C("Long Folder.d/inner"));
  Touch(C("Long Folder.d/longlines.txt"));
  Touch(C("Long Folder.d/inner/data.tar.gz"));
  Touch(C("readme.txt"));
  Touch(C("Twin Name.txt"));
  Touch(C("twin name.txt"));
  const std::string folder = Alias("Long Folder.d"), lines = Alias("longlines.txt"), tar = Alias("data.tar.gz");
  ASSERT_EQ(files_->ChangeDirectory(("C:\\" + folder).c_str()), 0);
  const struct {
    const char* typed;
    std::optional<std::string> dos;
  } cases[] = {
      {"LONGLINES.TXT", lines},
      {"longlines.txt", lines},
      {"C:\\LONG FOLDER.D\\LONGLINES.TXT", "C:\\" + folder + "\\" + lines},
      {"\\long folder.d/inner\\DATA.TAR.GZ", "\\" + folder + "/inner\\" + tar},
      {"C:LONGLINES.TXT", "C:" + lines},
      {"INNER\\DATA.TAR.GZ", "INNER\\" + tar},
      {"..\\LONG FOLDER.D\\", "..\\" + folder + "\\"},
      {"LONGLINE.TXT", std::nullopt},  // a valid 8.3 name: as MS-DOS reads it
      {"\\README.TXT", std::nullopt},
      {"NEWLONGNAME.TXT", std::nullopt},  // no such entry
      {"\\TWIN NAME.TXT", std::nullopt},  // two entries but for case
      {"LONGLI*.TXT", std::nullopt},
      {"A:\\LONGLINES.TXT", std::nullopt},  // no medium
  };
  for (const auto& c : cases) EXPECT_EQ(files_->HostNamedPath(c.typed), c.dos) << c.typed;
  EXPECT_EQ(files_->HostNamedPath("\\twin name.txt"), "\\" + Alias("twin name.txt")) << "the one named exactly";
}

}  // namespace

namespace {

// A sibling made on the host never takes the alias of the current directory: paths through
// it still reach the folder that was entered.
TEST_F(DosFilesTest, TheCurrentDirectoryStaysTheFolderThatWasEntered) {
  fs::create_directories(C("long folder two"));
  std::ofstream(C("long folder two/mine.txt")) << "mine";
  const std::string entered = Alias("long folder two");
  ASSERT_EQ(files_->ChangeDirectory(("C:\\" + entered).c_str()), 0);
  EXPECT_EQ(files_->CurrentDirectory(0).value, entered);
  // Made after the directory was entered, and ahead of it in name order, so an alias given out by
  // order could now move to this folder.
  fs::create_directories(C("long folder one"));  // sorts first
  std::ofstream(C("long folder one/mine.txt")) << "other";
  const DosResult<std::uint16_t> h = files_->Open(("C:\\" + entered + "\\MINE.TXT").c_str(), 0);
  ASSERT_TRUE(h.ok());
  // This is also the transfer area, which is free to use because no search is under way.
  const FarPtr buffer{0x0000, 0x2000};
  // Four bytes are "mine"; the sibling's file has five, so a wrong folder shows in the count
  // already.
  ASSERT_EQ(files_->Read(h.value, buffer, 10).value, 4);
  EXPECT_EQ(GetBytes(buffer, 4), "mine");
  (void)files_->Close(h.value);
  // The relative path must lead to the entered folder just as the full one does.
  const DosResult<std::uint16_t> relative = files_->Open("MINE.TXT", 0);
  ASSERT_TRUE(relative.ok());
  (void)files_->Close(relative.value);
}

// A stamp tells whether the file a path names is still the one it was, unchanged: written to,
// touched, replaced (even by a copy with the same size and time), deleted or, for a name that
// named none, made.
TEST_F(DosFilesTest, AStampTellsAChangedReplacedDeletedOrNewFile) {
  const std::time_t old = LocalTimeT(2020, 1, 1, 0, 0, 0);
  const struct {
    const char* name;
    bool exists;
    std::function<void(const std::string&)> change;
    bool same;
  } cases[] = {
      {"left alone", true, [](const std::string&) {}, true},
      {"read", true, [](const std::string& p) { (void)Contents(p); }, true},
      {"appended", true, [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, false},
      {"touched", true, [](const std::string& p) { SetMtime(p, std::time(nullptr)); }, false},
      {"replaced by a copy", true,
       [old](const std::string& p) {
         fs::copy_file(p, p + ".new");
         SetMtime(p + ".new", old);
         fs::rename(p + ".new", p);
       },
       false},
      {"deleted", true, [](const std::string& p) { fs::remove(p); }, false},
      {"still missing", false, [](const std::string&) {}, true},
      {"made", false,
       [old](const std::string& p) {
         Touch(p);
         SetMtime(p, old);
       },
       false},
  };
  for (const auto& c : cases) {
    fs::remove(C("a.txt"));
    if (c.exists) {
      Touch(C("a.txt"), "text");
      SetMtime(C("a.txt"), old);
    }
    const std::optional<FileStamp> before = files_->StampOf("C:\\A.TXT");
    ASSERT_TRUE(before) << c.name;
    c.change(C("a.txt"));
    const std::optional<FileStamp> after = files_->StampOf("a.txt");
    ASSERT_TRUE(after) << c.name;
    EXPECT_EQ(*after == *before, c.same) << c.name;
  }
  // A handle's file has the stamp of its name; what cannot be looked at has none.
  Touch(C("a.txt"), "text");
  const DosResult<std::uint16_t> h = files_->Open("C:\\A.TXT", 0);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(files_->StampOf(h.value), files_->StampOf("C:\\A.TXT"));
  (void)files_->Close(h.value);
  EXPECT_FALSE(files_->StampOf(h.value));
  for (const char* path : {"A:\\A.TXT", "Q:\\A.TXT", "C:\\GONE\\A.TXT", "C:\\"})
    EXPECT_FALSE(files_->StampOf(path)) << path;
}

}  // namespace
