#include "dos/write_gather.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr off_t kBlock = 256 * 1024;
constexpr off_t kReserveAhead = 4 * 1024 * 1024;  // reserved at a time, past what is needed

off_t BlockEndAfter(off_t at) { return (at / kBlock + 1) * kBlock; }

// The largest file this process may write (RLIMIT_FSIZE), which a reservation does not see.
off_t FileSizeLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<off_t>(limit.rlim_cur);
}

}  // namespace

ssize_t WriteGather::WriteStraight(const std::uint8_t* data, std::size_t n) {
  const ssize_t r = write(fd_, data, n);
  if (r > 0) position_ += r;
  size_ = std::max(size_, position_);
  return r;
}

bool WriteGather::BeginGathering(off_t end) {
  void* block = nullptr;
  if (posix_memalign(&block, 4096, kBlock) != 0) return false;
  block_.reset(static_cast<std::uint8_t*>(block));
  reservedEnd_ = size_;  // what the file holds needs no room
  if (!Reserve(end)) {
    GiveBackReservation();
    return false;
  }
  mode_ = Mode::Gathered;
  return true;
}

ssize_t WriteGather::Write(const std::uint8_t* data, std::size_t n) {
  const off_t end = position_ + static_cast<off_t>(n);
  if (mode_ == Mode::Small && (end <= kBlock || !BeginGathering(end))) {
    if (end > kBlock) mode_ = Mode::Straight;
    return WriteStraight(data, n);
  }
  if (mode_ == Mode::Straight) return WriteStraight(data, n);
  if (gathered_ > 0 && blockStart_ + static_cast<off_t>(gathered_) == BlockEndAfter(blockStart_)) {
    // A full block that could not be written before.
    if (const int err = WriteBlock()) {
      errno = err;
      return -1;
    }
  }
  if (end > reservedEnd_ && !Reserve(end)) {
    if (const int err = Flush()) {
      errno = err;
      return -1;
    }
    GiveBackReservation();
    mode_ = Mode::Straight;
    return WriteStraight(data, n);
  }
  synced_ = false;  // the blocks go out by position
  std::size_t taken = 0;
  while (taken < n) {
    if (gathered_ == 0) blockStart_ = position_;
    const off_t blockEnd = BlockEndAfter(blockStart_);
    const std::size_t room = static_cast<std::size_t>(blockEnd - (blockStart_ + static_cast<off_t>(gathered_)));
    const std::size_t k = std::min(room, n - taken);
    std::memcpy(block_.get() + (blockStart_ % kBlock) + gathered_, data + taken, k);
    gathered_ += k;
    taken += k;
    position_ += static_cast<off_t>(k);
    // What is taken stays taken: an error writing the block comes back with the next call.
    if (blockStart_ + static_cast<off_t>(gathered_) == blockEnd && WriteBlock() != 0) break;
  }
  return static_cast<ssize_t>(taken);
}

int WriteGather::WriteBlock() {
  const std::uint8_t* from = block_.get() + (blockStart_ % kBlock);
  std::size_t done = 0;
  while (done < gathered_) {
    const ssize_t r = pwrite(fd_, from + done, gathered_ - done, blockStart_ + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    // Room was reserved: a file system that runs out all the same has lost a write that was
    // taken, a write fault rather than a full disk.
    if (r <= 0) return r == 0 || errno == ENOSPC ? EIO : errno;
    done += static_cast<std::size_t>(r);
  }
  blockStart_ += static_cast<off_t>(gathered_);
  gathered_ = 0;
  return 0;
}

int WriteGather::Flush() {
  if (gathered_ > 0)
    if (const int err = WriteBlock()) return err;
  if (!synced_ && lseek(fd_, position_, SEEK_SET) < 0) return errno;
  synced_ = true;
  return 0;
}

bool WriteGather::Reserve(off_t end) {
  const off_t limit = FileSizeLimit();
  if (limit >= 0 && end > limit) return false;  // a write past it ends short, as it would straight
  const off_t until = std::max(end, reservedEnd_ + kReserveAhead);
  const bool reserved = fallocate(fd_, FALLOC_FL_KEEP_SIZE, reservedEnd_, until - reservedEnd_) == 0;
  reservedEnd_ = until;  // a reservation that failed may have taken some of the room all the same
  return reserved;
}

// Room reserved past the end of the file holds no data: a full disk gets it back for the
// writes that follow, a closed file does not keep it. Some file systems give it back for a
// hole punched there, others (ext4) for a truncation to the size the file has.
void WriteGather::GiveBackReservation() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return;
  if (reservedEnd_ > st.st_size) {
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, reservedEnd_ - st.st_size);
    if (ftruncate(fd_, st.st_size) == 0) {
      // No data changed: the file keeps the time it had (which may have been set).
      const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      futimens(fd_, times);
    }
  }
  reservedEnd_ = st.st_size;
}

int WriteGather::Finish() {
  if (mode_ != Mode::Gathered) return 0;
  const int err = Flush();
  GiveBackReservation();
  mode_ = Mode::Straight;
  return err;
}

}  // namespace platform
