#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names_registry.h"
#include "dos/host_listing.h"

namespace platform {

// One host folder as DOS sees it: its host names in folder order (FolderOrder), each with
// the DOS name it is shown under, worked out when first asked for, and the kind its listing
// told (d_type). The program's own changes (a name made, removed or renamed) are made to it as
// they are made on the host, so that it need not be read again: names added wait aside, in
// order, until an index is asked for or there are many, and removed ones are dropped then.
class Folder {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The names in any order, without "." and "..".
  Folder(HostNames hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names);
  Folder(const std::vector<std::string>& hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names);

  // The entries by index, in folder order.
  std::size_t size() const;
  // NUL-terminated.
  std::string_view HostName(std::size_t i) const { return Name(At(i)); }
  std::string_view DosName(std::size_t i) const { return DosNameOf(At(i)); }
  std::uint8_t Type(std::size_t i) const { return At(i).type; }
  // The index of a host name, or kNone.
  std::size_t IndexOf(std::string_view hostName) const;

  // The DOS name of a host name here; "" when it is not here.
  std::string DosNameOf(std::string_view hostName) const;
  // The host name equal to `hostName`, else the only one equal to it but for case; "" when
  // there is none, or several and none equal.
  std::string HostIgnoringCase(std::string_view hostName) const;
  // Whether a name here differs from `hostName` in case only.
  bool HasCaseTwin(std::string_view hostName) const;

  struct Lookup {
    bool found = false;
    std::string host;  // the host name, or the one that a new file of this DOS name gets
    std::uint8_t type = 0;  // the listing's kind of a name found
  };
  // What a normalized DOS name stands for here: the host name it was given for; else the name
  // shown under it; else, for names created from DOS and shown under an alias, the host name
  // that the DOS name is created as.
  Lookup FindDos(const std::string& dosName) const;

  // A name made here (of kind `type`), or removed.
  void Add(std::string_view hostName, std::uint8_t type);
  void Remove(std::string_view hostName);

 private:
  struct Entry {
    std::uint32_t at;  // of the name, in bytes_
    std::uint8_t size, type;
    bool removed;
    std::uint8_t dosSize;  // 0 until the DOS name is worked out
    char dos[12];          // 8.3, so at most 12 characters
  };
  static constexpr std::size_t kAddedAside = 256;  // names added kept aside before they are merged in

  std::string_view Name(const Entry& e) const { return hosts_.Name(e.at, e.size); }
  std::string_view DosNameOf(Entry& e) const;
  // Sorts the entries once; with `merged`, also merges the added names in and drops the removed.
  void Settle(bool merged) const;
  Entry& At(std::size_t i) const {
    Settle(true);
    return entries_[i];
  }
  // The entry of a host name present, in either part, or null.
  Entry* Find(std::string_view hostName) const;

  HostNames hosts_;  // the names' bytes
  mutable std::vector<Entry> entries_;  // in folder order once sorted_
  mutable std::vector<Entry> added_;    // in folder order
  mutable bool sorted_ = false;
  mutable bool removed_ = false;  // some entries are marked removed
  FolderId id_;
  std::shared_ptr<DosNameRegistry> names_;
};

// The folders' tables, read from the host and kept while a folder's status is unchanged
// (modification and change times, size, inode). A table read while the folder had changed
// within a tick of a coarse file-system clock may miss a change that its status cannot show:
// it is read again at its next look. Within one command (see Within) a table looked at is
// taken as it is, without a look at the host, and the program's own changes are made to it.
class FolderCache {
 public:
  // Gives DOS names from `names` (a set of its own when null).
  explicit FolderCache(std::shared_ptr<DosNameRegistry> names = nullptr)
      : names_(names ? std::move(names) : std::make_shared<DosNameRegistry>()) {}
  // The command now running (which changes at every wait for a key): a table looked at in it
  // is not looked at again before the next. Nothing: every use looks (the default).
  void Within(std::optional<std::uint64_t> command) { command_ = command; }
  // The folder's table; 0 or the host errno of reading it.
  int Get(const std::string& hostDir, std::shared_ptr<const Folder>& out);
  // Whether a host folder is there, looked at as its table is.
  bool IsFolder(const std::string& hostDir);
  // The status of a folder whose table was looked at in this command (as stat(2) gave it
  // then), or null.
  const struct ::stat* StatusOf(const std::string& hostDir) const;
  // This process has just made, or removed, a name in a folder, or removed or renamed the
  // folder itself (Forget, which drops the folders inside it too): the kept table follows, or
  // is dropped where a search still holds it.
  void Added(const std::string& hostDir, std::string_view name, std::uint8_t type);
  void Removed(const std::string& hostDir, std::string_view name);
  void Forget(const std::string& hostDir);
  // The folder's own status changed (its permissions): it is looked at again at its next use.
  void Recheck(const std::string& hostDir) {
    if (const auto it = kept_.find(hostDir); it != kept_.end()) it->second.lookedIn.reset();
  }
  DosNameRegistry& names() { return *names_; }
  // A table without names, for a folder that cannot be read.
  std::shared_ptr<const Folder> Unread() const {
    return std::make_shared<const Folder>(HostNames{}, FolderId{}, names_);
  }

 private:
  struct Kept {
    struct ::stat status;
    bool current;  // the stamp still tells: the folder had settled when read, and this process has not changed it since
    std::optional<std::uint64_t> lookedIn;  // the command it was last looked at in
    std::uint64_t used;                     // when last used, to drop the least recent
    std::shared_ptr<Folder> folder;
  };
  static constexpr std::size_t kKeep = 16;
  // The kept table of a folder to change, if no search holds it; else it is dropped.
  Folder* Changing(const std::string& hostDir);

  std::shared_ptr<DosNameRegistry> names_;
  std::map<std::string, Kept> kept_;
  std::optional<std::uint64_t> command_;
  std::uint64_t uses_ = 0;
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
