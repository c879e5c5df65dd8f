#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dos/dos_files.h"

namespace fuzz {

// A file of the fuzzer's drives that is not there any more as it was.
struct Loss {
  enum class Kind { Deleted, Renamed, Truncated, Rewritten };  // Rewritten: other bytes, or another file
  Kind kind;
  std::string path;  // host path before
  std::string to;    // Renamed: host path after
};

// What changed on the host since the last look.
struct Look {
  bool outside = false;       // something was written outside the drives' folders
  std::string outsideWhat;    // the first such change
  std::vector<Loss> losses;
  std::vector<std::string> created;  // regular files new since the last look
};

// The fuzzer's own folders: one per drive (C:, D: and the removable A:), the state folder that
// recovery files may go to, and, beside them, a folder that no drive reaches, all watched with
// inotify so that a look after a key costs a single read when nothing changed.
// Removes a world's folders, also those an episode made unreadable.
void RemoveWorld(const std::string& root);

class World {
 public:
  // Fills the drives with a few files and folders chosen by the seed.
  explicit World(std::uint64_t seed);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& root() const { return root_; }
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  platform::DriveSetup Drives() const;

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

  // The changes since the last look; the fuzzer's own changes are looked at with `Settle`.
  Look Take();
  void Settle() { Take(); }

 private:
  struct State {
    ino_t inode;
    off_t size;
    timespec modified;
  };
  void Watch(const std::string& folder);
  std::map<std::string, State> Scan();

  std::string root_;
  int inotify_ = -1;
  std::map<int, std::string> watched_;
  std::map<std::string, State> files_;
  std::uint64_t serial_ = 0;
};

}  // namespace fuzz
