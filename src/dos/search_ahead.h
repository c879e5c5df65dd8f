#pragma once
#include <atomic>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "dos/dos_folders.h"
#include "dos/host_entry.h"

namespace platform {

// The status of a large folder's entries, looked up ahead of a directory search by a few
// threads, a block at a time: while the search goes through one block, the next is looked
// up, and the search helps where it would have to wait.
class SearchAhead {
 public:
  struct Found {
    std::optional<EntryInfo> info;  // nothing: gone, or hidden and not asked for
    std::time_t time = 0;           // the host's, left for the caller's thread to pack
  };
  // From the folder's entry `first` up to `end`, in the folder open as `dirFd` (which stays
  // open while this lives); `threads` besides the caller's. The folder's table is held, so
  // that it is not changed in place meanwhile.
  SearchAhead(std::shared_ptr<const Folder> folder, int dirFd, std::optional<WriteCheck> check, bool hiddenToo,
              std::size_t first, std::size_t end, unsigned threads);
  ~SearchAhead();
  SearchAhead(const SearchAhead&) = delete;
  SearchAhead& operator=(const SearchAhead&) = delete;

  // Entry `i`'s status; null when `i` lies before the block at hand or past the next one.
  Found* At(std::size_t i);

 private:
  struct Block {
    std::size_t from = 0, to = 0;
    // The entries' names, taken from the folder on the search's thread: the threads touch
    // nothing of the folder's but its names' bytes, which its owners leave alone meanwhile.
    std::vector<const char*> names;
    std::vector<Found> found;
    std::atomic<std::size_t> nextPart{0};  // the next part of kPart entries to be taken
    std::vector<std::jthread> threads;
    bool done = false;
  };
  // The first block is waited for, and so smaller.
  static constexpr std::size_t kFirstBlock = 4096, kBlock = 16384, kPart = 256;

  std::unique_ptr<Block> Start(std::size_t from, std::size_t size);
  // Takes parts of the block until none is left; on `dir`, or a handle of its own when -1.
  void Work(Block& b, int dir) const;
  void Finish(Block& b) const;

  std::shared_ptr<const Folder> folder_;
  int dirFd_;
  std::optional<WriteCheck> check_;
  bool hiddenToo_;
  std::size_t end_;
  unsigned threads_;
  std::unique_ptr<Block> current_, next_;
  std::vector<Found> spare_;
};

}  // namespace platform
