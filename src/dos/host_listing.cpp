#include "dos/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace platform {

std::uint32_t HostNames::Store(std::string_view name) {
  const auto at = static_cast<std::uint32_t>(bytes_.size());
  bytes_.append(name);
  bytes_.push_back('\0');
  return at;
}

void HostNames::Append(const HostNames& more) {
  const auto shift = static_cast<std::uint32_t>(bytes_.size());
  bytes_.append(more.bytes_);
  for (Entry e : more.entries_) entries_.push_back({e.at + shift, e.size, e.type});
}

namespace {

constexpr long kExt4Magic = 0xEF53;
constexpr off_t kSliceBytes = 256 * 1024;  // of the folder's own file: about 6,000 entries
constexpr unsigned kMaxSlices = 8;
// A 64-bit reader of an indexed ext4 folder sees positions of (major hash / 2) << 32 | minor
// hash, in hash order; this is the position after the last.
constexpr std::uint64_t kHashEnd = 0x7FFFFFFFFFFFFFFF;

bool Dots(std::string_view name) { return name == "." || name == ".."; }

struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;  // the position of the next entry
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// One slice of the hash space: the entries at positions from `start` up to `end`.
struct Slice {
  std::uint64_t start = 0, end = 0;
  HostNames names;
  // Whether the first entry may lie past the end: its own position is not told, only that of
  // the entry after it. Then it is the next slice's first entry, if that has the same name.
  bool firstMayBeNext = false;
  int error = 0;
};

void ReadSlice(const std::string& path, Slice& slice) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    slice.error = errno;
    return;
  }
  if (lseek(fd, static_cast<off_t>(slice.start), SEEK_SET) < 0) slice.error = errno;
  alignas(linux_dirent64) char buffer[64 * 1024];
  bool first = true;
  for (bool done = slice.error != 0; !done;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0) slice.error = errno;
      break;
    }
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const linux_dirent64*>(buffer + at);
      at += d->d_reclen;
      if (!Dots(d->d_name)) slice.names.Add(d->d_name, d->d_type);
      const bool last = static_cast<std::uint64_t>(d->d_off) >= slice.end;
      if (first && last) slice.firstMayBeNext = !Dots(d->d_name);
      first = false;
      if (last) {
        done = true;
        break;
      }
    }
  }
  close(fd);
}

// The number of slices worth reading the folder open as `fd` in; 1 for any but a large
// hash-indexed ext4 folder.
unsigned SlicesFor(int fd) {
  if constexpr (sizeof(off_t) < 8) return 1;
  struct stat st {};
  struct statfs fs {};
  long flags = 0;
  if (fstat(fd, &st) != 0 || st.st_size < 2 * kSliceBytes || fstatfs(fd, &fs) != 0 || fs.f_type != kExt4Magic ||
      ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_INDEX_FL))
    return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<off_t>({st.st_size / kSliceBytes, kMaxSlices, cores}));
}

}  // namespace

int ReadHostFolderInSlices(const std::string& path, unsigned count, HostNames& out) {
  std::vector<Slice> slices(count);
  for (unsigned k = 0; k < count; ++k) {
    // Each slice starts at a major hash, so that names of one hash stay in one slice.
    const auto majorAt = [count](unsigned i) { return (std::uint64_t{0x80000000} * i / count) << 32; };
    slices[k].start = majorAt(k);
    slices[k].end = k + 1 == count ? kHashEnd : majorAt(k + 1);
  }
  {
    std::vector<std::jthread> readers;
    for (unsigned k = 1; k < count; ++k) readers.emplace_back(ReadSlice, std::cref(path), std::ref(slices[k]));
    ReadSlice(path, slices[0]);
  }
  for (unsigned k = 0; k < count; ++k) {
    if (slices[k].error) return slices[k].error;
    if (k + 1 < count && slices[k].firstMayBeNext && slices[k + 1].names.size() > 0 &&
        slices[k].names.Name(slices[k].names.entries()[0]) == slices[k + 1].names.Name(slices[k + 1].names.entries()[0]))
      continue;  // the entry is the next slice's
    out.Append(slices[k].names);
  }
  return 0;
}

int ReadHostFolder(const std::string& path, HostNames& out) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return errno;
  if (const unsigned slices = SlicesFor(dirfd(dir)); slices > 1) {
    HostNames sliced;
    if (ReadHostFolderInSlices(path, slices, sliced) == 0) {
      closedir(dir);
      out = std::move(sliced);
      return 0;
    }
  }
  errno = 0;
  while (const dirent* d = readdir(dir)) {
    if (!Dots(d->d_name)) out.Add(d->d_name, d->d_type);
  }
  const int err = errno;
  closedir(dir);
  return err;
}

}  // namespace platform
