#include "dos/host_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Renames `from` to `to` only if `to` does not exist; 0 or errno (EEXIST when it does).
int RenameNew(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without the flag: a hard link is made only under a free name.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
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

int HostReplacement::Begin(const std::string& hostPath) {
  Abandon();
  kept_.clear();
  inPlace_ = false;
  struct stat st {};
  const bool exists = stat(hostPath.c_str(), &st) == 0;
  target_ = hostPath;
  fresh_ = !exists;
  if (exists) {
    char* real = realpath(hostPath.c_str(), nullptr);
    if (!real) return errno;
    target_ = real;
    std::free(real);
  }
  const std::size_t slash = target_.rfind('/');
  folder_ = slash == 0 ? "/" : target_.substr(0, slash);
  int err = OpenBeside();
  if (!err && exists) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    struct stat made {};
    if (fstat(fd_, &made) != 0) err = errno;
    else if (made.st_uid != st.st_uid || made.st_gid != st.st_gid) err = EPERM;
    else if (fchmod(fd_, st.st_mode & 07777) != 0) err = errno;
    if (err) Abandon();
  }
  if (err && exists && InPlaceMayDo(err) && OpenAside() == 0) err = 0;
  return err;
}

int HostReplacement::OpenBeside() {
  // Hidden, so that the directory screen does not list it while it exists, and within the
  // host's limit on a name however long the file's own is.
  const std::string name = "." + target_.substr(target_.rfind('/') + 1);
  const std::string stem = folder_ == "/" ? "/" : folder_ + "/";
  for (unsigned n = static_cast<unsigned>(getpid());; ++n) {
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
  struct stat st {};
  int err = 0;
  if (inPlace_ || (!fresh_ && stat(target_.c_str(), &st) == 0 && st.st_nlink > 1)) {
    // A rename would part this name from the file's other links, or cannot be made.
    err = CommitInPlace();
  } else {
    // Flushed to the disk before it takes an old file's place; a new file, which replaces
    // nothing, is left to the system's own write-back, as any copy is.
    err = fresh_ || fsync(fd_) == 0 ? 0 : errno;
    // A new file never takes the place of one made meanwhile.
    if (!err) err = fresh_ ? RenameNew(temp_, target_) : rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    if (!err) {
      temp_.clear();
      if (!fresh_) err = SyncFolder(folder_);
    }
  }
  Abandon();
  return err;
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
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
