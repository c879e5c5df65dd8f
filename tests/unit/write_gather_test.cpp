// Writes gathered into large blocks: they reach the host file before anything could see it
// otherwise, a full disk ends them exactly where straight writes end, and a closed file keeps
// no room it does not use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "support/fixture_folder.h"
#include "support/read_only_mount.h"
#include "support/still_host.h"

namespace {

namespace fs = std::filesystem;
using platform::DosFiles;
using platform::FarPtr;

constexpr FarPtr kBuffer{0, 0x3000};
constexpr std::uint16_t kChunk = 65535;  // the most one MS-DOS write moves

// Drive C: on a host folder.
struct Drive {
  explicit Drive(const std::string& folder) : root(folder) {
    platform::DriveSetup setup;
    setup.drives = {{2, folder}};
    files = std::make_unique<DosFiles>(machine, setup);
    files->SetTransferArea({0, 0x2000});
  }
  void Put(const std::string& bytes) {
    machine.memory().Write(platform::Memory::Linear(kBuffer.segment, kBuffer.offset),
                           reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::string Got(std::size_t n) const {
    std::string s(n, '\0');
    machine.memory().Read(platform::Memory::Linear(kBuffer.segment, kBuffer.offset), reinterpret_cast<std::uint8_t*>(s.data()), n);
    return s;
  }
  std::uint16_t Write(std::uint16_t h, const std::string& bytes) {
    Put(bytes);
    return files->Write(h, kBuffer, static_cast<std::uint16_t>(bytes.size())).value;
  }
  std::uintmax_t HostSize(const std::string& name) const { return fs::file_size(root + "/" + name); }

  testing_support::StillHost host;
  platform::Machine machine{platform::MachineConfig{}, host};
  std::string root;
  std::unique_ptr<DosFiles> files;
};

// Writes `bytes` dots at the handle's position, as writes of 65,535 bytes.
void Fill(Drive& d, std::uint16_t h, std::uint32_t bytes) {
  for (std::uint32_t done = 0; done < bytes;) {
    const std::uint32_t n = std::min<std::uint32_t>(kChunk, bytes - done);
    ASSERT_EQ(d.Write(h, std::string(n, '.')), n);
    done += n;
  }
}

// The first block of a file is written straight, the rest gathered.
constexpr std::uint32_t kFirstBlock = 256 * 1024;

TEST(GatheredWrites, ReachTheFileBeforeASeekAReadAnotherServiceOrAnotherHandle) {
  testing_support::FixtureFolder f;
  Drive d(f.path());
  constexpr std::uint32_t b = kFirstBlock;
  // A seek and a read on the same handle.
  const std::uint16_t h = d.files->Create("C:\\A.TXT", 0).value;
  Fill(d, h, b);
  EXPECT_EQ(d.Write(h, "hello"), 5);
  EXPECT_EQ(d.HostSize("a.txt"), b);  // still gathered
  EXPECT_EQ(d.files->Seek(h, 1, 0).value, b + 5);
  EXPECT_EQ(d.files->Seek(h, 0, b).value, b);
  EXPECT_EQ(d.files->Read(h, kBuffer, 10).value, 5);
  EXPECT_EQ(d.Got(5), "hello");
  // Another service, and the end of the file seen from the handle.
  EXPECT_EQ(d.files->Seek(h, 2, 0).value, b + 5);
  EXPECT_EQ(d.Write(h, " world"), 6);
  EXPECT_TRUE(d.files->GetAttributes("C:\\A.TXT").ok());
  EXPECT_EQ(d.HostSize("a.txt"), b + 11);
  // A handle of the same file opened before: its read sees the other's writes.
  const std::uint16_t r = d.files->Open("C:\\A.TXT", 0).value;
  EXPECT_EQ(d.files->Seek(r, 0, b).value, b);
  EXPECT_EQ(d.Write(h, "!"), 1);
  EXPECT_EQ(d.files->Read(r, kBuffer, 20).value, 12);
  EXPECT_EQ(d.Got(12), "hello world!");
  // Truncating at the position writes what came before first.
  EXPECT_EQ(d.Write(h, "??"), 2);
  EXPECT_EQ(d.files->Seek(h, 0, b + 12).value, b + 12);
  EXPECT_EQ(d.files->Write(h, kBuffer, 0).error, 0);
  EXPECT_EQ(d.files->Close(r), 0);
  EXPECT_EQ(d.files->Close(h), 0);
  EXPECT_EQ(d.HostSize("a.txt"), b + 12);
}

// A write goes where a seek or a read of the same handle left the position, in the part
// written straight and in the part gathered; a seek from where the writes ended finds it,
// also when they ended a block.
TEST(GatheredWrites, AWriteGoesWhereASeekOrAReadLeftThePosition) {
  for (const std::uint32_t base : {0u, kFirstBlock}) {
    testing_support::FixtureFolder f;
    Drive d(f.path());
    const std::uint16_t h = d.files->Create("C:\\A.TXT", 0).value;
    Fill(d, h, base);
    EXPECT_EQ(d.Write(h, "hello"), 5);
    EXPECT_EQ(d.files->Seek(h, 0, base).value, base);
    EXPECT_EQ(d.Write(h, "X"), 1);
    EXPECT_EQ(d.files->Read(h, kBuffer, 2).value, 2);
    EXPECT_EQ(d.Write(h, "Y"), 1);
    EXPECT_EQ(d.files->Seek(h, 1, 0).value, base + 4);
    EXPECT_EQ(d.files->Seek(h, 0, base + 5).value, base + 5);
    Fill(d, h, 2 * kFirstBlock - base - 5);
    EXPECT_EQ(d.files->Seek(h, 1, 0).value, 2 * kFirstBlock) << base;
    EXPECT_EQ(d.files->Close(h), 0);
    std::string bytes(5, '\0');
    const int fd = open((f.path() + "/a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(pread(fd, bytes.data(), 5, base), 5);
    close(fd);
    EXPECT_EQ(bytes, "XelYo") << base;
  }
}

TEST(GatheredWrites, ADateSetBeforeTheCloseStaysAndNoRoomIsKept) {
  testing_support::FixtureFolder f;
  Drive d(f.path());
  const std::uint16_t h = d.files->Create("C:\\B.BIN", 0).value;
  const std::string chunk(kChunk, 'x');
  for (int i = 0; i < 5; ++i) ASSERT_EQ(d.Write(h, chunk), kChunk);
  const std::uint16_t time = 10 << 11 | 20 << 5 | 15, date = (2003 - 1980) << 9 | 3 << 5 | 1;
  ASSERT_EQ(d.files->SetFileDateTime(h, time, date), 0);
  ASSERT_EQ(d.files->Close(h), 0);
  struct stat st {};
  ASSERT_EQ(stat((f.path() + "/b.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5 * kChunk);
  EXPECT_EQ(st.st_mtim.tv_sec, testing_support::LocalTimeT(2003, 3, 1, 10, 20, 30));
  EXPECT_LE(st.st_blocks * 512, 5 * kChunk + 64 * 1024);  // what is written, not what was reserved
}

// Writes of 65,535 bytes until the disk is full, as the copy makes them, and the counts they
// end with.
std::vector<std::uint16_t> FillWithDos(Drive& d) {
  const std::uint16_t h = d.files->Create("C:\\FULL.BIN", 0).value;
  d.Put(std::string(kChunk, 'f'));
  std::vector<std::uint16_t> counts;
  for (std::uint16_t n = kChunk; n == kChunk;) counts.push_back(n = d.files->Write(h, kBuffer, kChunk).value);
  counts.push_back(d.files->Write(h, kBuffer, kChunk).value);
  EXPECT_EQ(d.files->Close(h), 0);
  return counts;
}

std::vector<std::uint16_t> FillStraight(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  const std::string chunk(kChunk, 'f');
  std::vector<std::uint16_t> counts;
  for (std::uint16_t n = kChunk; n == kChunk;) {
    // A write that fails with nothing written is a count of 0 to MS-DOS.
    const ssize_t r = write(fd, chunk.data(), chunk.size());
    counts.push_back(n = static_cast<std::uint16_t>(r < 0 ? 0 : r));
  }
  const ssize_t r = write(fd, chunk.data(), chunk.size());
  counts.push_back(static_cast<std::uint16_t>(r < 0 ? 0 : r));
  close(fd);
  return counts;
}

TEST(GatheredWrites, AFullDiskEndsThemWhereStraightWritesEnd) {
  testing_support::FixtureFolder f;
  const std::string disk = f.path() + "/disk";
  fs::create_directory(disk);
  testing_support::ReadOnlyMount small(disk, "9m");  // several reservations' worth, and an odd end
  if (!small.Mounted()) GTEST_SKIP() << "no file system can be mounted here";
  const std::vector<std::uint16_t> straight = FillStraight(disk + "/straight.bin");
  const std::uintmax_t straightSize = fs::file_size(disk + "/straight.bin");
  fs::remove(disk + "/straight.bin");
  Drive d(disk);
  const std::vector<std::uint16_t> gathered = FillWithDos(d);
  EXPECT_EQ(gathered, straight);
  EXPECT_EQ(d.HostSize("full.bin"), straightSize);
  EXPECT_GT(straightSize, 8u << 20);
  // What was taken reached the disk.
  std::string bytes(straightSize, '\0');
  const int fd = open((disk + "/full.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(read(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(straightSize));
  close(fd);
  EXPECT_EQ(bytes.find_first_not_of('f'), std::string::npos);
}

}  // namespace
