/*
 * Keeps a temporary folder tree that stands in for the program's drives and finds out what
 * happened to its files. The constructor fills it from the seed, then sets watches and takes a
 * first snapshot. Take() uses inotify events to learn whether anything changed and where, and
 * compares a new Scan() with the snapshot in files_ to tell losses from new files. The other
 * methods change the tree as a user outside the program would, and the destructor removes it.
 */
#include "fuzz/world.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Paths handed to the methods below start with one of these folder names, as in "c/sub/a.txt".
constexpr const char* kDrives[] = {"c", "d", "a"};
// Every folder whose files are watched: the drives and the state folder.
constexpr const char* kWatched[] = {"c", "d", "a", "state"};
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;

// Names of every kind the DOS layer meets: 8.3 names, names that need an alias, names that
// differ in case only, executables.
constexpr const char* kNames[] = {"a.txt",    "readme",      "go.bat",     "tool.com",  "run.exe",   "x",
                                  "Long File Name.text", "data.tar.gz", "ABC.TXT",   "abc.txt",   "-dash",
                                  "notes.md", "b",           "sub",        "two words", "ver.1.2",   ".hidden",
                                  "zz.exe",   "e\xc3\xa9t\xc3\xa9.txt"};

}  // namespace

// The tree is filled before the first Watch() and Scan(), so its making raises no events and is
// part of the first snapshot.
World::World(std::uint64_t seed) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char name[] = "/tmp/plix-fuzz-XXXXXX";
  root_ = mkdtemp(name);
  // Non-blocking, so that the read loop in Take() ends when no events are left instead of waiting
  // for more.
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const char* d : kDrives) fs::create_directories(Host(d));
  fs::create_directories(Host("outside"));
  fs::create_directories(Host("state"));
  std::ofstream(Host("outside/keep.txt")) << "not to be touched\n";
  fs::create_directories(Host("c/plix"));
  std::mt19937_64 rng(seed);
  for (const char* d : kDrives) {
    const int files = static_cast<int>(rng() % 12);
    for (int i = 0; i < files; ++i)
      AddFile(std::string(d) + "/" + kNames[rng() % std::size(kNames)], rng() % 3000);
    // If a file has already taken the name "sub", the folder can't be made, and the three files
    // meant for it are silently left out.
    AddFolder(std::string(d) + "/sub");
    for (int i = 0; i < 3; ++i) AddFile(std::string(d) + "/sub/" + kNames[rng() % std::size(kNames)], rng() % 500);
  }
  // Now and then a damaged settings file.
  if (rng() % 4 == 0) {
    // Up to 399 random bytes, for one seed in four.
    std::string cfg(rng() % 400, '\0');
    for (char& c : cfg) c = static_cast<char>(rng());
    std::ofstream(Host("c/plix/plix.cfg"), std::ios::binary) << cfg;
  }
  // Covers only entries directly in the root and in "outside"; the folders of the drives get their
  // watches from Scan().
  Watch(root_);
  Watch(Host("outside"));
  files_ = Scan();
}

// Unreadable() may have taken all rights from a folder. They are given back as the walk reaches
// it, before it goes inside, since otherwise its contents could be neither listed nor removed.
void RemoveWorld(const std::string& root) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root, ec);
}

World::~World() {
  if (inotify_ >= 0) close(inotify_);
  RemoveWorld(root_);
}

platform::DriveSetup World::Drives() const {
  platform::DriveSetup setup;
  // Drive numbers count from A as 0. B exists but has no folder, and the program starts on C.
  setup.drives = {{0, Host("a")}, {1, ""}, {2, Host("c")}, {3, Host("d")}};
  setup.currentDrive = 2;
  return setup;
}

void World::AddFile(const std::string& path, std::size_t size) {
  // Every file says who it is, so that no two have the same bytes.
  std::string text = "file " + std::to_string(++serial_) + " ";
  while (text.size() < size) text += static_cast<char>('a' + text.size() % 26);
  // The loop only lengthens the text; this cuts it when size is shorter than the heading, down to
  // an empty file for 0.
  text.resize(size);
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

// Gives a path relative to the root, or "" if nothing was found. The drives' own folders are never
// among the choices, since the walk lists only what is inside them.
std::string World::Pick(std::mt19937_64& rng, bool foldersOnly) const {
  std::vector<std::string> found;
  std::error_code ec;
  for (const char* d : kDrives) {
    for (fs::recursive_directory_iterator it(Host(d), fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      if (foldersOnly && !it->is_directory(ec)) continue;
      found.push_back(it->path().string().substr(root_.size() + 1));
    }
  }
  return found.empty() ? "" : found[rng() % found.size()];
}

// Watching a folder again gives the same descriptor, so Scan() may call this each time; a folder
// that was renamed gets its new path that way.
void World::Watch(const std::string& folder) {
  const int wd = inotify_add_watch(inotify_, folder.c_str(), kChanges | IN_ONLYDIR);
  if (wd >= 0) watched_[wd] = folder;
}

// Snapshots the regular files and at the same time watches each folder it meets, so that folders
// made since the last scan are covered from then on.
std::map<std::string, World::State> World::Scan() {
  std::map<std::string, State> files;
  std::error_code ec;
  for (const char* d : kWatched) {
    Watch(Host(d));
    for (fs::recursive_directory_iterator it(Host(d), fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      struct stat st {};
      // The entry may have vanished since it was listed; it is then left out.
      if (lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) Watch(it->path().string());
      if (S_ISREG(st.st_mode)) files[it->path().string()] = {st.st_ino, st.st_size, st.st_mtim};
    }
  }
  return files;
}

// Reports what changed since the last snapshot and makes the present state the new one, so a loss
// is reported once.
Look World::Take() {
  Look look;
  bool changed = false;
  alignas(inotify_event) std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t n = read(inotify_, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Events differ in length, as e->len bytes of name follow each header. The step is taken
      // before the continues below, which would otherwise loop on the same event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      changed = true;
      const auto w = watched_.find(e->wd);
      // The kernel has dropped this watch, for instance because its folder was deleted, so the
      // descriptor no longer stands for that path.
      if (e->mask & IN_IGNORED) {
        if (w != watched_.end()) watched_.erase(w);
        continue;
      }
      if (w == watched_.end()) continue;
      const bool outsideDrives = w->second == root_ || w->second == Host("outside");
      if (outsideDrives && !look.outside) {
        look.outside = true;
        look.outsideWhat = w->second + "/" + (e->len ? e->name : "");
      }
    }
  }
  // Without an event there is nothing to compare, which saves a scan after most keys that only
  // move about.
  if (!changed) return look;
  std::map<std::string, State> now = Scan();
  std::map<ino_t, std::string> byInode;
  // Lets a vanished path be followed to the name its file has now.
  for (const auto& [path, st] : now) byInode[st.inode] = path;
  for (const auto& [path, before] : files_) {
    const auto it = now.find(path);
    if (it == now.end()) {
      const auto moved = byInode.find(before.inode);
      // A rename only if the new name was not there before. A file moved over a known one counts
      // as deleted, and the one it replaced shows up as truncated or rewritten.
      if (moved != byInode.end() && !files_.contains(moved->second))
        look.losses.push_back({Loss::Kind::Renamed, path, moved->second});
      else
        look.losses.push_back({Loss::Kind::Deleted, path, ""});
    } else if (it->second.size < before.size) {
      // Size is tested first, so a shorter replacement counts as truncated even if it is a new
      // file with another inode.
      look.losses.push_back({Loss::Kind::Truncated, path, ""});
    } else if (it->second.inode != before.inode || it->second.modified.tv_sec != before.modified.tv_sec ||
               it->second.modified.tv_nsec != before.modified.tv_nsec) {
      look.losses.push_back({Loss::Kind::Rewritten, path, ""});
    }
  }
  // The new name of a renamed file is listed here too, beside its loss.
  for (const auto& [path, st] : now)
    if (!files_.contains(path)) look.created.push_back(path);
  files_ = std::move(now);
  return look;
}

}  // namespace fuzz
