/*
 * Translates between host paths and DOS paths. A Folder pairs the host names of one directory with
 * their assigned DOS names, and FolderCache keeps such tables for as long as the directory's
 * status is unchanged. DosPathOf finds the drive that holds a host path, then goes down one
 * directory at a time, taking each DOS name from the cached table.
 */
#include "platform/dos_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/dos_names.h"

namespace platform {

// Sorting serves the binary search in FindHost and makes the input to the name assignment
// independent of directory order. The two lists are matched by index, so neither may be reordered
// afterwards.
Folder::Folder(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  std::vector<std::string> dos = AssignDosNames(hostNames);
  entries_.reserve(hostNames.size());
  for (std::size_t i = 0; i < hostNames.size(); ++i) entries_.push_back({std::move(hostNames[i]), std::move(dos[i])});
}

const Folder::Entry* Folder::FindDos(const std::string& dosName) const {
  // The index is built at the first lookup and points into entries_, which must not change from
  // then on.
  if (byDos_.empty() && !entries_.empty()) {
    byDos_.reserve(entries_.size());
    for (const Entry& e : entries_) byDos_.emplace(e.dos, &e);
  }
  const auto it = byDos_.find(dosName);
  // A name missing from the table is tried once more as the host name it would stand for.
  return it != byDos_.end() ? it->second : FindHost(HostNameFor(dosName));
}

const Folder::Entry* Folder::FindHost(const std::string& hostName) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), hostName,
                                   [](const Entry& e, const std::string& name) { return e.host < name; });
  return it != entries_.end() && it->host == hostName ? &*it : nullptr;
}

bool FolderCache::Stamp::operator==(const Stamp& o) const {
  return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
         ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
}

// Returns 0 or an errno value; on failure `out` is left as it was.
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
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return errno;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // saved before closedir, which may change it.
  errno = 0;
  while (const dirent* d = readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  closedir(dir);
  if (err) return err;
  out = std::make_shared<const Folder>(std::move(names));

  // Older than a coarse clock tick (at most 10 ms) with room to spare.
  constexpr std::int64_t kSettledNanos = 50'000'000;
  auto nanos = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  // Two changes within one clock tick can leave the same timestamps, so a fresh table cannot be
  // trusted to show up as stale. A directory changed 20 ms ago is not kept and is read again next
  // time; one changed 200 ms ago is kept.
  const std::int64_t settled = nanos(now) - kSettledNanos;
  if (nanos(st.st_mtim) < settled && nanos(st.st_ctim) < settled) {
    // A full cache gives up whichever entry comes first in the map, regardless of use. Replacing a
    // directory's own table needs no room.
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
  // realpath resolves links but needs an existing path; otherwise the path is only tidied as text,
  // and a trailing slash is dropped except for the root itself.
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string s = real;
    std::free(real);
    return s;
  }
  std::string s = std::filesystem::path(path).lexically_normal().string();
  if (s.size() > 1 && s.ends_with('/')) s.pop_back();
  return s;
}

// Only hostPath is made canonical here, so the drive roots must already be in that form.
std::optional<std::string> DosPathOf(const std::map<int, std::string>& drives, FolderCache& cache,
                                     const std::string& hostPath) {
  const std::string path = CanonicalHost(hostPath);
  auto holds = [&path](const std::string& root) {
    // The slash test keeps the root /srv/a from claiming /srv/ab.
    return path == root || (path.starts_with(root) && (root.ends_with('/') || path[root.size()] == '/'));
  };
  const std::pair<const int, std::string>* best = nullptr;
  // With nested roots the longest wins, so the path is given on the innermost drive.
  for (const auto& drive : drives)
    if (!drive.second.empty() && holds(drive.second) && (!best || drive.second.size() > best->second.size()))
      best = &drive;
  if (!best) return std::nullopt;

  std::string dos = std::string(1, static_cast<char>('A' + best->first)) + ":\\";
  std::string dir = best->second;
  std::size_t at = dir.size();
  while (at < path.size()) {
    // There is no slash to skip at the start when the drive root is "/", since `at` is then
    // already on the first name.
    if (path[at] == '/') ++at;
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, end - at);
    std::shared_ptr<const Folder> folder;
    if (cache.Get(dir, folder) != 0) return std::nullopt;
    const Folder::Entry* entry = folder->FindHost(name);
    if (!entry) return std::nullopt;
    if (!dos.ends_with('\\')) dos += '\\';
    dos += entry->dos;
    dir = JoinHost(dir, name);
    at = end;
  }
  return dos;
}

}  // namespace platform
