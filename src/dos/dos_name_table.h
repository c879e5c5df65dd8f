#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS names (at most 12 characters) and the host names they stand for, kept flat: a folder
// of 100,000 entries needs no string or node of its own for each. Nothing stored moves, so
// that the host names handed out stay valid.
class DosNameTable {
 public:
  std::optional<std::string_view> Find(std::string_view dosName) const;
  // Gives `dosName` to `hostName` unless it stands for a host name already; the host name it
  // stands for afterwards.
  std::string_view Give(std::string_view dosName, std::string_view hostName);

  // A DOS name NUL-padded: compared and hashed a word at a time.
  using Key = std::array<char, 12>;

 private:
  struct Record {
    const char* host;
    std::uint32_t hostSize;
    Key dos;
  };
  static constexpr std::size_t kRecordsPerChunk = 4096;
  static constexpr std::size_t kBytesPerChunk = 64 * 1024;

  Record& At(std::uint32_t i) const { return records_[i / kRecordsPerChunk][i % kRecordsPerChunk]; }
  static Key KeyOf(std::string_view dosName);
  static std::size_t Hash(const Key& k);
  // The slot that holds `k`, or the empty one where it would go.
  std::size_t SlotOf(const Key& k) const;
  void Grow();
  const char* Keep(std::string_view hostName);

  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> slots_;  // a record's index + 1; 0 empty
  std::vector<std::unique_ptr<Record[]>> records_;
  std::vector<std::unique_ptr<char[]>> bytes_;
  char* next_ = nullptr;  // the free bytes of the last chunk
  std::size_t bytesLeft_ = 0;
};

}  // namespace platform
