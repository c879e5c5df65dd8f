#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_files.h"

namespace fuzz {

// What is kept of a regular file or a symbolic link of the fuzzer's folders.
struct Entry {
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  mode_t mode = 0;  // permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t links = 0;
  bool symlink = false;
  std::string target;  // a symbolic link's
};

// A file of the fuzzer's folders that is not there any more as it was.
struct Loss {
  // Rewritten: other bytes, or another file. Mode, Owner and Links: its permission bits, its
  // owner or group, or its number of hard links changed.
  enum class Kind { Deleted, Renamed, Truncated, Rewritten, Mode, Owner, Links };
  Kind kind;
  std::string path;  // host path before
  std::string to;    // Renamed: host path after
  Entry before, after;
};

// What changed on the host since the last look.
struct Look {
  bool outside = false;       // something was written outside the fuzzer's folders
  std::string outsideWhat;    // the first such change
  std::vector<Loss> losses;
  std::vector<std::string> created;  // regular files and links new since the last look
};

// Removes a world's folders, also those an episode made unreadable.
void RemoveWorld(const std::string& root);

// The fuzzer's own folders: one per drive (C:, D: and the removable A:), the state folder that
// recovery files may go to, a home and a temporary folder for the program's environment, and,
// beside them, a folder that no drive reaches. All are watched with inotify, so that a look
// after a key costs a single read when nothing changed and a read of the changed folders
// otherwise.
class World {
 public:
  // Fills the drives with files and folders chosen by the seed: names of every kind (aliases,
  // up to 255 bytes, not UTF-8), now and then a folder of hundreds of entries or a chain of
  // folders too deep for a current directory, symbolic and hard links, files of other modes
  // and owners.
  explicit World(std::uint64_t seed);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& root() const { return root_; }
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  // `startDeep`: in the deep chain's fifth level, on a drive of its own, when there is one.
  platform::DriveSetup Drives(bool startDeep) const;

  // Host changes, by paths relative to the root; each is taken as it comes (a path that has
  // gone is skipped), so that a shrunk sequence replays.
  void AddFile(const std::string& path, std::size_t size);
  void AddFolder(const std::string& path);
  void Remove(const std::string& path);
  void Rename(const std::string& from, const std::string& to);
  void Unreadable(const std::string& path);
  // Takes the medium out of A: or puts it back.
  void Eject(bool out);

  // A random existing entry under a drive folder (relative path), or "" when there is none.
  std::string Pick(std::mt19937_64& rng, bool foldersOnly) const;
  // The symbolic links whose target is the file at `hostPath`.
  std::vector<std::string> LinksTo(const std::string& hostPath) const;
  // The names of a file: its hard links.
  std::vector<std::string> NamesOf(ino_t inode) const;

  // The changes since the last look; the fuzzer's own changes are looked at with `Settle`.
  Look Take();
  void Settle() { Take(); }

 private:
  using Entries = std::map<std::string, Entry>;
  void Watch(const std::string& folder);
  // Reads one folder again: its files and links, and the whole of folders new in it.
  void Rescan(const std::string& folder, Entries& removed, Entries& added, Look& look);
  void ScanTree(const std::string& folder, Entries& added);
  void Forget(const std::string& folder, Entries& removed);
  void FillDrive(const std::string& drive, std::mt19937_64& rng);

  std::string root_;
  int inotify_ = -1;
  std::map<int, std::string> watched_;
  Entries files_;                         // by host path
  std::map<std::string, ino_t> folders_;  // every folder scanned, by host path
  std::uint64_t serial_ = 0;
  std::string deepStart_;  // a folder too deep for C:; "" for none
};

}  // namespace fuzz
