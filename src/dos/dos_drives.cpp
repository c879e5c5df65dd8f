#include "dos/dos_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "dos/dos_names.h"
#include "machine/cp437.h"

namespace platform {
namespace {

// A path whose last part is empty (it ends in a separator or a drive), "." or ".." names a
// folder: no file is created for it, not even when that folder has gone.
bool NamesAFolder(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return last.empty() || last == "." || last == "..";
}

// A typed name as the host spells it: code page 437 in UTF-8.
std::string Utf8Of(std::string_view typed) {
  std::string s;
  for (char c : typed) AppendUtf8(s, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return s;
}

}  // namespace

std::string ParentHost(const std::string& host) { return host.substr(0, std::max<std::size_t>(host.rfind('/'), 1)); }

std::string JoinDos(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "\\") + n;
  return s;
}

DosDrives::DosDrives(Machine& machine, FolderCache& folders, DriveSetup setup)
    : machine_(machine), folders_(folders), roots_(std::move(setup.drives)), current_(setup.currentDrive) {
  for (const int drive : setup.folderDrives)
    if (roots_.contains(drive)) given_[drive];
  std::vector<std::string>& names = cwd_[current_];
  const std::string& dir = setup.currentDirectory;
  for (std::size_t at = 0; at < dir.size();) {
    const std::size_t end = std::min(dir.find('\\', at), dir.size());
    if (end > at) names.push_back(NormalizeDosName(std::string_view(dir).substr(at, end - at)));
    at = end + 1;
  }
  const ParsedPath start{current_, names, ""};
  if (HostTarget t; roots_.contains(current_) && Resolve(start, t) == 0 && t.exists) cwdHost_[current_] = t.host;
}

void DosDrives::Select(int drive) {
  if (!roots_.contains(drive)) return;
  Used(current_);  // the drive left was in use until now
  current_ = drive;
  Used(drive);
}

void DosDrives::Used(int drive) {
  if (const auto it = given_.find(drive); it != given_.end()) it->second.used = ++uses_;
}

int DosDrives::DriveIndex(std::uint8_t drive) const {
  const int d = drive == 0 ? current_ : drive - 1;
  return roots_.contains(d) ? d : -1;
}

bool DosDrives::MediumPresent(int drive) {
  const std::string& root = roots_.at(drive);
  if (root.empty()) return false;
  const std::uint64_t command = machine_.KeyWaits();
  if (const auto it = mediumSeen_.find(drive); it != mediumSeen_.end() && it->second == command) return true;
  struct stat st {};
  if (stat(root.c_str(), &st) != 0) return false;
  mediumSeen_[drive] = command;
  return true;
}

std::uint16_t DosDrives::Parse(const char* path, ParsedPath& out, PathUse use) {
  if (use == PathUse::File && NamesAFolder(path)) return doserr::kPathNotFound;
  std::string_view s = path;
  out.drive = current_;
  if (s.size() >= 2 && s[1] == ':') {
    const char letter = static_cast<char>(s[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return doserr::kPathNotFound;
    out.drive = letter - 'A';
    s.remove_prefix(2);
  }
  if (!roots_.contains(out.drive)) return doserr::kPathNotFound;
  Used(out.drive);
  out.names.clear();
  if (s.empty() || (s[0] != '\\' && s[0] != '/')) out.names = CurrentNames(out.drive);
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t end = std::min(s.find_first_of("\\/", at), s.size());
    if (end > at) parts.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  if (use == PathUse::Search) {
    if (parts.empty()) return doserr::kNoMoreFiles;
    out.pattern = NormalizeDosName(parts.back());
    parts.pop_back();
  }
  for (std::string_view part : parts) {
    std::string name = NormalizeDosName(part);
    if (name == ".") continue;
    if (name == "..") {
      if (!out.names.empty()) out.names.pop_back();
      else if (!ParentOf(out.drive, out)) return doserr::kPathNotFound;
      continue;
    }
    out.names.push_back(std::move(name));
  }
  return 0;
}

int DosDrives::Resolve(const ParsedPath& p, HostTarget& t) {
  t = HostTarget{roots_.at(p.drive), roots_.at(p.drive), "", true};
  std::size_t first = 0;
  // A path through the current directory reaches the folder that was entered, even when
  // the aliases on its way have changed since (a sibling created or removed on the host).
  const std::vector<std::string>& here = CurrentNames(p.drive);
  if (const auto it = cwdHost_.find(p.drive); it != cwdHost_.end() && !here.empty() &&
      p.names.size() >= here.size() && std::equal(here.begin(), here.end(), p.names.begin())) {
    if (folders_.IsFolder(it->second)) {
      t.host = it->second;
      t.parentHost = ParentHost(t.host);
      t.name = here.back();
      first = here.size();
    }
  }
  for (std::size_t i = first; i < p.names.size(); ++i) {
    std::shared_ptr<const Folder> folder;
    if (const int err = folders_.Get(t.host, folder)) return err == ENOENT ? ENOTDIR : err;
    const Folder::Lookup found = folder->FindDos(p.names[i]);
    t.parentHost = t.host;
    t.name = p.names[i];
    t.host = JoinHost(t.host, found.host);
    t.type = found.type;
    if (!found.found) {
      if (i + 1 < p.names.size()) return ENOTDIR;
      t.exists = false;
      return 0;
    }
  }
  return 0;
}

int DosDrives::ResolveForSearch(const ParsedPath& p, HostTarget& t) {
  const int err = Resolve(p, t);
  const std::string* entered = EnteredHost(p.drive);
  if ((err || !t.exists) && entered && !p.names.empty() && IsCurrentDirectory(p)) {
    t.host = *entered;
    t.parentHost = ParentHost(t.host);
    t.exists = true;
    return 0;
  }
  return err;
}

std::optional<std::string> DosDrives::ExistingHost(const char* path) {
  ParsedPath p;
  HostTarget t;
  if (Parse(path, p) || roots_.at(p.drive).empty() || Resolve(p, t) || !t.exists) return std::nullopt;
  return t.host;
}

std::optional<std::string> DosDrives::HostNamedPath(const std::string& typed) {
  if (typed.find_first_of("*?") != std::string::npos) return std::nullopt;
  const std::size_t drive = typed.size() >= 2 && typed[1] == ':' ? 2 : 0;
  std::string dos = typed.substr(0, drive);
  bool changed = false;
  for (std::size_t at = drive; at <= typed.size();) {
    const std::size_t end = std::min(typed.find_first_of("\\/", at), typed.size());
    std::string part = typed.substr(at, end - at);
    const std::string normal = NormalizeDosName(part);
    if (!part.empty() && part != "." && part != ".." && (normal.size() != part.size() || !IsValidDosName(normal))) {
      std::shared_ptr<const Folder> folder;
      if (const std::optional<std::string> host = ExistingHost(dos.c_str()); host && folders_.Get(*host, folder) == 0) {
        if (const std::string host = folder->HostIgnoringCase(Utf8Of(part)); !host.empty()) {
          part = folder->DosNameOf(host);
          changed = true;
        }
      }
    }
    dos += part;
    if (end < typed.size()) dos += typed[end];
    at = end + 1;
  }
  if (!changed) return std::nullopt;
  return dos;
}

const std::string* DosDrives::EnteredHost(int drive) const {
  const auto it = cwdHost_.find(drive);
  return it == cwdHost_.end() ? nullptr : &it->second;
}

void DosDrives::SetCurrentDirectory(const ParsedPath& p, const std::string& host) {
  cwd_[p.drive] = p.names;
  cwdHost_[p.drive] = host;
}

bool DosDrives::ParentOf(int drive, ParsedPath& out) {
  if (!HasParent(drive)) return false;
  const GivenDrive& given = given_.at(drive);
  if (const auto from = roots_.find(given.from); from != roots_.end() && from->second == given.fromRoot) {
    out.drive = given.from;
    out.names = given.fromNames;
    return true;
  }
  const std::optional<std::string> dos = DosPathOf(roots_, folders_, ParentHost(roots_.at(drive)));
  if (!dos) return false;
  out.drive = (*dos)[0] - 'A';
  out.names.clear();
  for (std::size_t at = 3; at < dos->size();) {
    const std::size_t end = std::min(dos->find('\\', at), dos->size());
    out.names.push_back(dos->substr(at, end - at));
    at = end + 1;
  }
  return true;
}

std::string DosDrives::NameInParent(int drive) {
  const GivenDrive& given = given_.at(drive);
  const auto from = roots_.find(given.from);
  if (from != roots_.end() && from->second == given.fromRoot) return given.name;
  const std::string& root = roots_.at(drive);
  return EntryDosName(folders_, ParentHost(root), root.substr(root.rfind('/') + 1)).value_or("");
}

int DosDrives::DriveFor(const std::string& host, const ParsedPath& from, const std::function<bool(int)>& inUse) {
  const std::string root = CanonicalHost(host);
  int drive = -1;
  for (const auto& [letter, folder] : roots_)
    if (folder == root) drive = letter;
  if (drive >= 0 && !given_.contains(drive)) return drive;  // a drive of the user's own
  constexpr int kDriveD = 3, kDrives = 26;
  for (int letter = kDriveD; drive < 0 && letter < kDrives; ++letter)
    if (!roots_.contains(letter)) drive = letter;
  if (drive < 0) {
    const GivenDrive* oldest = nullptr;
    for (const auto& [letter, given] : given_)
      if (letter != current_ && !inUse(letter) && (!oldest || given.used < oldest->used)) {
        oldest = &given;
        drive = letter;
      }
    if (drive < 0) return -1;
    cwd_.erase(drive);
    cwdHost_.erase(drive);
    mediumSeen_.erase(drive);
  }
  roots_[drive] = root;
  GivenDrive& given = given_[drive];
  given.from = from.drive;
  given.fromRoot = roots_.at(from.drive);
  given.fromNames.assign(from.names.begin(), from.names.end() - (from.names.empty() ? 0 : 1));
  given.name = from.names.empty() ? "" : from.names.back();
  Used(drive);
  return drive;
}

const std::vector<std::string>& DosDrives::CurrentNames(int drive) const {
  static const std::vector<std::string> kRoot;
  const auto it = cwd_.find(drive);
  return it == cwd_.end() ? kRoot : it->second;
}

}  // namespace platform
