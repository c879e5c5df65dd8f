#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_names_registry.h"
#include "machine/machine.h"

struct stat;

namespace platform {

// MS-DOS error codes the file services return.
namespace doserr {
constexpr std::uint16_t kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5, kInvalidHandle = 6, kInvalidAccess = 12, kInvalidDrive = 15;
constexpr std::uint16_t kCurrentDirectory = 16;
constexpr std::uint16_t kNotSameDevice = 17, kNoMoreFiles = 18, kWriteProtect = 19, kNotReady = 21;
constexpr std::uint16_t kWriteFault = 29, kReadFault = 30, kGeneralFailure = 31, kDiskFull = 39, kFileExists = 80;
constexpr std::uint16_t kFailOnCriticalError = 83;
}  // namespace doserr

// Attribute bits.
namespace dosattr {
constexpr std::uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08, kDirectory = 0x10,
                       kArchive = 0x20;
// Not one of MS-DOS's: a search shows it (unless strict) on a file the host would run as a
// program for the user, on a file system where the execute permission tells programs apart.
constexpr std::uint8_t kHostProgram = 0x80;
}

template <class T>
struct [[nodiscard]] DosResult {
  T value{};
  std::uint16_t error = 0;  // 0: success
  bool ok() const { return error == 0; }
};

// Which host file a DOS path named, or that it named none, with the file's size and
// modification time: compared with a later one, it tells whether the file was changed,
// replaced or deleted meanwhile. Only DosFiles makes one.
class FileStamp {
 public:
  FileStamp() = default;
  bool operator==(const FileStamp&) const = default;

 private:
  friend class DosFiles;
  FileStamp(bool exists, std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t seconds,
            std::int64_t nanoseconds)
      : exists_(exists), device_(device), inode_(inode), size_(size), seconds_(seconds), nanoseconds_(nanoseconds) {}
  bool exists_ = false;
  std::uint64_t device_ = 0, inode_ = 0;
  std::int64_t size_ = 0, seconds_ = 0, nanoseconds_ = 0;
};

// What function 36h returns.
struct FreeSpace {
  std::uint16_t sectorsPerCluster = 0, availableClusters = 0, bytesPerSector = 0, totalClusters = 0;
};

// The search record that find first and find next fill at the transfer area (43 bytes):
// 21 bytes of MS-DOS's own, then these fields.
namespace dta {
constexpr std::uint16_t kAttribute = 21, kTime = 22, kDate = 24, kSize = 26, kName = 30;  // name: 13 bytes
constexpr std::uint16_t kLength = 43;
constexpr std::size_t kNameBytes = 13;
}  // namespace dta

// A search record's fields, read from or written to the record at a far address.
struct SearchRecord {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0, date = 0;
  std::uint32_t size = 0;
  std::string name;

  static SearchRecord ReadFrom(const Memory& mem, FarPtr at) {
    return {mem.Read8(at.segment, at.offset + dta::kAttribute), mem.Read16(at.segment, at.offset + dta::kTime),
            mem.Read16(at.segment, at.offset + dta::kDate), mem.Read32(at.segment, at.offset + dta::kSize),
            mem.ReadString(Memory::Linear(at.segment, at.offset + dta::kName), dta::kNameBytes)};
  }
  // The name is NUL-padded to its 13 bytes.
  void WriteTo(Memory& mem, FarPtr at) const {
    mem.Write8(at.segment, at.offset + dta::kAttribute, attribute);
    mem.Write16(at.segment, at.offset + dta::kTime, time);
    mem.Write16(at.segment, at.offset + dta::kDate, date);
    mem.Write32(at.segment, at.offset + dta::kSize, size);
    const std::uint32_t nameAt = Memory::Linear(at.segment, at.offset + dta::kName);
    mem.Fill(nameAt, dta::kNameBytes, 0);
    mem.Write(nameAt, reinterpret_cast<const std::uint8_t*>(name.data()), std::min(name.size(), dta::kNameBytes));
  }
};

// The critical-error request that the file services raise through interrupt 24h; the
// handler answers in AL: 0 ignore, 1 retry, 2 abort, 3 fail.
namespace criterr {
constexpr std::uint8_t kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3;
constexpr std::uint8_t kWriteProtect = 0, kNotReady = 2, kWriteFault = 10, kReadFault = 11, kGeneralFailure = 12;
}  // namespace criterr

// Drive letters mapped to host folders (set up by the platform's settings).
struct DriveSetup {
  // Letter (0 = A) to host folder (absolute, without symbolic links); an empty folder is a
  // drive without a medium, and so is a folder that does not exist.
  std::map<int, std::string> drives;
  int currentDrive = 2;            // C:
  std::string currentDirectory;    // of the current drive, in DOS form without drive and leading backslash
  // The letters given to folders whose DOS paths would be too long (DosFiles::EnterDirectory).
  std::set<int> folderDrives;
  // The DOS names given so far, when some were worked out before the machine started (a new
  // set when null).
  std::shared_ptr<DosNameRegistry> names;
};

// The MS-DOS file, directory and drive services over host folders. Paths are NUL-terminated
// DOS paths in code page 437 (drive letter, backslashes); buffers and the transfer area are in
// the emulated memory.
class DosFiles {
 public:
  DosFiles(Machine& machine, DriveSetup setup);
  ~DosFiles();

  std::uint8_t SelectDrive(std::uint8_t drive);         // 0Eh: drive 0 = A; returns the number of drives
  std::uint8_t CurrentDrive();                          // 19h: 0 = A
  void SetTransferArea(FarPtr dta);                     // 1Ah: set it before the first 4Eh
  std::uint8_t DriveAllocation(std::uint8_t drive);     // 1Ch: drive 0 = current, 1 = A; sectors per cluster or FFh
  DosResult<FreeSpace> GetFreeSpace(std::uint8_t drive);  // 36h: drive 0 = current, 1 = A
  [[nodiscard]] std::uint16_t MakeDirectory(const char* path);        // 39h
  [[nodiscard]] std::uint16_t RemoveDirectory(const char* path);      // 3Ah
  [[nodiscard]] std::uint16_t ChangeDirectory(const char* path);      // 3Bh
  DosResult<std::uint16_t> Create(const char* path, std::uint8_t attributes);  // 3Ch
  DosResult<std::uint16_t> Open(const char* path, std::uint8_t mode);          // 3Dh: 0 read, 1 write, 2 both
  [[nodiscard]] std::uint16_t Close(std::uint16_t handle);                                   // 3Eh
  DosResult<std::uint16_t> Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count);   // 3Fh
  DosResult<std::uint16_t> Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count);  // 40h; 0 truncates
  [[nodiscard]] std::uint16_t Delete(const char* path);                                      // 41h
  DosResult<std::uint32_t> Seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset);  // 42h
  DosResult<std::uint8_t> GetAttributes(const char* path);                     // 43h, 00h
  [[nodiscard]] std::uint16_t SetAttributes(const char* path, std::uint8_t attributes);      // 43h, 01h
  DosResult<std::string> CurrentDirectory(std::uint8_t drive);                 // 47h: drive 0 = current, 1 = A
  [[nodiscard]] std::uint16_t FindFirst(const char* pattern, std::uint8_t attributes);       // 4Eh: fills the transfer area
  [[nodiscard]] std::uint16_t FindNext();                                                    // 4Fh
  [[nodiscard]] std::uint16_t Rename(const char* from, const char* to);                      // 56h
  DosResult<std::uint32_t> GetFileDateTime(std::uint16_t handle);              // 57h, 00h: time low, date high
  [[nodiscard]] std::uint16_t SetFileDateTime(std::uint16_t handle, std::uint16_t time, std::uint16_t date);  // 57h, 01h

  // Create (3Ch, normal attribute) for saving a file without risk to the one it replaces: the
  // handle writes a new file beside it, which takes its place only through CommitReplacement;
  // Close drops it and leaves the old file as it was.
  DosResult<std::uint16_t> CreateReplacement(const char* path);
  // Flushes, replaces the file and closes the handle. 0, or kDiskFull or another error with
  // the old file unchanged (the handle is closed either way). A handle on which a write failed,
  // ended short (kDiskFull) or had its error ignored is never committed: its error comes back.
  // Where the new bytes had to be written into the file itself and that failed half-way beyond
  // repair, `keptCopy` (if given) receives the host path of the old file's copy, which the
  // user is also told about once the screen has gone; otherwise it is emptied.
  [[nodiscard]] std::uint16_t CommitReplacement(std::uint16_t handle, std::string* keptCopy = nullptr);
  // CommitReplacement for many files at once: a replacement that takes its file's place by a
  // rename waits beside it, to be flushed with the others kept and put in place, in the order
  // kept, by CommitKeptReplacements (or before anything else looks at its file: its attributes
  // meanwhile are its own). Any other is committed at once. 0 or the error CommitReplacement
  // gives; the handle is closed either way.
  [[nodiscard]] std::uint16_t KeepReplacement(std::uint16_t handle);
  // Puts the kept replacements in place. 0, or the error of the first that could not take its
  // place, with the old file unchanged; those kept after it are dropped, leaving their files
  // as they were. `placed` counts those that took their places since the last call.
  [[nodiscard]] std::uint16_t CommitKeptReplacements(std::size_t& placed);

  // The stamp of the file a DOS path names (of its absence, when it names none), or of an
  // open handle's file; nothing when that cannot be told (no such drive or folder, no medium).
  std::optional<FileStamp> StampOf(const char* path);
  std::optional<FileStamp> StampOf(std::uint16_t handle);

  // Free space as 36h gives it (for its drive's current directory), but for the file system
  // that a path's file lies on, or the folder that would hold it.
  DosResult<FreeSpace> GetFreeSpaceAt(const char* path);
  // Change directory (3Bh), then the folder's drive is made current. Unless strict, a folder
  // whose DOS path would not fit a current directory gets a drive of its own (the first free
  // letter from D:, or one given back) and its root is entered; the root of such a drive lists
  // ".." for the folder's parent, on the drive it was entered from. Returns, when the path led
  // back there from such a root, the DOS name of the folder left, else "".
  DosResult<std::string> EnterDirectory(const char* path);
  // The DOS paths that the program keeps to use later (the editor's buffers' files): the
  // drives they name keep their folders.
  void KeepDrivesOf(std::function<std::vector<std::string>()> paths);

  // The host folder or file that a DOS path names (for running programs), if it exists.
  std::optional<std::string> HostPath(const char* path);
  // Whether two DOS paths name the same existing host file (one device and inode: through
  // "..", a symbolic link or a hard link).
  bool SameHostFile(const char* a, const char* b);
  // Whether a DOS path names a symbolic link on the host (a folder that is one is removed as
  // the link, with nothing deleted through it).
  bool IsLink(const char* path);
  // The host path that a word of a command line stands for, when it names an existing file or
  // folder in DOS form but not as typed on the host (other case, an alias, a drive letter,
  // backslashes); nothing when it needs no rewriting.
  std::optional<std::string> HostWord(const std::string& word);
  // The DOS form of a host path, if it lies on a drive.
  std::optional<std::string> DosPath(const std::string& hostPath);
  // A path typed with host names: each component that is no valid 8.3 name but is, ignoring
  // case, the host name of an entry of the folder before it becomes that entry's DOS name,
  // the rest staying as typed; nothing when no component does (MS-DOS's rules then apply).
  std::optional<std::string> HostNamedPath(const std::string& typed);

  // What a service does on the host, for injecting errors.
  enum class Operation {
    DriveInfo,  // 1Ch, 36h
    Find,       // 4Eh, 4Fh
    ChangeDirectory, MakeDirectory, RemoveDirectory, Create, Open, Read, Write, Delete, Rename,
    Attributes,    // 43h
    FileDateTime,  // 57h
    Flush,         // a kept replacement's bytes flushed before it takes its file's place
  };
  // For tests: the next `times` attempts of `op` on `drive` (0 = A) fail with `hostErrno`
  // instead of reaching the host, with what that error brings (EROFS, EIO and ENOMEDIUM a
  // critical error, ENOSPC a short write, ...); a retry is a new attempt.
  void InjectError(int drive, Operation op, int hostErrno, int times);

 private:
  struct Impl;
  static FileStamp StampOfStatus(const struct ::stat& st);
  // The host file or folder a DOS path names, as HostPath finds it, for the program's own use.
  std::optional<std::string> ExistingHost(const char* path);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
