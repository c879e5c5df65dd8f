#include "dos/host_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "dos/state_folder.h"

namespace platform {
namespace {

constexpr const char* kTempMark = ".plix-tmp-";
constexpr unsigned kTempNumbers = 1000000;

// Copies `count` bytes at `at` from one file to the other; 0 or errno (ENOSPC for a short write).
int CopyRange(int from, int to, off_t at, off_t count) {
  std::vector<char> block(1 << 16);
  while (count > 0) {
    const ssize_t n = pread(from, block.data(), static_cast<std::size_t>(std::min<off_t>(count, 1 << 16)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = pwrite(to, block.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno == EFBIG ? ENOSPC : errno;
      if (w == 0) return ENOSPC;
      done += w;
    }
    at += n;
    count -= n;
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncFolder(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int err = fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
  close(dir);
  return err;
}

// Why no file beside could be made that writing into the file itself may get past: the folder
// refuses a new name, or the owner or group cannot be given to it, or the folder is full.
bool InPlaceMayDo(int err) { return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT; }

// Writes the bytes of `from` over the file open as `out`, of `oldSize` bytes. `touched` tells
// whether an old byte may have changed.
int WriteOver(int from, int out, off_t oldSize, bool& touched) {
  struct stat newSt {};
  if (fstat(from, &newSt) != 0) return errno;
  const off_t newSize = newSt.st_size;
  // The part beyond the old end goes first, so that a full disk stops before any old byte changes.
  if (newSize > oldSize) {
    int err = CopyRange(from, out, oldSize, newSize - oldSize);
    if (!err && fsync(out) != 0) err = errno;
    if (err) {
      touched = ftruncate(out, oldSize) != 0;
      return err;
    }
  }
  touched = true;
  int err = CopyRange(from, out, 0, std::min(oldSize, newSize));
  if (!err && ftruncate(out, newSize) != 0) err = errno;
  // The new bytes' time, as a rename would have brought it (a copy gives its source's).
  const timespec times[2] = {{0, UTIME_OMIT}, newSt.st_mtim};
  if (!err) (void)futimens(out, times);
  if (!err && fsync(out) != 0) err = errno;
  return err;
}

// Puts the old bytes, kept in `copy`, back into the file open as `out`, with their time.
int PutBack(int copy, int out, const struct stat& old) {
  int err = CopyRange(copy, out, 0, old.st_size);
  if (!err && ftruncate(out, old.st_size) != 0) err = errno;
  const timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
  if (!err) (void)futimens(out, times);
  if (!err && fsync(out) != 0) err = errno;
  return err;
}

}  // namespace

int HostReplacement::BeginNew(const std::string& hostPath) {
  Abandon();
  kept_.clear();
  inPlace_ = false;
  fresh_ = true;
  target_ = hostPath;
  folder_ = FolderOf(hostPath);
  // Exclusive: a file made meanwhile is never taken over.
  fd_ = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno;
  temp_ = hostPath;
  return 0;
}

int HostReplacement::Begin(const std::string& hostPath, const struct ::stat* named) {
  struct stat st {};
  if (named) st = *named;
  else if (lstat(hostPath.c_str(), &st) != 0) return errno == ENOENT ? BeginNew(hostPath) : errno;
  Abandon();
  kept_.clear();
  inPlace_ = false;
  fresh_ = false;
  target_ = hostPath;
  folder_ = FolderOf(hostPath);
  if (S_ISLNK(st.st_mode)) {
    char* real = realpath(hostPath.c_str(), nullptr);
    if (!real) return errno;
    target_ = real;
    std::free(real);
    folder_ = FolderOf(target_);
    if (stat(target_.c_str(), &st) != 0) return errno;
  }
  links_ = st.st_nlink;
  int err = OpenBeside();
  if (!err) err = TakeOwnerAndMode(st);
  if (err) Abandon();
  if (err && InPlaceMayDo(err) && OpenAside() == 0) err = 0;
  return err;
}

// The old file's owner, group and permission bits, where the new one has others.
int HostReplacement::TakeOwnerAndMode(const struct ::stat& old) {
  struct stat& made = made_;
  if (fstat(fd_, &made) != 0) return errno;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    if (fstat(fd_, &made) != 0) return errno;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) return EPERM;
  }
  if ((made.st_mode & 07777) != (old.st_mode & 07777)) {
    if (fchmod(fd_, old.st_mode & 07777) != 0) return errno;
    made.st_mode = (made.st_mode & ~07777) | (old.st_mode & 07777);
  }
  madeKnown_ = true;
  return 0;
}

int HostReplacement::OpenBeside() {
  // Hidden, so that the directory screen does not list it while it exists, and within the
  // host's limit on a name however long the file's own is.
  const std::string name = "." + target_.substr(target_.rfind('/') + 1);
  const std::string stem = folder_ == "/" ? "/" : folder_ + "/";
  static const auto pid = static_cast<unsigned>(getpid());
  for (unsigned n = pid;; ++n) {
    temp_ = stem + FittedName(name, kTempMark + std::to_string(n % kTempNumbers));
    fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return 0;
    if (errno != EEXIST) {
      const int err = errno;
      temp_.clear();
      return err;
    }
  }
}

// The new bytes wait in a nameless file of the state folder, to be written into the file at
// the commit.
int HostReplacement::OpenAside() {
  const std::string state = StateFolder();
  if (state.empty()) return EACCES;
  fd_ = open(state.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without nameless files: a name that goes at once.
    std::string path;
    fd_ = CreateNewFile(state, kTempMark, "", path);
    if (fd_ >= 0) unlink(path.c_str());
  }
  if (fd_ < 0) return errno;
  inPlace_ = true;
  return 0;
}

int HostReplacement::Commit() {
  int err = 0;
  if (fresh_) {
    // A new file, which replaces nothing, is left to the system's own write-back, as any copy is.
    temp_.clear();
  } else if (inPlace_ || links_ > 1) {
    // A rename would part this name from the file's other links, or cannot be made.
    err = CommitInPlace();
  } else {
    err = Flush();
    if (!err) err = Rename();
    if (!err) err = SyncFolder(folder_);
  }
  Abandon();
  return err;
}

// Flushed to the disk before it takes the old file's place.
int HostReplacement::Flush() { return fsync(fd_) == 0 ? 0 : errno; }

int HostReplacement::Rename() {
  if (rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  temp_.clear();
  return 0;
}

// The old bytes are copied to the state folder and flushed first, so that whatever stops the
// write half-way, they are there; they are put back when the write fails, and the copy goes.
int HostReplacement::CommitInPlace() {
  const int out = open(target_.c_str(), O_RDWR | O_CLOEXEC);
  if (out < 0) return errno;
  struct stat old {};
  int err = fstat(out, &old) == 0 ? 0 : errno;
  const std::string state = err ? "" : StateFolder();
  if (!err && state.empty()) err = EACCES;
  std::string copyPath;
  const int copy = err ? -1 : CreateNewFile(state, target_.substr(target_.rfind('/') + 1), ".old", copyPath);
  if (!err && copy < 0) err = errno;
  if (!err) err = CopyRange(out, copy, 0, old.st_size);
  if (!err && fsync(copy) != 0) err = errno;
  if (!err) err = SyncFolder(state);
  if (!err) {
    bool touched = false;
    err = WriteOver(fd_, out, old.st_size, touched);
    if (err && touched && PutBack(copy, out, old) != 0) kept_ = copyPath;
  }
  if (copy >= 0) close(copy);
  if (copy >= 0 && kept_.empty()) unlink(copyPath.c_str());
  close(out);
  return err;
}

void HostReplacement::Abandon() {
  madeKnown_ = false;
  // A new file goes only while its name is still this file's.
  struct stat mine {}, named {};
  const bool ours = !fresh_ || (fd_ >= 0 && fstat(fd_, &mine) == 0 && lstat(temp_.c_str(), &named) == 0 &&
                                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty() && ours) unlink(temp_.c_str());
  temp_.clear();
}

void KeptReplacements::Keep(std::unique_ptr<HostReplacement> r, std::string host, int failFlush) {
  last_[host] = kept_.size();
  kept_.push_back({std::move(r), std::move(host), failFlush});
}

HostReplacement* KeptReplacements::Of(const std::string& host) const {
  const auto it = last_.find(host);
  return it == last_.end() ? nullptr : kept_[it->second].file.get();
}

KeptReplacements::Helpers::~Helpers() {
  {
    const std::lock_guard hold(lock_);
    stop_ = true;
  }
  start_.notify_all();
}

void KeptReplacements::Helpers::Run(std::size_t count, const std::function<void(std::size_t)>& work) {
  {
    const std::lock_guard hold(lock_);
    while (threads_.size() + 1 < std::min(kThreads, count)) threads_.emplace_back([this, round = round_] { Help(round); });
    work_ = &work;
    count_ = count;
    next_ = 0;
    busy_ = threads_.size();
    ++round_;
  }
  start_.notify_all();
  for (std::size_t i; (i = next_++) < count;) work(i);
  std::unique_lock hold(lock_);
  done_.wait(hold, [this] { return busy_ == 0; });
  work_ = nullptr;
}

void KeptReplacements::Helpers::Help(std::uint64_t seen) {
  std::unique_lock hold(lock_);
  for (;;) {
    start_.wait(hold, [&] { return round_ != seen || stop_; });
    if (stop_) return;
    seen = round_;
    const auto& work = *work_;
    const std::size_t count = count_;
    hold.unlock();
    for (std::size_t i; (i = next_++) < count;) work(i);
    hold.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

int KeptReplacements::Commit(std::size_t& placed, std::vector<std::string>& gone) {
  placed = 0;
  // Each flush waits for the disk: many at a time, so that one wait serves many.
  std::vector<Kept*> renamed;
  for (Kept& k : kept_)
    if (k.file->Renames()) renamed.push_back(&k);
  helpers_.Run(renamed.size(), [&](std::size_t i) {
    if (!renamed[i]->flushed) renamed[i]->flushed = renamed[i]->file->Flush();
  });
  int err = 0;
  std::vector<std::string> folders;
  // The room of an old file is given back as its last name goes, which can wait for the disk
  // too: each is held open over its rename, and let go of with the others.
  std::vector<int> old;
  for (; placed < kept_.size(); ++placed) {
    Kept& k = kept_[placed];
    HostReplacement& file = *k.file;
    if (file.fresh()) {
      err = file.Commit();
    } else {
      old.push_back(open(file.target().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      err = k.flushed ? k.flushed : file.Rename();
      if (std::find(folders.begin(), folders.end(), file.folder()) == folders.end()) folders.push_back(file.folder());
    }
    if (err) break;
  }
  helpers_.Run(old.size(), [&](std::size_t i) {
    if (old[i] >= 0) close(old[i]);
  });
  for (const std::string& folder : folders) (void)SyncFolder(folder);
  for (std::size_t i = placed; i < kept_.size(); ++i)
    if (kept_[i].file->fresh()) gone.push_back(kept_[i].host);
  kept_.clear();  // the rest are dropped
  last_.clear();
  return err;
}

}  // namespace platform
