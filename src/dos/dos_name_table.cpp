#include "dos/dos_name_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {

namespace {
std::uint64_t Word(const DosNameTable::Key& k, std::size_t at, std::size_t size) {
  std::uint64_t w = 0;
  std::memcpy(&w, k.data() + at, size);
  return w;
}

bool Same(const DosNameTable::Key& a, const DosNameTable::Key& b) {
  return Word(a, 0, 8) == Word(b, 0, 8) && Word(a, 8, 4) == Word(b, 8, 4);
}
}  // namespace

DosNameTable::Key DosNameTable::KeyOf(std::string_view dosName) {
  Key k{};
  std::copy_n(dosName.begin(), std::min(dosName.size(), k.size()), k.begin());
  return k;
}

std::size_t DosNameTable::Hash(const Key& k) {
  // Each byte moves every bit of the hash: names alike but for a few characters abound.
  std::uint64_t h = Word(k, 0, 8) * 0x9E3779B97F4A7C15u + Word(k, 8, 4);
  h = (h ^ h >> 30) * 0xBF58476D1CE4E5B9u;
  h = (h ^ h >> 27) * 0x94D049BB133111EBu;
  return static_cast<std::size_t>(h ^ h >> 31);
}

std::size_t DosNameTable::SlotOf(const Key& k) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Hash(k) & mask;; at = (at + 1) & mask)
    if (slots_[at] == 0 || Same(At(slots_[at] - 1).dos, k)) return at;
}

std::optional<std::string_view> DosNameTable::Find(std::string_view dosName) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t slot = slots_[SlotOf(KeyOf(dosName))];
  if (slot == 0) return std::nullopt;
  const Record& r = At(slot - 1);
  return std::string_view(r.host, r.hostSize);
}

void DosNameTable::Grow() {
  // At most half full, so that a search ends soon at an empty slot.
  slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
  for (std::uint32_t i = 0; i < count_; ++i) slots_[SlotOf(At(i).dos)] = i + 1;
}

const char* DosNameTable::Keep(std::string_view hostName) {
  if (hostName.size() > bytesLeft_) {
    const std::size_t size = std::max(kBytesPerChunk, hostName.size());
    bytes_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = bytes_.back().get();
    bytesLeft_ = size;
  }
  char* at = next_;
  std::copy(hostName.begin(), hostName.end(), at);
  next_ += hostName.size();
  bytesLeft_ -= hostName.size();
  return at;
}

std::string_view DosNameTable::Give(std::string_view dosName, std::string_view hostName) {
  const Key k = KeyOf(dosName);
  std::size_t at = 0;
  if (!slots_.empty()) {
    at = SlotOf(k);
    if (const std::uint32_t slot = slots_[at]; slot != 0) return {At(slot - 1).host, At(slot - 1).hostSize};
  }
  if (2 * (count_ + 1) > slots_.size()) {
    Grow();
    at = SlotOf(k);
  }
  if (count_ % kRecordsPerChunk == 0) records_.push_back(std::make_unique_for_overwrite<Record[]>(kRecordsPerChunk));
  Record& r = At(count_);
  r.host = Keep(hostName);
  r.hostSize = static_cast<std::uint32_t>(hostName.size());
  r.dos = k;
  slots_[at] = ++count_;
  return {r.host, r.hostSize};
}

}  // namespace platform
