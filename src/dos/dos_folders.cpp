#include "dos/dos_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "dos/dos_names.h"

namespace platform {

Folder::Folder(HostNames hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names)
    : hosts_(std::move(hostNames)), id_(id), names_(std::move(names)) {
  entries_.reserve(hosts_.size());
  for (const HostNames::Entry& e : hosts_.entries()) entries_.push_back({e.at, e.size, e.type, false, 0, {}});
  hosts_.entries() = {};
}

namespace {
HostNames InOneBlock(const std::vector<std::string>& names) {
  HostNames block;
  for (const std::string& name : names) block.Add(name, 0);
  return block;
}
}  // namespace

Folder::Folder(const std::vector<std::string>& hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names)
    : Folder(InOneBlock(hostNames), id, std::move(names)) {}

namespace {

std::uint8_t UpperByte(char c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Puts entries in folder order. Many are sorted by eight characters past the beginning their
// names all share first, as one number, so that most comparisons read no name.
template <class Entry, class NameOf>
void SortInFolderOrder(std::vector<Entry>& entries, NameOf nameOf) {
  const auto inOrder = [&](const Entry& a, const Entry& b) { return FolderOrder(nameOf(a), nameOf(b)); };
  constexpr std::size_t kKeyedFrom = 4096;
  if (entries.size() < kKeyedFrom) {
    std::sort(entries.begin(), entries.end(), inOrder);
    return;
  }
  const std::string_view first = nameOf(entries.front());
  std::size_t shared = first.size();
  for (auto it = entries.begin(); it != entries.end() && shared > 0; ++it) {
    const std::string_view name = nameOf(*it);
    std::size_t k = 0;
    while (k < shared && k < name.size() && UpperByte(name[k]) == UpperByte(first[k])) ++k;
    shared = k;
  }
  struct Keyed {
    std::uint64_t key;  // the characters in one case, a name's end as 0
    Entry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (const Entry& e : entries) {
    const std::string_view name = nameOf(e);
    std::uint64_t key = 0;
    for (std::size_t k = shared; k < shared + 8; ++k) key = key << 8 | (k < name.size() ? UpperByte(name[k]) : 0);
    keyed.push_back({key, e});
  }
  std::sort(keyed.begin(), keyed.end(),
            [&](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : inOrder(a.entry, b.entry); });
  std::transform(keyed.begin(), keyed.end(), entries.begin(), [](const Keyed& k) { return k.entry; });
}

}  // namespace

void Folder::Settle(bool merged) const {
  const auto inOrder = [this](const Entry& a, const Entry& b) { return FolderOrder(Name(a), Name(b)); };
  if (!sorted_) {
    SortInFolderOrder(entries_, [this](const Entry& e) { return Name(e); });
    sorted_ = true;
  }
  if (!merged) return;
  if (!added_.empty()) {
    const auto mid = static_cast<std::ptrdiff_t>(entries_.size());
    entries_.insert(entries_.end(), added_.begin(), added_.end());
    std::inplace_merge(entries_.begin(), entries_.begin() + mid, entries_.end(), inOrder);
    added_.clear();
  }
  if (removed_) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
  removed_ = false;
}

std::size_t Folder::size() const {
  Settle(true);
  return entries_.size();
}

namespace {

// The entries of a part in folder order whose names equal `name` but for case.
template <class Entries, class NameOf>
auto CaseEqual(Entries& entries, std::string_view name, NameOf nameOf) {
  const auto from = std::lower_bound(entries.begin(), entries.end(), name,
                                     [&](const auto& e, std::string_view n) { return CompareIgnoringCase(nameOf(e), n) < 0; });
  auto to = from;
  while (to != entries.end() && CompareIgnoringCase(nameOf(*to), name) == 0) ++to;
  return std::pair{from, to};
}

}  // namespace

Folder::Entry* Folder::Find(std::string_view hostName) const {
  Settle(false);
  for (std::vector<Entry>* part : {&entries_, &added_}) {
    const auto [from, to] = CaseEqual(*part, hostName, [this](const Entry& e) { return Name(e); });
    for (auto it = from; it != to; ++it)
      if (!it->removed && Name(*it) == hostName) return &*it;
  }
  return nullptr;
}

std::size_t Folder::IndexOf(std::string_view hostName) const {
  Settle(true);
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), hostName,
                                   [this](const Entry& e, std::string_view n) { return FolderOrder(Name(e), n); });
  return at != entries_.end() && Name(*at) == hostName ? static_cast<std::size_t>(at - entries_.begin()) : kNone;
}

bool Folder::HasCaseTwin(std::string_view hostName) const {
  Settle(false);
  for (std::vector<Entry>* part : {&entries_, &added_}) {
    const auto [from, to] = CaseEqual(*part, hostName, [this](const Entry& e) { return Name(e); });
    for (auto it = from; it != to; ++it)
      if (!it->removed && Name(*it) != hostName) return true;
  }
  return false;
}

std::string_view Folder::DosNameOf(Entry& e) const {
  if (e.dosSize == 0) {
    const std::string dos = names_->DosNameOf(id_, Name(e), HasCaseTwin(Name(e)));
    e.dosSize = static_cast<std::uint8_t>(std::min(dos.size(), sizeof e.dos));
    std::copy_n(dos.begin(), e.dosSize, e.dos);
  }
  return {e.dos, e.dosSize};
}

std::string Folder::DosNameOf(std::string_view hostName) const {
  Entry* e = Find(hostName);
  return e ? std::string(DosNameOf(*e)) : "";
}

std::string Folder::HostIgnoringCase(std::string_view hostName) const {
  Settle(false);
  std::string found;
  std::size_t matches = 0;
  for (std::vector<Entry>* part : {&entries_, &added_}) {
    const auto [from, to] = CaseEqual(*part, hostName, [this](const Entry& e) { return Name(e); });
    for (auto it = from; it != to; ++it) {
      if (it->removed) continue;
      if (Name(*it) == hostName) return std::string(hostName);
      found = Name(*it);
      ++matches;
    }
  }
  return matches == 1 ? found : "";
}

Folder::Lookup Folder::FindDos(const std::string& dosName) const {
  auto lookup = [this](std::string host) {
    const Entry* e = Find(host);
    return Lookup{e != nullptr, std::move(host), e ? e->type : std::uint8_t{0}};
  };
  if (const std::optional<std::string_view> host = names_->HostOf(id_, dosName)) return lookup(std::string(*host));
  if (dosName.find('~') == std::string::npos) {
    // A plain name is one of the names equal to it but for case, if that is shown under it.
    Settle(false);
    for (std::vector<Entry>* part : {&entries_, &added_}) {
      const auto [from, to] = CaseEqual(*part, dosName, [this](const Entry& e) { return Name(e); });
      for (auto it = from; it != to; ++it)
        if (!it->removed && DosNameOf(*it) == dosName) return {true, std::string(Name(*it)), it->type};
    }
  } else {
    // An alias not given in this run (kept from an earlier one): the first name here that
    // would get it.
    Settle(true);
    for (Entry& e : entries_)
      if (e.dosSize == 0 && names_->NextAlias(Name(e)) == dosName && DosNameOf(e) == dosName)
        return {true, std::string(Name(e)), e.type};
  }
  return lookup(HostNameFor(dosName));
}

void Folder::Add(std::string_view hostName, std::uint8_t type) {
  if (Find(hostName)) return;
  const Entry e{hosts_.Store(hostName), static_cast<std::uint8_t>(hostName.size()), type, false, 0, {}};
  const auto at = std::lower_bound(added_.begin(), added_.end(), hostName,
                                   [this](const Entry& a, std::string_view n) { return FolderOrder(Name(a), n); });
  added_.insert(at, e);
  if (added_.size() > kAddedAside) Settle(true);
}

void Folder::Remove(std::string_view hostName) {
  Entry* e = Find(hostName);
  if (!e) return;
  if (e >= added_.data() && e < added_.data() + added_.size()) {
    added_.erase(added_.begin() + (e - added_.data()));
    return;
  }
  e->removed = true;
  removed_ = true;
}

namespace {

// Whether a folder's status is what it was: the same folder, not modified or changed since.
bool SameStatus(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_size == b.st_size;
}

}  // namespace

int FolderCache::Get(const std::string& hostDir, std::shared_ptr<const Folder>& out) {
  const auto it = kept_.find(hostDir);
  if (it != kept_.end() && command_ && it->second.lookedIn == command_) {
    it->second.used = ++uses_;
    out = it->second.folder;
    return 0;
  }
  // The status before the names: a change while reading makes the kept table stale.
  struct stat st {};
  if (stat(hostDir.c_str(), &st) != 0) {
    if (it != kept_.end()) kept_.erase(it);
    return errno;
  }
  if (it != kept_.end() && it->second.current && SameStatus(it->second.status, st)) {
    it->second.status = st;
    it->second.lookedIn = command_;
    it->second.used = ++uses_;
    out = it->second.folder;
    return 0;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  HostNames names;
  if (const int err = ReadHostFolder(hostDir, names)) return err;
  auto folder = std::make_shared<Folder>(std::move(names), FolderId{st.st_dev, st.st_ino}, names_);

  // Older than a coarse clock tick (at most 10 ms) with room to spare.
  constexpr std::int64_t kSettledNanos = 50'000'000;
  auto nanos = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  const std::int64_t settled = nanos(now) - kSettledNanos;
  if (it == kept_.end() && kept_.size() >= kKeep)
    kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                 [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  kept_[hostDir] = {st, nanos(st.st_mtim) < settled && nanos(st.st_ctim) < settled, command_, ++uses_, folder};
  out = std::move(folder);
  return 0;
}

bool FolderCache::IsFolder(const std::string& hostDir) {
  if (const auto it = kept_.find(hostDir); it != kept_.end() && command_ && it->second.lookedIn == command_) return true;
  struct stat st {};
  return stat(hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const struct stat* FolderCache::StatusOf(const std::string& hostDir) const {
  const auto it = kept_.find(hostDir);
  if (it == kept_.end() || !command_ || it->second.lookedIn != command_) return nullptr;
  return &it->second.status;
}

Folder* FolderCache::Changing(const std::string& hostDir) {
  const auto it = kept_.find(hostDir);
  if (it == kept_.end()) return nullptr;
  // A search going through the table keeps it as it was; the next use reads the folder.
  if (it->second.folder.use_count() > 1) {
    kept_.erase(it);
    return nullptr;
  }
  it->second.current = false;
  return it->second.folder.get();
}

void FolderCache::Added(const std::string& hostDir, std::string_view name, std::uint8_t type) {
  if (Folder* folder = Changing(hostDir)) folder->Add(name, type);
}

void FolderCache::Removed(const std::string& hostDir, std::string_view name) {
  if (Folder* folder = Changing(hostDir)) folder->Remove(name);
}

void FolderCache::Forget(const std::string& hostDir) {
  kept_.erase(hostDir);
  const std::string inside = JoinHost(hostDir, "");
  for (auto it = kept_.lower_bound(inside); it != kept_.end() && it->first.starts_with(inside);) it = kept_.erase(it);
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir.ends_with('/') ? dir + name : dir + '/' + name;
}

std::string CanonicalHost(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string s = real;
    std::free(real);
    return s;
  }
  std::string s = std::filesystem::path(path).lexically_normal().string();
  if (s.size() > 1 && s.ends_with('/')) s.pop_back();
  return s;
}

namespace {

// Whether a folder holds another name that differs from `name` in case only, found by trying
// the other spellings one by one (another entry, not the same one seen through a file system
// that ignores case); nothing when there are too many spellings to try.
std::optional<bool> HasCaseTwin(int dirFd, const std::string& name, const struct stat& entry) {
  constexpr std::size_t kMostLetters = 6;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z')) letters.push_back(i);
  if (letters.size() > kMostLetters) return std::nullopt;
  for (unsigned flips = 1; flips < (1u << letters.size()); ++flips) {
    std::string other = name;
    for (std::size_t k = 0; k < letters.size(); ++k)
      if (flips & (1u << k)) other[letters[k]] ^= 0x20;
    struct stat st {};
    if (fstatat(dirFd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_dev != entry.st_dev || st.st_ino != entry.st_ino))
      return true;
  }
  return false;
}

// The DOS name of one entry of a host folder, worked out without reading a large folder
// where that can be done (the path's folders are seldom read otherwise, and /usr/bin, where
// the shell is, holds thousands of names).
std::optional<std::string> DosNameIn(FolderCache& cache, const std::string& dir, const std::string& name) {
  constexpr off_t kSmallFolder = 16 * 1024;  // of the folder's own file: a few hundred names, read at once
  const int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat folder {}, entry {};
  const bool found = dirFd >= 0 && fstat(dirFd, &folder) == 0 && fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  std::optional<bool> twin;
  if (!found || PlainDosName(name).empty()) twin = false;
  else if (folder.st_size > kSmallFolder) twin = HasCaseTwin(dirFd, name, entry);
  if (dirFd >= 0) close(dirFd);
  if (!found) return std::nullopt;
  if (twin) return cache.names().DosNameOf(FolderId{folder.st_dev, folder.st_ino}, name, *twin);
  std::shared_ptr<const Folder> table;
  if (cache.Get(dir, table) != 0) return std::nullopt;
  std::string dos = table->DosNameOf(name);
  if (dos.empty()) return std::nullopt;
  return dos;
}

}  // namespace

std::optional<std::string> EntryDosName(FolderCache& cache, const std::string& dir, const std::string& name) {
  if (std::optional<std::string> shown = DosNameIn(cache, dir, name)) return shown;
  struct stat folder {}, entry {};
  std::shared_ptr<const Folder> table;
  if (name.empty() || stat(dir.c_str(), &folder) != 0 || lstat(JoinHost(dir, name).c_str(), &entry) == 0 ||
      cache.Get(dir, table) != 0)
    return std::nullopt;
  // A name beside one that differs from it in case only gets an alias, as in a listing.
  return cache.names().DosNameOf(FolderId{folder.st_dev, folder.st_ino}, name, table->HasCaseTwin(name));
}

std::optional<std::string> DosPathOf(const std::map<int, std::string>& drives, FolderCache& cache,
                                     const std::string& hostPath) {
  const std::string path = CanonicalHost(hostPath);
  auto holds = [&path](const std::string& root) {
    return path == root || (path.starts_with(root) && (root.ends_with('/') || path[root.size()] == '/'));
  };
  const std::pair<const int, std::string>* best = nullptr;
  for (const auto& drive : drives)
    if (!drive.second.empty() && holds(drive.second) && (!best || drive.second.size() > best->second.size()))
      best = &drive;
  if (!best) return std::nullopt;

  std::string dos = std::string(1, static_cast<char>('A' + best->first)) + ":\\";
  std::string dir = best->second;
  std::size_t at = dir.size();
  while (at < path.size()) {
    if (path[at] == '/') ++at;
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, end - at);
    const std::optional<std::string> dosName = DosNameIn(cache, dir, name);
    if (!dosName) return std::nullopt;
    if (!dos.ends_with('\\')) dos += '\\';
    dos += *dosName;
    dir = JoinHost(dir, name);
    at = end;
  }
  return dos;
}

}  // namespace platform
