#pragma once
#include <cstddef>
#include <cstdint>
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
  std::uint16_t Parse(const char* path, ParsedPath& out, PathUse use = PathUse::Any) const;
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

 private:
  const std::vector<std::string>& CurrentNames(int drive) const;

  Machine& machine_;
  FolderCache& folders_;
  std::map<int, std::string> roots_;
  int current_;
  std::map<int, std::vector<std::string>> cwd_;
  std::map<int, std::string> cwdHost_;        // the host folder each current directory was entered as
  std::map<int, std::uint64_t> mediumSeen_;  // drive to the wait for a key it was last found at
};

}  // namespace platform
