#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_files.h"
#include "dos/dos_folders.h"
#include "machine/machine.h"

namespace platform {

// A DOS path as read on the drives.
struct ParsedPath {
  int drive = 0;
  std::vector<std::string> names;  // from the root, "." and ".." worked out
  std::string pattern;             // the last component, normalized, for a search
};

// Where a DOS path leads on the host.
struct HostTarget {
  std::string host, parentHost;  // for a missing name: the host path a create makes
  std::string name;              // the DOS name of the last component
  bool exists = true;
  std::uint8_t type = 0;         // the kind its folder's listing told (d_type), when it exists
};

// What a path is read for.
enum class PathUse {
  Any,
  File,    // a file to create: a path whose last part names a folder (empty, "." or "..") is refused
  Search,  // find first: its last part is the pattern
};

constexpr std::size_t kMaxCurrentDirectory = 63;  // 64 bytes with the terminating NUL

// A folder's names from the root in DOS form, without drive and leading backslash.
std::string JoinDos(const std::vector<std::string>& names);
// The host folder that holds a host path ("/" for the root's entries).
std::string ParentHost(const std::string& host);

// The drives, each a host folder, with their current directories: where the DOS paths on
// them lead on the host. Host errors are errno values, DOS ones MS-DOS's codes.
class DosDrives {
 public:
  DosDrives(Machine& machine, FolderCache& folders, DriveSetup setup);

  // Letter (0 = A) to host folder; an empty folder is a drive without a medium.
  const std::map<int, std::string>& roots() const { return roots_; }
  const std::string& Root(int drive) const { return roots_.at(drive); }
  int current() const { return current_; }
  // Makes a drive (0 = A) current, if there is one.
  void Select(int drive);
  // Drive 0 = current, 1 = A; -1 when there is no such drive.
  int DriveIndex(std::uint8_t drive) const;
  // Whether a drive has its medium (its host folder). Looked at once between two waits for a
  // key, that is once per command, rather than on every call of a service.
  bool MediumPresent(int drive);

  // Reads a path on the drives; 0 or kPathNotFound (kNoMoreFiles for a search without a pattern).
  // A ".." in the root of a drive given to a folder leads to that folder's parent (ParentOf).
  std::uint16_t Parse(const char* path, ParsedPath& out, PathUse use = PathUse::Any);
  // Finds the host entries of a path; ENOTDIR when a folder on the way is missing.
  int Resolve(const ParsedPath& p, HostTarget& t);
  // Resolve for a search, where the current directory removed on the host is still the
  // folder it was entered as, which lists "." and ".." to leave it by.
  int ResolveForSearch(const ParsedPath& p, HostTarget& t);
  // The host file or folder a DOS path names, if it exists.
  std::optional<std::string> ExistingHost(const char* path);
  // A path typed with host names in DOS form (see DosFiles::HostNamedPath).
  std::optional<std::string> HostNamedPath(const std::string& typed);

  std::string CurrentDirectory(int drive) const { return JoinDos(CurrentNames(drive)); }
  bool IsCurrentDirectory(const ParsedPath& p) const { return p.names == CurrentNames(p.drive); }
  // The host folder that a drive's current directory was entered as, or null.
  const std::string* EnteredHost(int drive) const;
  // Makes `p` its drive's current directory, entered as the host folder `host`.
  void SetCurrentDirectory(const ParsedPath& p, const std::string& host);

  // Drives given to folders whose DOS paths would not fit a current directory (not while
  // strict): their roots list ".." for the folder's parent, and a letter no longer in use
  // goes to another folder once every one from D: is taken.
  bool HasParent(int drive) const { return !machine_.Strict() && given_.contains(drive); }
  // Where ".." leads from the root of such a drive: the folder it was entered from, on that
  // folder's drive while the drive still has its root of then, else on the drive that holds
  // the folder's parent most closely. False for any other drive.
  bool ParentOf(int drive, ParsedPath& out);
  // The DOS name of such a drive's folder in its parent (ParentOf).
  std::string NameInParent(int drive);
  // The drive for a host folder entered from `from` (its path on its drive, too long there):
  // the drive whose root it is, else the first free letter from D:, else the least recently
  // used of the drives given to folders that `inUse` does not claim (the current one always
  // is), taken from its folder. -1 when there is none.
  int DriveFor(const std::string& host, const ParsedPath& from, const std::function<bool(int)>& inUse);

 private:
  const std::vector<std::string>& CurrentNames(int drive) const;
  void Used(int drive);

  // A drive given to a folder: where it was entered from, and when it was last used.
  struct GivenDrive {
    int from = -1;  // unknown: given at start-up
    std::string fromRoot;
    std::vector<std::string> fromNames;
    std::string name;  // the folder's DOS name there
    std::uint64_t used = 0;
  };

  Machine& machine_;
  FolderCache& folders_;
  std::map<int, std::string> roots_;
  int current_;
  std::map<int, std::vector<std::string>> cwd_;
  std::map<int, std::string> cwdHost_;        // the host folder each current directory was entered as
  std::map<int, std::uint64_t> mediumSeen_;  // drive to the wait for a key it was last found at
  std::map<int, GivenDrive> given_;
  std::uint64_t uses_ = 0;
};

}  // namespace platform
