#pragma once
#include <cstdint>
#include <vector>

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

  Memory() : bytes_(kSize, 0) {}

  static std::uint32_t Linear(std::uint16_t seg, std::uint16_t off) {
    return ((std::uint32_t{seg} << 4) + off) & (kSize - 1);
  }

  std::uint8_t Read8(std::uint16_t seg, std::uint16_t off) const { return bytes_[Linear(seg, off)]; }
  void Write8(std::uint16_t seg, std::uint16_t off, std::uint8_t v) { bytes_[Linear(seg, off)] = v; }
  std::uint16_t Read16(std::uint16_t seg, std::uint16_t off) const {
    return static_cast<std::uint16_t>(Read8(seg, off) | (Read8(seg, static_cast<std::uint16_t>(off + 1)) << 8));
  }
  void Write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
    Write8(seg, off, static_cast<std::uint8_t>(v));
    Write8(seg, static_cast<std::uint16_t>(off + 1), static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t Read32(std::uint16_t seg, std::uint16_t off) const {
    return Read16(seg, off) | (std::uint32_t{Read16(seg, static_cast<std::uint16_t>(off + 2))} << 16);
  }
  void Write32(std::uint16_t seg, std::uint16_t off, std::uint32_t v) {
    Write16(seg, off, static_cast<std::uint16_t>(v));
    Write16(seg, static_cast<std::uint16_t>(off + 2), static_cast<std::uint16_t>(v >> 16));
  }
  FarPtr ReadFar(std::uint16_t seg, std::uint16_t off) const {
    return {Read16(seg, off), Read16(seg, static_cast<std::uint16_t>(off + 2))};
  }
  void WriteFar(std::uint16_t seg, std::uint16_t off, FarPtr p) {
    Write16(seg, off, p.offset);
    Write16(seg, static_cast<std::uint16_t>(off + 2), p.segment);
  }

  // Direct access for bulk work inside one segment (video memory, blocks); the caller keeps
  // within the 1 MB.
  std::uint8_t* At(std::uint32_t linear) { return bytes_.data() + (linear & (kSize - 1)); }
  const std::uint8_t* At(std::uint32_t linear) const { return bytes_.data() + (linear & (kSize - 1)); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace platform
