#pragma once
#include <cstdint>

#include "machine/memory.h"

namespace platform {

// The MS-DOS memory arena: a chain of 16-byte memory control blocks ('M' or, for the last,
// 'Z'; owner word; size word in paragraphs) kept in the emulated memory itself.
class Arena {
 public:
  static constexpr std::uint16_t kErrArenaTrashed = 7;
  static constexpr std::uint16_t kErrNoMemory = 8;
  static constexpr std::uint16_t kErrBadBlock = 9;

  struct Result {
    std::uint16_t segment = 0;  // the block (allocate) on success
    std::uint16_t error = 0;    // 0 on success
    std::uint16_t largest = 0;  // on error 8: the largest size that could be had
  };

  Arena(Memory& memory, std::uint16_t firstMcb, std::uint16_t endParagraph);

  // Allocates for `owner` (a PSP segment) with first fit.
  Result Allocate(std::uint16_t paragraphs, std::uint16_t owner);
  std::uint16_t Free(std::uint16_t segment);
  Result Resize(std::uint16_t segment, std::uint16_t paragraphs);

  std::uint16_t BlockSize(std::uint16_t segment) const;
  std::uint16_t Owner(std::uint16_t segment) const;

 private:
  bool IsMcb(std::uint16_t mcb) const;
  void Coalesce(std::uint16_t mcb);
  void WriteMcb(std::uint16_t mcb, char type, std::uint16_t owner, std::uint16_t size);

  Memory& memory_;
  std::uint16_t first_;
};

}  // namespace platform
