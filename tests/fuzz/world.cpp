#include "fuzz/world.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDrives[] = {"c", "d", "a"};
// Every folder whose files are kept: the drives, the state folder, home and the temporary folder.
constexpr const char* kKept[] = {"c", "d", "a", "state", "home", "tmp"};
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;
constexpr uid_t kNobody = 65534;

// Names of every kind the DOS layer meets: 8.3 names, names that need an alias, names that
// differ in case only, executables, names that are not UTF-8.
constexpr const char* kNames[] = {"a.txt",
                                  "readme",
                                  "go.bat",
                                  "tool.com",
                                  "run.exe",
                                  "x",
                                  "Long File Name.text",
                                  "data.tar.gz",
                                  "ABC.TXT",
                                  "abc.txt",
                                  "-dash",
                                  "notes.md",
                                  "b",
                                  "sub",
                                  "two words",
                                  "ver.1.2",
                                  ".hidden",
                                  "zz.exe",
                                  "e\xc3\xa9t\xc3\xa9.txt",
                                  "caf\xe9.txt",
                                  "\xff\xfe.dat",
                                  "bad\x80name",
                                  "x\xed\xa0\x80y.txt"};

// A name of 64 to 255 bytes (the most a host name may have), with blanks and dots in it.
std::string LongName(std::mt19937_64& rng) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz ABC.0123";
  std::string name = "Long ";
  const std::size_t length = 64 + rng() % (NAME_MAX - 63);
  while (name.size() < length) name += kLetters[rng() % kLetters.size()];
  name.back() = 't';
  return name;
}

// One name of those above, or now and then a long one.
std::string AnyName(std::mt19937_64& rng) {
  return rng() % 12 == 0 ? LongName(rng) : kNames[rng() % std::size(kNames)];
}

// Visits the entries below a folder (prefix: the folder and "/") of a map by path, or only
// those directly in it; the visit may remove the entry it is given.
template <typename Map, typename Visit>
void ForChildren(Map& c, const std::string& prefix, bool direct, Visit visit) {
  for (auto it = c.lower_bound(prefix); it != c.end();) {
    const std::string& path = it->first;
    if (!path.starts_with(prefix)) break;
    const auto next = std::next(it);
    if (!direct || path.find('/', prefix.size()) == std::string::npos) visit(it);
    it = next;
  }
}

bool Differs(const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec || a.tv_nsec != b.tv_nsec; }

Entry EntryOf(const struct stat& st, const std::string& path) {
  Entry e{st.st_ino, st.st_size, st.st_mtim, st.st_mode & 07777, st.st_uid, st.st_gid, st.st_nlink, false, ""};
  if (S_ISLNK(st.st_mode)) {
    e.symlink = true;
    std::array<char, PATH_MAX> target;
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n > 0) e.target.assign(target.data(), static_cast<std::size_t>(n));
  }
  return e;
}

// The losses between two states of one path.
void Compare(const std::string& path, const Entry& b, const Entry& a, Look& look) {
  auto lose = [&](Loss::Kind kind) { look.losses.push_back({kind, path, "", b, a}); };
  if (a.symlink != b.symlink || a.target != b.target) lose(Loss::Kind::Rewritten);
  else if (!a.symlink && a.size < b.size) lose(Loss::Kind::Truncated);
  else if (!a.symlink && (a.inode != b.inode || a.size != b.size || Differs(a.modified, b.modified)))
    lose(Loss::Kind::Rewritten);
  if (a.mode != b.mode && a.symlink == b.symlink) lose(Loss::Kind::Mode);
  if (a.uid != b.uid || a.gid != b.gid) lose(Loss::Kind::Owner);
  if (a.links != b.links) lose(Loss::Kind::Links);
}

}  // namespace

World::World(std::uint64_t seed) {
  char name[] = "/tmp/plix-fuzz-XXXXXX";
  char* made = mkdtemp(name);
  char* real = made ? realpath(made, nullptr) : nullptr;
  root_ = real ? real : name;
  std::free(real);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const char* d : kKept) fs::create_directories(Host(d));
  fs::create_directories(Host("outside"));
  std::ofstream(Host("outside/keep.txt")) << "not to be touched\n";
  fs::create_directories(Host("c/plix"));
  std::mt19937_64 rng(seed);
  for (const char* d : kDrives) FillDrive(d, rng);
  // Now and then a folder of hundreds of entries, more than a page and even the directory
  // table hold.
  if (rng() % 4 == 0) {
    const std::string many = std::string(kDrives[rng() % 2]) + "/many";
    AddFolder(many);
    const int count = 100 + static_cast<int>(rng() % 500);
    for (int i = 0; i < count; ++i) {
      const std::string n = rng() % 10 == 0 ? AnyName(rng) + std::to_string(i) : "f" + std::to_string(i) + ".txt";
      if (rng() % 30 == 0) AddFolder(many + "/" + n + ".d");
      else AddFile(many + "/" + n, rng() % 200);
    }
  }
  // Now and then a damaged settings file.
  if (rng() % 4 == 0) {
    std::string cfg(rng() % 400, '\0');
    for (char& c : cfg) c = static_cast<char>(rng());
    std::ofstream(Host("c/plix/plix.cfg"), std::ios::binary) << cfg;
  }
  // Now and then a chain of folders deeper than a current directory holds, whose fifth level
  // is too deep for C: (drawn last, so that the rest of a seed's world stays as it was).
  if (rng() % 3 == 0) {
    std::string deep = "c/deep";
    for (int level = 1; level <= 12; ++level) {
      deep += "/level" + std::to_string(100 + level) + ".dir";
      AddFolder(deep);
      if (rng() % 2 == 0) AddFile(deep + "/" + AnyName(rng), rng() % 300);
      if (level == 5) deepStart_ = deep;
    }
  }
  Watch(root_);
  Watch(Host("outside"));
  Entries added;
  for (const char* d : kKept) ScanTree(Host(d), added);
}

// A few files and a folder with some more; links of both kinds; files of other modes and,
// where this process may give them away, of another owner.
void World::FillDrive(const std::string& drive, std::mt19937_64& rng) {
  const int files = static_cast<int>(rng() % 12);
  std::vector<std::string> made;
  for (int i = 0; i < files; ++i) {
    made.push_back(drive + "/" + AnyName(rng));
    AddFile(made.back(), rng() % 3000);
  }
  AddFolder(drive + "/sub");
  for (int i = 0; i < 3; ++i) {
    made.push_back(drive + "/sub/" + AnyName(rng));
    AddFile(made.back(), rng() % 500);
  }
  std::error_code ec;
  if (rng() % 2 == 0) {
    const std::string& file = made[rng() % made.size()];
    fs::create_symlink(fs::path(file).lexically_relative(drive), Host(drive + "/link.txt"), ec);
    fs::create_directory_symlink("sub", Host(drive + "/linkdir"), ec);
    fs::create_symlink("nowhere", Host(drive + "/dangling"), ec);
    fs::create_hard_link(Host(made[rng() % made.size()]), Host(drive + "/sub/hard.txt"), ec);
  }
  for (const std::string& file : made) {
    static constexpr mode_t kModes[] = {0600, 0640, 0444, 0755, 0664};
    if (rng() % 4 == 0) chmod(Host(file).c_str(), kModes[rng() % std::size(kModes)]);
    if (rng() % 6 == 0 && geteuid() == 0) (void)!chown(Host(file).c_str(), kNobody, kNobody);
  }
}

void RemoveWorld(const std::string& root) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec))
    if (!e.is_symlink(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root, ec);
}

World::~World() {
  if (inotify_ >= 0) close(inotify_);
  RemoveWorld(root_);
}

platform::DriveSetup World::Drives(bool startDeep) const {
  platform::DriveSetup setup;
  setup.drives = {{0, Host("a")}, {1, ""}, {2, Host("c")}, {3, Host("d")}};
  setup.currentDrive = 2;
  if (startDeep && !deepStart_.empty()) {
    constexpr int kDriveE = 4;
    setup.drives[kDriveE] = Host(deepStart_);
    setup.folderDrives = {kDriveE};
    setup.currentDrive = kDriveE;
  }
  return setup;
}

void World::AddFile(const std::string& path, std::size_t size) {
  // Every file says who it is, so that no two have the same bytes; the rest is a text of one
  // of the forms the editor reads: letters alone, lines ending in LF or in CR LF, UTF-8 that
  // code page 437 has or lacks, Latin-1; now and then with an end marker.
  static constexpr std::string_view kLines[] = {"line\n", "line\r\n", "caf\xc3\xa9 \xe2\x94\x82\n",
                                                "smile \xf0\x9f\x98\x80\n", "caf\xe9\n"};
  std::string text = "file " + std::to_string(++serial_) + " ";
  const std::size_t form = serial_ % (std::size(kLines) + 1);
  while (text.size() < size) {
    if (form == 0) text += static_cast<char>('a' + text.size() % 26);
    else text += kLines[form - 1];
  }
  text.resize(size);
  if (serial_ % 7 == 0 && size > 0) text.back() = '\x1a';
  std::ofstream(Host(path), std::ios::binary) << text;
}

// Here and in the methods below, errors go to ec and are dropped: a randomly chosen path may well
// not allow the change.
void World::AddFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(Host(path), ec);
}

void World::Remove(const std::string& path) {
  std::error_code ec;
  fs::remove_all(Host(path), ec);
}

void World::Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(Host(from), Host(to), ec);
}

void World::Unreadable(const std::string& path) {
  std::error_code ec;
  fs::permissions(Host(path), fs::perms::none, ec);
}

void World::Eject(bool out) {
  std::error_code ec;
  // Ejecting twice does nothing the second time, as "a" is no longer there to rename.
  if (out) fs::rename(Host("a"), Host("a.out"), ec);
  else fs::rename(Host("a.out"), Host("a"), ec);
}

std::string World::Pick(std::mt19937_64& rng, bool foldersOnly) const {
  std::vector<const std::string*> found;
  for (const char* d : kDrives) {
    const std::string prefix = Host(d) + "/";
    ForChildren(folders_, prefix, false, [&](auto it) { found.push_back(&it->first); });
    // Not the program's temporary files: their names hold its process id, which a replay's
    // program does not share.
    if (!foldersOnly)
      ForChildren(files_, prefix, false, [&](auto it) {
        if (it->first.find(".plix-tmp-") == std::string::npos) found.push_back(&it->first);
      });
  }
  return found.empty() ? "" : found[rng() % found.size()]->substr(root_.size() + 1);
}

std::vector<std::string> World::LinksTo(const std::string& hostPath) const {
  std::vector<std::string> links;
  for (const auto& [path, e] : files_) {
    if (!e.symlink) continue;
    char* real = realpath(path.c_str(), nullptr);
    if (real && hostPath == real) links.push_back(path);
    std::free(real);
  }
  return links;
}

std::vector<std::string> World::NamesOf(ino_t inode) const {
  std::vector<std::string> names;
  for (const auto& [path, e] : files_)
    if (e.inode == inode && !e.symlink) names.push_back(path);
  return names;
}

void World::Watch(const std::string& folder) {
  const int wd = inotify_add_watch(inotify_, folder.c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (wd >= 0) watched_[wd] = folder;
}

void World::ScanTree(const std::string& folder, Entries& added) {
  // Watched before it is read, so that nothing made in it meanwhile goes unseen.
  Watch(folder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  struct stat self {};
  fstat(dirfd(dir), &self);
  folders_[folder] = self.st_ino;
  std::vector<std::string> subfolders;
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = folder + "/" + name;
    if (S_ISDIR(st.st_mode)) subfolders.push_back(path);
    else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) added[path] = files_[path] = EntryOf(st, path);
  }
  closedir(dir);
  for (const std::string& sub : subfolders) ScanTree(sub, added);
}

void World::Forget(const std::string& folder, Entries& removed) {
  const std::string prefix = folder + "/";
  ForChildren(files_, prefix, false, [&](auto it) { removed.insert(files_.extract(it)); });
  ForChildren(folders_, prefix, false, [&](auto it) { folders_.erase(it); });
  folders_.erase(folder);
}

void World::Rescan(const std::string& folder, Entries& removed, Entries& added, Look& look) {
  if (!folders_.contains(folder)) return;  // gone with a folder above it
  const std::string prefix = folder + "/";
  Entries before;
  std::map<std::string, ino_t> foldersBefore, foldersNow;
  ForChildren(files_, prefix, true, [&](auto it) { before.insert(files_.extract(it)); });
  ForChildren(folders_, prefix, true, [&](auto it) { foldersBefore.insert(*it); });
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    removed.merge(before);
    Forget(folder, removed);
    return;
  }
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = prefix + name;
    if (S_ISDIR(st.st_mode)) {
      foldersNow[path] = st.st_ino;
      continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    const Entry now = EntryOf(st, path);
    files_[path] = now;
    const auto was = before.find(path);
    if (was == before.end()) {
      added[path] = now;
    } else {
      Compare(path, was->second, now, look);
      before.erase(was);
    }
  }
  closedir(dir);
  removed.merge(before);
  // A folder gone, or another one under its name (one renamed over it), takes what was in it.
  for (const auto& [sub, inode] : foldersBefore) {
    const auto now = foldersNow.find(sub);
    if (now == foldersNow.end() || now->second != inode) Forget(sub, removed);
  }
  for (const auto& [sub, inode] : foldersNow)
    if (!folders_.contains(sub)) ScanTree(sub, added);
}

Look World::Take() {
  Look look;
  std::set<std::string> changed;
  bool everything = false;
  alignas(inotify_event) std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t n = read(inotify_, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) everything = true;
      const auto w = watched_.find(e->wd);
      if (w == watched_.end()) continue;
      if (e->mask & IN_IGNORED) {
        watched_.erase(w);
        continue;
      }
      const bool top = w->second == root_;
      if (top || w->second == Host("outside")) {
        if (!look.outside) {
          look.outside = true;
          look.outsideWhat = w->second + "/" + (e->len ? e->name : "");
        }
        // A drive's folder itself came or went (the medium of A:).
        everything = everything || top;
        continue;
      }
      changed.insert(w->second);
    }
  }
  Entries removed, added;
  if (everything) {
    Entries before = std::move(files_);
    files_.clear();
    folders_.clear();
    for (const char* d : kKept) ScanTree(Host(d), added);
    for (auto it = added.begin(); it != added.end();) {
      const auto was = before.find(it->first);
      if (was == before.end()) {
        ++it;
        continue;
      }
      Compare(it->first, was->second, it->second, look);
      before.erase(was);
      it = added.erase(it);
    }
    removed = std::move(before);
  } else {
    // Folders first, so that one gone takes what was below it before that is read.
    for (const std::string& folder : changed) Rescan(folder, removed, added, look);
  }
  // A path gone whose file turns up under a new one was renamed (or moved).
  std::map<ino_t, std::string> addedByInode;
  for (const auto& [path, e] : added) addedByInode.emplace(e.inode, path);
  for (const auto& [path, before] : removed) {
    const auto moved = addedByInode.find(before.inode);
    if (moved != addedByInode.end()) {
      look.losses.push_back({Loss::Kind::Renamed, path, moved->second, before, added[moved->second]});
      added.erase(moved->second);
      addedByInode.erase(moved);
    } else {
      look.losses.push_back({Loss::Kind::Deleted, path, "", before, {}});
    }
  }
  for (const auto& [path, e] : added) look.created.push_back(path);
  // A file's other hard links change with it, while their folders hear nothing of it: they are
  // read again with it, and a link count that fell by the names deleted is no loss.
  std::map<ino_t, nlink_t> deletedNames;
  std::set<ino_t> shared;
  std::set<std::string> seen;
  for (const Loss& l : look.losses) {
    if (l.kind == Loss::Kind::Deleted) ++deletedNames[l.before.inode];
    if (l.before.links > 1 || l.after.links > 1) shared.insert(l.before.inode);
    seen.insert(l.path);
  }
  if (!shared.empty()) {
    for (auto& [path, e] : files_) {
      struct stat st {};
      if (shared.contains(e.inode) && !seen.contains(path) && lstat(path.c_str(), &st) == 0) e = EntryOf(st, path);
    }
  }
  std::erase_if(look.losses, [&](const Loss& l) {
    return l.kind == Loss::Kind::Links && l.before.links > l.after.links &&
           l.before.links - l.after.links == deletedNames[l.before.inode];
  });
  return look;
}

}  // namespace fuzz
