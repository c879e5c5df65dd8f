#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

// Writes to a host file gathered into blocks of 256 KiB that lie on 256 KiB boundaries of
// the file, which the page cache takes far faster than MS-DOS's odd 65,535-byte writes. A
// write is taken only once room for it is reserved on the disk (fallocate, the file's size
// kept), so that what is taken always reaches the disk; where no room can be reserved (a
// full disk, a file system without fallocate) the writes go straight to the file from then on,
// and a full disk ends a write exactly where writing it straight would. Writes within the
// first block of the file go straight too: a small file needs neither a block nor room
// reserved for it.
class WriteGather {
 public:
  // `fd`: a regular file of `size` bytes open for writing, at `position`.
  WriteGather(int fd, off_t position, off_t size) : fd_(fd), position_(position), size_(size) {}
  WriteGather(const WriteGather&) = delete;
  WriteGather& operator=(const WriteGather&) = delete;

  // Takes up to `n` bytes at the file's position; how many, or -1 with errno set.
  ssize_t Write(const std::uint8_t* data, std::size_t n);
  // Writes out what is gathered, so that the file and its descriptor's position are as if
  // every write had gone straight; 0 or an errno.
  int Flush();
  // Flushes and gives back the room reserved past the file's end; 0 or an errno.
  int Finish();
  // Whether the file, or its descriptor's position, is behind the writes taken.
  bool Pending() const { return gathered_ > 0 || !synced_; }
  // Drops what is gathered (a write that failed and is not retried).
  void Discard() { gathered_ = 0; }
  // Another service moved the file's position (a seek, a read), with nothing gathered.
  void MovedTo(off_t position) { position_ = position; }
  off_t position() const { return position_; }

 private:
  enum class Mode {
    Small,     // straight, while the writes stay within the first block
    Gathered,  // into blocks, behind a reservation
    Straight,  // straight from now on: no room could be reserved
  };
  ssize_t WriteStraight(const std::uint8_t* data, std::size_t n);
  // Gathering begins: the block and its first reservation; false when they cannot be had.
  bool BeginGathering(off_t end);
  int WriteBlock();
  bool Reserve(off_t end);
  void GiveBackReservation();

  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  int fd_;
  off_t position_;            // where the next write goes
  off_t size_;                // of the file, while the writes go straight
  Mode mode_ = Mode::Small;
  off_t blockStart_ = 0;      // the file position of the block's first byte
  std::size_t gathered_ = 0;  // bytes in the block
  bool synced_ = true;        // the descriptor's position is position_
  off_t reservedEnd_ = 0;     // room is reserved up to here
  std::unique_ptr<std::uint8_t[], Free> block_;
};

}  // namespace platform
