#include "dos/search_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform {

SearchAhead::SearchAhead(std::shared_ptr<const Folder> folder, int dirFd, std::optional<WriteCheck> check, bool hiddenToo,
                         std::size_t first, std::size_t end, unsigned threads)
    : folder_(std::move(folder)), dirFd_(dirFd), check_(check), hiddenToo_(hiddenToo), end_(end), threads_(threads) {
  current_ = Start(first, kFirstBlock);
}

SearchAhead::~SearchAhead() = default;  // each block's threads are joined with it

void SearchAhead::Work(Block& b, int dir) const {
  // A handle of its own for each thread: threads sharing one would contend on its count of users.
  const int own = dir < 0 ? openat(dirFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  const int at = dir >= 0 ? dir : own >= 0 ? own : dirFd_;
  const WriteCheck* check = check_ ? &*check_ : nullptr;
  for (std::size_t part; (part = b.nextPart.fetch_add(1)) * kPart < b.to - b.from;) {
    const std::size_t from = b.from + part * kPart, to = std::min(b.to, from + kPart);
    for (std::size_t j = from; j < to; ++j) {
      const char* name = b.names[j - b.from];
      const bool hidden = HiddenHost(name);
      Found& f = b.found[j - b.from];
      if (!hidden || hiddenToo_) f.info = InfoOf(at, name, hidden, check, &f.time);
    }
  }
  if (own >= 0) close(own);
}

std::unique_ptr<SearchAhead::Block> SearchAhead::Start(std::size_t from, std::size_t size) {
  auto b = std::make_unique<Block>();
  b->from = from;
  b->to = std::min(end_, from + size);
  // The block gone before lends its memory: freeing and mapping it anew for each would cost
  // page faults on every thread.
  b->found = std::move(spare_);
  b->found.assign(b->to - b->from, Found{});
  b->names.reserve(b->to - b->from);
  for (std::size_t j = b->from; j < b->to; ++j) b->names.push_back(folder_->HostName(j).data());
  for (unsigned k = 0; k < threads_; ++k) {
    try {
      b->threads.emplace_back([this, block = b.get()] { Work(*block, -1); });
    } catch (const std::system_error&) {  // no more threads to be had: fewer do it
      break;
    }
  }
  return b;
}

void SearchAhead::Finish(Block& b) const {
  if (b.done) return;
  Work(b, dirFd_);
  for (std::jthread& t : b.threads) t.join();
  b.done = true;
}

SearchAhead::Found* SearchAhead::At(std::size_t i) {
  if (i < current_->from) return nullptr;
  if (i >= current_->to) {
    if (!next_ || i >= next_->to) return nullptr;
    spare_ = std::move(std::exchange(current_, std::move(next_))->found);
  }
  Finish(*current_);
  if (!next_ && current_->to < end_) next_ = Start(current_->to, kBlock);
  return &current_->found[i - current_->from];
}

}  // namespace platform
