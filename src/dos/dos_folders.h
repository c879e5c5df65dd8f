#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos_names_registry.h"
#include "dos/host_listing.h"

namespace platform {

// One host folder as DOS sees it, as it was when read: its host names in folder order
// (FolderOrder), each with the DOS name it is shown under. Both are worked out when first
// asked for: most reads of a large folder look at its first screenful only.
class Folder {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The names in any order, without "." and "..".
  Folder(HostNames hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names);
  Folder(const std::vector<std::string>& hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names);

  std::size_t size() const { return hosts_.size(); }
  // NUL-terminated.
  std::string_view HostName(std::size_t i) const {
    SortTo(i);
    return hosts_.Name(hosts_.entries()[i]);
  }
  std::string_view DosName(std::size_t i) const;
  // The index of a host name, or kNone.
  std::size_t FindHost(std::string_view hostName) const;
  // The index of the host name equal to `hostName`, else of the only one equal to it but for
  // case; kNone when there is none, or several and none equal.
  std::size_t FindHostIgnoringCase(std::string_view hostName) const;

  struct Lookup {
    std::size_t index = kNone;  // kNone: not in the folder
    std::string host;           // the host name, or the one that a new file of this DOS name gets
  };
  // What a normalized DOS name stands for here: the host name it was given for; else the name
  // shown under it; else, for names created from DOS and shown under an alias, the host name
  // that the DOS name is created as.
  Lookup FindDos(const std::string& dosName) const;

 private:
  // A DOS name (8.3, so at most 12 characters); size 0 until worked out.
  struct DosSlot {
    char text[12];
    std::uint8_t size;
  };
  static constexpr std::size_t kSlotsPerChunk = 512;
  using SlotChunk = std::array<DosSlot, kSlotsPerChunk>;

  // Puts the entries up to `i` in their places.
  void SortTo(std::size_t i) const;
  std::string_view Host(std::size_t i) const { return hosts_.Name(hosts_.entries()[i]); }
  DosSlot& Slot(std::size_t i) const;

  mutable HostNames hosts_;
  mutable std::size_t sorted_ = 0;  // how many from the first are in their places
  // The DOS names worked out, in chunks made when first needed.
  mutable std::vector<std::unique_ptr<SlotChunk>> dos_;
  // What the DOS names already given and looked up here stand for, which cannot change.
  mutable std::unordered_map<std::string, Lookup> given_;
  FolderId id_;
  std::shared_ptr<DosNameRegistry> names_;
};

// The folders' tables, read from the host and kept while a folder's status is unchanged
// (modification and change times, size, inode). A table is kept only when the folder had not
// changed for a while before it was read, so that a change within the same tick of a coarse
// file-system clock cannot hide behind an unchanged status.
class FolderCache {
 public:
  // Gives DOS names from `names` (a set of its own when null).
  explicit FolderCache(std::shared_ptr<DosNameRegistry> names = nullptr)
      : names_(names ? std::move(names) : std::make_shared<DosNameRegistry>()) {}
  // The folder's table; 0 or the host errno of reading it.
  int Get(const std::string& hostDir, std::shared_ptr<const Folder>& out);
  // Drops the table of a folder that this process has just changed.
  void Forget(const std::string& hostDir) { kept_.erase(hostDir); }
  DosNameRegistry& names() { return *names_; }
  // A table without names, for a folder that cannot be read.
  std::shared_ptr<const Folder> Unread() const {
    return std::make_shared<const Folder>(HostNames{}, FolderId{}, names_);
  }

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
  std::shared_ptr<DosNameRegistry> names_;
  std::map<std::string, Kept> kept_;
};

// Joins a host folder and a name.
std::string JoinHost(const std::string& dir, const std::string& name);

// The host path without symbolic links, or lexically cleaned up when it does not exist.
std::string CanonicalHost(const std::string& path);

// The DOS name of an entry of the host folder `dir`, as a listing of the folder shows it; for
// a name not there yet, the name under which a file created from DOS gets that host name.
// Nothing when the folder cannot be read.
std::optional<std::string> EntryDosName(FolderCache& cache, const std::string& dir, const std::string& name);

// The DOS path ("X:\DIR\NAME") of a host path on the drive whose folder holds it most
// closely, if it lies on one; `drives` maps letters (0 = A) to canonical host folders.
std::optional<std::string> DosPathOf(const std::map<int, std::string>& drives, FolderCache& cache,
                                     const std::string& hostPath);

}  // namespace platform
