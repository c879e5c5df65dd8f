#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names of a host folder in one block, each followed by a NUL: a folder of 100,000
// entries needs no string of its own for each. Each has the kind the listing told (d_type,
// DT_UNKNOWN when it told none).
class HostNames {
 public:
  struct Entry {
    std::uint32_t at;
    std::uint8_t size;  // a host name has at most 255 bytes
    std::uint8_t type;
  };
  void Add(std::string_view name, std::uint8_t type) { entries_.push_back({Store(name), static_cast<std::uint8_t>(name.size()), type}); }
  // Keeps a name's bytes (with the NUL) in the block, for an entry made elsewhere; where they start.
  std::uint32_t Store(std::string_view name);
  void Append(const HostNames& more);
  std::size_t size() const { return entries_.size(); }
  // NUL-terminated.
  std::string_view Name(const Entry& e) const { return Name(e.at, e.size); }
  std::string_view Name(std::uint32_t at, std::size_t size) const { return {bytes_.data() + at, size}; }
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::string bytes_;
  std::vector<Entry> entries_;
};

// Reads the names in a host folder, without "." and "..", in the order the host lists them;
// 0 or the host errno. A large hash-indexed ext4 folder is read in slices of its hash space
// at once, which takes a fraction of the time.
int ReadHostFolder(const std::string& path, HostNames& out);
// The sliced read in any number of slices, for any folder (tests; meaningful on ext4 only).
int ReadHostFolderInSlices(const std::string& path, unsigned slices, HostNames& out);

}  // namespace platform
