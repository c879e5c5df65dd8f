#include "dos/dos_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "dos/dos_names.h"
#include "dos/host_access.h"

namespace platform {
namespace {
constexpr std::size_t kSearchesKept = 8;
constexpr std::uint16_t kDtaSearch = 0, kDtaIndex = 4;  // in the 21 bytes of MS-DOS's own
}  // namespace

FolderHandle::FolderHandle(const std::string& path) : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

int DosSearches::First(const ParsedPath& p, std::uint8_t attributes, DosSearch& s) {
  HostTarget t;
  if (const int err = drives_.ResolveForSearch(p, t)) return err;
  if (!t.exists) return ENOTDIR;
  // The root of a drive given to a folder lists ".." for the folder's parent.
  const bool givenRoot = p.names.empty() && drives_.HasParent(p.drive);
  s.hostDir = t.host;
  s.parentDir = givenRoot ? ParentHost(t.host) : t.parentHost;
  s.dir = FolderHandle(t.host);
  s.writeCheck = WriteCheckOf(s.dir.fd());
  s.attributes = attributes;
  s.drive = p.drive;
  s.dots = !p.names.empty() || givenRoot;
  if (const int got = folders_.Get(t.host, s.folder)) {
    // A subdirectory that cannot be read, or has gone, still lists "." and "..".
    if (!s.dots || CriticalCode(got, false) >= 0) return got == ENOENT ? ENOTDIR : got;
    s.folder = folders_.Unread();
  }
  std::uint32_t index = 0;
  const bool literal = p.pattern.find_first_of("*?") == std::string::npos && p.pattern != "." && p.pattern != "..";
  if (literal) {
    // One name: looked up as a path is, not matched against every name in the folder.
    const Folder::Lookup found = s.folder->FindDos(p.pattern);
    if (!found.found) return ENOENT;
    s.pattern = std::string(11, '?');
    index = static_cast<std::uint32_t>(s.folder->IndexOf(found.host) + 2);
    s.end = index + 1;
  } else {
    s.pattern = DosPatternForm(p.pattern);
    s.end = static_cast<std::uint32_t>(s.folder->size() + 2);
  }
  return Next(s, index);
}

void DosSearches::Keep(DosSearch s) {
  if (kept_.size() >= kSearchesKept) kept_.erase(kept_.begin());
  const std::uint32_t id = nextId_++;
  kept_[id] = std::move(s);
  memory_.Write32(dta_.segment, dta_.offset + kDtaSearch, id);
}

DosSearch* DosSearches::Resumed(std::uint32_t& index) {
  const auto it = kept_.find(memory_.Read32(dta_.segment, dta_.offset + kDtaSearch));
  if (it == kept_.end()) return nullptr;
  index = memory_.Read32(dta_.segment, dta_.offset + kDtaIndex);
  return &it->second;
}

std::optional<EntryInfo> DosSearches::InfoAt(DosSearch& s, std::size_t i) {
  const Folder& folder = *s.folder;
  // Found ahead in this service or in the find next before it, with no other between.
  const bool fresh = s.aheadService == services_ || s.aheadService + 1 == services_;
  SearchAhead::Found* found = s.ahead && fresh ? s.ahead->At(i) : nullptr;
  if (!found) {
    s.ahead.reset();
    // Only a search that every name matches, of a large folder, is worth it, and only where
    // several cores can share the work; the names are not given ahead of their turn.
    constexpr std::size_t kWorthIt = 2048;
    static const unsigned cores = std::thread::hardware_concurrency();  // read from a file each time it is asked
    if (s.end - 2 - i < kWorthIt || cores < 2 || s.pattern.find_first_not_of('?') != std::string::npos)
      return InfoOf(s.dir.fd(), folder.HostName(i).data(), HiddenHost(folder.HostName(i)),
                    s.writeCheck ? &*s.writeCheck : nullptr);
    s.ahead = std::make_unique<SearchAhead>(s.folder, s.dir.fd(), s.writeCheck, s.attributes & dosattr::kHidden, i,
                                            s.end - 2, std::min(cores - 1, 7u));
    found = s.ahead->At(i);
  }
  s.aheadService = services_;
  if (found->info) PackTime(found->time, found->info->time, found->info->date);
  return found->info;
}

int DosSearches::Next(DosSearch& s, std::uint32_t& index) {
  const int err = s.folder ? Match(s, index) : ENOENT;
  // A search at its end lets go of the folder's table, which the program's own changes may
  // then change in place.
  if (index >= s.end) {
    s.ahead.reset();
    s.folder.reset();
  }
  return err;
}

int DosSearches::Match(DosSearch& s, std::uint32_t& index) {
  const Folder& folder = *s.folder;
  for (; index < s.end; ++index) {
    std::optional<EntryInfo> info;
    std::string_view dosName = index == 0 ? "." : "..";
    bool hidden = false;
    if (index < 2) {
      if (!s.dots || !MatchesDosPattern(s.pattern, dosName)) continue;
      // A subdirectory has both, as on MS-DOS, even when its host folder has gone.
      info = InfoOf(AT_FDCWD, (index == 0 ? s.hostDir : s.parentDir).c_str(), false)
                 .value_or(EntryInfo{dosattr::kDirectory, 0, 0, kDosEpoch});
      info->attributes = dosattr::kDirectory;
    } else {
      const std::size_t i = index - 2;
      hidden = HiddenHost(folder.HostName(i));
      if (hidden && !(s.attributes & dosattr::kHidden)) continue;
      dosName = folder.DosName(i);
      if (!MatchesDosPattern(s.pattern, dosName)) continue;
      info = InfoAt(s, i);
    }
    constexpr std::uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    if (!info || (info->attributes & kSpecial & ~s.attributes)) continue;
    if (info->program && !strict_) info->attributes |= dosattr::kHostProgram;
    SearchRecord{info->attributes, info->time, info->date, info->size, std::string(dosName)}.WriteTo(memory_, dta_);
    memory_.Write32(dta_.segment, dta_.offset + kDtaIndex, ++index);
    return 0;
  }
  return ENOENT;
}

}  // namespace platform
