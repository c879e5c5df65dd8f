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
    : hosts_(std::move(hostNames)),
      dos_((hosts_.size() + kSlotsPerChunk - 1) / kSlotsPerChunk),
      id_(id),
      names_(std::move(names)) {}

namespace {
HostNames InOneBlock(const std::vector<std::string>& names) {
  HostNames block;
  for (const std::string& name : names) block.Add(name);
  return block;
}
}  // namespace

Folder::Folder(const std::vector<std::string>& hostNames, FolderId id, std::shared_ptr<DosNameRegistry> names)
    : Folder(InOneBlock(hostNames), id, std::move(names)) {}

void Folder::SortTo(std::size_t i) const {
  if (i < sorted_ || sorted_ == size()) return;
  auto& entries = hosts_.entries();
  const auto inOrder = [this](const HostNames::Entry& a, const HostNames::Entry& b) {
    return FolderOrder(hosts_.Name(a), hosts_.Name(b));
  };
  // More than the screen's table of 480 entries, "." and ".." holds.
  constexpr std::size_t kFirstPart = 512;
  if (sorted_ == 0 && i < kFirstPart && size() > kFirstPart) {
    const auto part = entries.begin() + kFirstPart;
    std::nth_element(entries.begin(), part, entries.end(), inOrder);
    std::sort(entries.begin(), part, inOrder);
    sorted_ = kFirstPart + 1;  // nth_element put that one in its place too
    return;
  }
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(sorted_), entries.end(), inOrder);
  sorted_ = size();
}

Folder::DosSlot& Folder::Slot(std::size_t i) const {
  std::unique_ptr<SlotChunk>& chunk = dos_[i / kSlotsPerChunk];
  if (!chunk) chunk = std::make_unique<SlotChunk>();
  return (*chunk)[i % kSlotsPerChunk];
}

std::string_view Folder::DosName(std::size_t i) const {
  DosSlot& slot = Slot(i);
  if (slot.size == 0) {
    // Names that differ in case only stand side by side in folder order.
    SortTo(std::min(i + 1, size() - 1));
    auto twin = [this, i](std::size_t j) { return j < size() && CompareIgnoringCase(Host(i), Host(j)) == 0; };
    const std::string dos = names_->DosNameOf(id_, std::string(Host(i)), twin(i - 1) || twin(i + 1));
    slot.size = static_cast<std::uint8_t>(std::min(dos.size(), sizeof slot.text));
    std::copy_n(dos.begin(), slot.size, slot.text);
  }
  return {slot.text, slot.size};
}

std::size_t Folder::FindHost(std::string_view hostName) const {
  if (size() == 0) return kNone;
  SortTo(size() - 1);
  const auto& entries = hosts_.entries();
  const auto at = std::lower_bound(entries.begin(), entries.end(), hostName,
                                   [this](const HostNames::Entry& e, std::string_view n) { return FolderOrder(hosts_.Name(e), n); });
  return at != entries.end() && hosts_.Name(*at) == hostName ? static_cast<std::size_t>(at - entries.begin()) : kNone;
}

std::size_t Folder::FindHostIgnoringCase(std::string_view hostName) const {
  if (size() == 0) return kNone;
  SortTo(size() - 1);
  const auto& entries = hosts_.entries();
  auto at = std::lower_bound(
      entries.begin(), entries.end(), hostName,
      [this](const HostNames::Entry& e, std::string_view n) { return CompareIgnoringCase(hosts_.Name(e), n) < 0; });
  std::size_t found = kNone, matches = 0;
  for (; at != entries.end() && CompareIgnoringCase(hosts_.Name(*at), hostName) == 0; ++at) {
    const auto i = static_cast<std::size_t>(at - entries.begin());
    if (Host(i) == hostName) return i;
    found = i;
    ++matches;
  }
  return matches == 1 ? found : kNone;
}

Folder::Lookup Folder::FindDos(const std::string& dosName) const {
  if (const auto it = given_.find(dosName); it != given_.end()) return it->second;
  if (const std::string* host = names_->HostOf(id_, dosName))
    return given_.emplace(dosName, Lookup{FindHost(*host), *host}).first->second;
  if (size() > 0) SortTo(size() - 1);
  if (dosName.find('~') == std::string::npos) {
    // A plain name is one of the names equal to it but for case, if that is shown under it.
    const auto& entries = hosts_.entries();
    auto at = std::lower_bound(entries.begin(), entries.end(), dosName, [this](const HostNames::Entry& e, const std::string& n) {
      return CompareIgnoringCase(hosts_.Name(e), n) < 0;
    });
    for (; at != entries.end() && CompareIgnoringCase(hosts_.Name(*at), dosName) == 0; ++at) {
      const auto i = static_cast<std::size_t>(at - entries.begin());
      if (DosName(i) == dosName) return {i, std::string(Host(i))};
    }
  } else {
    // An alias not given in this run (kept from an earlier one): the first name here that
    // would get it.
    for (std::size_t i = 0; i < size(); ++i)
      if (Slot(i).size == 0 && names_->NextAlias(std::string(Host(i))) == dosName && DosName(i) == dosName)
        return {i, std::string(Host(i))};
  }
  std::string host = HostNameFor(dosName);
  return {FindHost(host), host};
}

bool FolderCache::Stamp::operator==(const Stamp& o) const {
  return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
         ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
}

int FolderCache::Get(const std::string& hostDir, std::shared_ptr<const Folder>& out) {
  // The status before the names: a change while reading makes the kept table stale.
  struct stat st {};
  if (stat(hostDir.c_str(), &st) != 0) return errno;
  const Stamp stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size};
  const auto it = kept_.find(hostDir);
  if (it != kept_.end() && it->second.stamp == stamp) {
    out = it->second.folder;
    return 0;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  HostNames names;
  if (const int err = ReadHostFolder(hostDir, names)) return err;
  out = std::make_shared<const Folder>(std::move(names), FolderId{st.st_dev, st.st_ino}, names_);

  // Older than a coarse clock tick (at most 10 ms) with room to spare.
  constexpr std::int64_t kSettledNanos = 50'000'000;
  auto nanos = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  const std::int64_t settled = nanos(now) - kSettledNanos;
  if (nanos(st.st_mtim) < settled && nanos(st.st_ctim) < settled) {
    if (kept_.size() >= kKeep && !kept_.contains(hostDir)) kept_.erase(kept_.begin());
    kept_[hostDir] = {stamp, out};
  } else {
    kept_.erase(hostDir);
  }
  return 0;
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
  const std::size_t i = table->FindHost(name);
  if (i == Folder::kNone) return std::nullopt;
  return std::string(table->DosName(i));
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
  bool twin = false;
  for (std::size_t i = 0; i < table->size() && !twin; ++i) twin = CompareIgnoringCase(table->HostName(i), name) == 0;
  return cache.names().DosNameOf(FolderId{folder.st_dev, folder.st_ino}, name, twin);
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
