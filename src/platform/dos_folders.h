#pragma once
#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// One host folder as DOS sees it: its names sorted by host name, each with its DOS name.
class Folder {
 public:
  struct Entry {
    std::string host, dos;
  };
  // `hostNames` in any order, without "." and "..".
  explicit Folder(std::vector<std::string> hostNames);

  const std::vector<Entry>& entries() const { return entries_; }
  // The entry a normalized DOS name stands for: its DOS name, or else (for names created from
  // DOS that are shown under an alias) the host name that the DOS name is created as.
  const Entry* FindDos(const std::string& dosName) const;
  const Entry* FindHost(const std::string& hostName) const;

 private:
  std::vector<Entry> entries_;
  // Built on the first lookup: reading the folder for the screen needs no index.
  mutable std::unordered_map<std::string_view, const Entry*> byDos_;
};

// The folders' tables, read from the host and kept while a folder's status is unchanged
// (modification and change times, size, inode). A table is kept only when the folder had not
// changed for a while before it was read, so that a change within the same tick of a coarse
// file-system clock cannot hide behind an unchanged status.
class FolderCache {
 public:
  // The folder's table; 0 or the host errno of reading it.
  int Get(const std::string& hostDir, std::shared_ptr<const Folder>& out);
  // Drops the table of a folder that this process has just changed.
  void Forget(const std::string& hostDir) { kept_.erase(hostDir); }

 private:
  struct Stamp {
    dev_t dev;
    ino_t ino;
    timespec mtime, ctime;
    off_t size;
    bool operator==(const Stamp& o) const;
  };
  struct Kept {
    Stamp stamp;
    std::shared_ptr<const Folder> folder;
  };
  static constexpr std::size_t kKeep = 16;
  std::map<std::string, Kept> kept_;
};

// Joins a host folder and a name.
std::string JoinHost(const std::string& dir, const std::string& name);

// The host path without symbolic links, or lexically cleaned up when it does not exist.
std::string CanonicalHost(const std::string& path);

// The DOS path ("X:\DIR\NAME") of a host path on the drive whose folder holds it most
// closely, if it lies on one; `drives` maps letters (0 = A) to canonical host folders.
std::optional<std::string> DosPathOf(const std::map<int, std::string>& drives, FolderCache& cache,
                                     const std::string& hostPath);

}  // namespace platform
