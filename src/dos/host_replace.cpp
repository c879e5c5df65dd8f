#include "dos/host_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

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

}  // namespace

int HostReplacement::Begin(const std::string& hostPath) {
  Abandon();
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
  // Hidden, so that the directory screen does not list it while it exists.
  const std::string stem = folder_ + (folder_ == "/" ? "." : "/.") + target_.substr(slash + 1) + ".plix-tmp-";
  for (unsigned n = static_cast<unsigned>(getpid());; ++n) {
    temp_ = stem + std::to_string(n % 1000000);
    fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const int err = errno;
      temp_.clear();
      return err;
    }
  }
  if (exists) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    if (fchmod(fd_, st.st_mode & 07777) != 0) {
      const int err = errno;
      Abandon();
      return err;
    }
  }
  return 0;
}

int HostReplacement::Commit() {
  // Flushed to the disk before it takes an old file's place; a new file, which replaces
  // nothing, is left to the system's own write-back, as any copy is.
  int err = fresh_ || fsync(fd_) == 0 ? 0 : errno;
  struct stat st {};
  if (!err && stat(target_.c_str(), &st) == 0 && st.st_nlink > 1) {
    // A rename would part this name from the file's other links.
    err = WriteInPlace();
    if (!err) {
      Abandon();
      return 0;
    }
  } else if (!err) {
    // A new file never takes the place of one made meanwhile.
    err = fresh_ ? RenameNew(temp_, target_) : rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    if (!err) {
      temp_.clear();
      Abandon();
      return fresh_ ? 0 : SyncFolder(folder_);
    }
  }
  Abandon();
  return err;
}

int HostReplacement::WriteInPlace() {
  const int out = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return errno;
  struct stat newSt {}, oldSt {};
  int err = fstat(fd_, &newSt) == 0 && fstat(out, &oldSt) == 0 ? 0 : errno;
  const off_t newSize = newSt.st_size, oldSize = oldSt.st_size;
  // The part beyond the old end goes first, so that a full disk stops before any old byte changes.
  if (!err && newSize > oldSize) {
    err = CopyRange(fd_, out, oldSize, newSize - oldSize);
    if (!err && fsync(out) != 0) err = errno;
    if (err) (void)!ftruncate(out, oldSize);
  }
  if (!err) err = CopyRange(fd_, out, 0, std::min(oldSize, newSize));
  if (!err && ftruncate(out, newSize) != 0) err = errno;
  // The new bytes' time, as a rename would have brought it (a copy gives its source's).
  const timespec times[2] = {{0, UTIME_OMIT}, newSt.st_mtim};
  if (!err) (void)futimens(out, times);
  if (!err && fsync(out) != 0) err = errno;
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
