#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace platform {

// A far address as real-mode code sees it: offset and segment.
struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool operator==(const FarPtr&) const = default;
};

// The real-mode 1 MB address space; every address wraps at 1 MB as on an 8086.
class Memory {
 public:
  static constexpr std::uint32_t kSize = 1u << 20;

  // calloc, not a filled vector: pages the program never touches stay unbacked.
  Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  // Offsets here and in the accessors below may pass 64 KB: a record, or a text in the
  // editor's pool, is addressed from its first paragraph.
  static std::uint32_t Linear(std::uint16_t seg, std::uint32_t off) {
    return ((std::uint32_t{seg} << 4) + off) & (kSize - 1);
  }

  // A linear address from a far pointer.
  static std::uint32_t Linear(FarPtr p) { return Linear(p.segment, p.offset); }

  std::uint8_t Read8(std::uint16_t seg, std::uint32_t off) const { return bytes_[Linear(seg, off)]; }
  void Write8(std::uint16_t seg, std::uint32_t off, std::uint8_t v) { bytes_[Linear(seg, off)] = v; }
  std::uint16_t Read16(std::uint16_t seg, std::uint32_t off) const {
    return static_cast<std::uint16_t>(Read8(seg, off) | (Read8(seg, off + 1) << 8));
  }
  void Write16(std::uint16_t seg, std::uint32_t off, std::uint16_t v) {
    Write8(seg, off, static_cast<std::uint8_t>(v));
    Write8(seg, off + 1, static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t Read32(std::uint16_t seg, std::uint32_t off) const {
    return Read16(seg, off) | (std::uint32_t{Read16(seg, off + 2)} << 16);
  }
  void Write32(std::uint16_t seg, std::uint32_t off, std::uint32_t v) {
    Write16(seg, off, static_cast<std::uint16_t>(v));
    Write16(seg, off + 2, static_cast<std::uint16_t>(v >> 16));
  }
  FarPtr ReadFar(std::uint16_t seg, std::uint32_t off) const { return {Read16(seg, off), Read16(seg, off + 2)}; }
  void WriteFar(std::uint16_t seg, std::uint32_t off, FarPtr p) {
    Write16(seg, off, p.offset);
    Write16(seg, off + 2, p.segment);
  }

  // Byte ranges at linear addresses; like single bytes they wrap at 1 MB.
  void Read(std::uint32_t from, std::uint8_t* to, std::size_t count) const {
    ForEachPiece(from, count, [&](std::uint32_t at, std::size_t n) {
      std::memcpy(to, &bytes_[at], n);
      to += n;
    });
  }
  void Write(std::uint32_t to, const std::uint8_t* from, std::size_t count) {
    ForEachPiece(to, count, [&](std::uint32_t at, std::size_t n) {
      std::memcpy(&bytes_[at], from, n);
      from += n;
    });
  }
  void Fill(std::uint32_t to, std::size_t count, std::uint8_t value) {
    ForEachPiece(to, count, [&](std::uint32_t at, std::size_t n) { std::memset(&bytes_[at], value, n); });
  }
  // Copy takes ranges that do not overlap, Move any two ranges.
  void Copy(std::uint32_t to, std::uint32_t from, std::size_t count) {
    if (Wraps(to, count) || Wraps(from, count)) return MoveByBytes(to, from, count);
    std::memcpy(&bytes_[to & (kSize - 1)], &bytes_[from & (kSize - 1)], count);
  }
  void Move(std::uint32_t to, std::uint32_t from, std::size_t count) {
    if (Wraps(to, count) || Wraps(from, count)) return MoveByBytes(to, from, count);
    std::memmove(&bytes_[to & (kSize - 1)], &bytes_[from & (kSize - 1)], count);
  }
  // The text at `from` up to its NUL, at most `maxLength` bytes of it.
  std::string ReadString(std::uint32_t from, std::size_t maxLength) const {
    std::string text;
    for (std::size_t i = 0; i < maxLength; ++i) {
      const auto ch = static_cast<char>(bytes_[(from + i) & (kSize - 1)]);
      if (ch == 0) break;
      text += ch;
    }
    return text;
  }

  // Direct access for bulk work inside one segment (video memory, blocks); the caller keeps
  // within the 1 MB.
  std::uint8_t* At(std::uint32_t linear) { return bytes_.get() + (linear & (kSize - 1)); }
  const std::uint8_t* At(std::uint32_t linear) const { return bytes_.get() + (linear & (kSize - 1)); }

 private:
  static bool Wraps(std::uint32_t at, std::size_t count) { return (at & (kSize - 1)) + count > kSize; }
  // Calls `piece` for the parts of a range that lie before and after the wrap at 1 MB.
  template <typename Piece>
  static void ForEachPiece(std::uint32_t at, std::size_t count, Piece piece) {
    while (count > 0) {
      at &= kSize - 1;
      const std::size_t n = std::min<std::size_t>(count, kSize - at);
      piece(at, n);
      at += static_cast<std::uint32_t>(n);
      count -= n;
    }
  }
  // A range that wraps: one byte at a time, backwards when the target starts inside the source.
  void MoveByBytes(std::uint32_t to, std::uint32_t from, std::size_t count) {
    const bool backwards = ((to - from) & (kSize - 1)) < count;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = backwards ? count - 1 - k : k;
      bytes_[(to + i) & (kSize - 1)] = bytes_[(from + i) & (kSize - 1)];
    }
  }

  struct Release {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Release> bytes_;
};

}  // namespace platform
