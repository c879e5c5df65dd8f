#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dos/dos_drives.h"
#include "dos/dos_folders.h"
#include "dos/host_entry.h"
#include "dos/search_ahead.h"
#include "machine/machine.h"

namespace platform {

// A host folder held open, so that looking up each of its entries starts there.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(const std::string& path);
  FolderHandle(FolderHandle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FolderHandle& operator=(FolderHandle&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~FolderHandle();
  int fd() const { return fd_; }  // -1 when the folder could not be opened

 private:
  int fd_ = -1;
};

// A search that find first began and find next goes on with.
struct DosSearch {
  std::shared_ptr<const Folder> folder;
  std::string hostDir, parentDir;
  FolderHandle dir;  // where the entries' status is looked up
  std::optional<WriteCheck> writeCheck;
  std::string pattern;  // 11-character form
  std::uint8_t attributes = 0;
  int drive = 0;
  bool dots = false;      // "." and ".." come first, except in a drive's root
  std::uint32_t end = 0;  // the index after the last one to look at
  // The entries' status looked up ahead, in a large folder; it stands only while no other
  // service comes between (one may change what it found). Last: its threads use `dir`.
  std::unique_ptr<SearchAhead> ahead;
  std::uint64_t aheadService = 0;
};

// The directory searches (find first and next), which fill the transfer area, and the last
// few of them kept, so that interleaved searches keep their places. Errors are host errno
// values: ENOENT when no match is left.
class DosSearches {
 public:
  // `strict`: the records show MS-DOS's attributes alone.
  DosSearches(Memory& memory, DosDrives& drives, FolderCache& folders, bool strict)
      : memory_(memory), drives_(drives), folders_(folders), strict_(strict) {}

  void SetTransferArea(FarPtr dta) { dta_ = dta; }
  // Every service begins with this: any of them may change what a search found ahead.
  void ServiceBegins() { ++services_; }
  // Begins a search of `p` (its pattern in its folder) into `s`, with its first match.
  int First(const ParsedPath& p, std::uint8_t attributes, DosSearch& s);
  // Keeps a search begun, for find next; its number goes in the transfer area.
  void Keep(DosSearch s);
  // The kept search that the transfer area names, and the index it goes on from; null when
  // it is kept no longer.
  DosSearch* Resumed(std::uint32_t& index);
  // The next match from `index` (0 ".", 1 "..", then the folder's entries, up to the
  // search's end) into the transfer area.
  int Next(DosSearch& s, std::uint32_t& index);

 private:
  int Match(DosSearch& s, std::uint32_t& index);
  // The status of the folder's entry `i`, looked up ahead with the next ones where that
  // pays.
  std::optional<EntryInfo> InfoAt(DosSearch& s, std::size_t i);

  Memory& memory_;
  DosDrives& drives_;
  FolderCache& folders_;
  bool strict_;
  FarPtr dta_;
  std::map<std::uint32_t, DosSearch> kept_;
  std::uint32_t nextId_ = 1;
  std::uint64_t services_ = 0;
};

}  // namespace platform
