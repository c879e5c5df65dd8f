/*
 * Manages a chain of memory blocks by reading and writing their headers in the emulated memory;
 * the object itself holds only a reference to that memory and the paragraph of the first header. A
 * walk starts there and steps by size + 1 until it has passed the 'Z' header. Callers deal in
 * segments, which lie one paragraph after the header. Freeing only clears the owner: free
 * neighbours are joined later, when an allocation or a resize reaches them.
 */
#include "dos/arena.h"

namespace platform {
namespace {
constexpr std::uint16_t kType = 0, kOwner = 1, kSize = 3;
}

Arena::Arena(Memory& memory, std::uint16_t firstMcb, std::uint16_t endParagraph)
    : memory_(memory), first_(firstMcb) {
  // The size leaves out the header's own paragraph: from 0x1000 to 0xA000 the single free block
  // has 0x8FFF.
  WriteMcb(firstMcb, 'Z', 0, static_cast<std::uint16_t>(endParagraph - firstMcb - 1));
}

void Arena::WriteMcb(std::uint16_t mcb, char type, std::uint16_t owner, std::uint16_t size) {
  memory_.Write8(mcb, kType, static_cast<std::uint8_t>(type));
  memory_.Write16(mcb, kOwner, owner);
  memory_.Write16(mcb, kSize, size);
}

bool Arena::IsMcb(std::uint16_t mcb) const {
  const std::uint8_t t = memory_.Read8(mcb, kType);
  return t == 'M' || t == 'Z';
}

// Joins the free blocks that directly follow a free block into it.
void Arena::Coalesce(std::uint16_t mcb) {
  while (memory_.Read8(mcb, kType) == 'M') {
    const std::uint16_t next = static_cast<std::uint16_t>(mcb + memory_.Read16(mcb, kSize) + 1);
    if (!IsMcb(next) || memory_.Read16(next, kOwner) != 0) return;
    // The swallowed header becomes usable space as well: 4 and 10 paragraphs join into 15.
    const std::uint16_t merged =
        static_cast<std::uint16_t>(memory_.Read16(mcb, kSize) + memory_.Read16(next, kSize) + 1);
    // Taking the type of the swallowed block keeps the chain's end right: after a 'Z' this block
    // is the last, and the loop stops.
    WriteMcb(mcb, static_cast<char>(memory_.Read8(next, kType)), 0, merged);
  }
}

Arena::Result Arena::Allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  std::uint16_t largest = 0;
  for (std::uint16_t mcb = first_;;) {
    if (!IsMcb(mcb)) return {0, kErrArenaTrashed, 0};
    if (memory_.Read16(mcb, kOwner) == 0) {
      Coalesce(mcb);
      const std::uint16_t size = memory_.Read16(mcb, kSize);
      if (size >= paragraphs) {
        const char type = static_cast<char>(memory_.Read8(mcb, kType));
        if (size > paragraphs) {
          // Taking 30 of 100 paragraphs puts a new header at mcb + 31 with 69 behind it. The
          // remainder inherits the type, so it becomes the last block if the old one was.
          WriteMcb(static_cast<std::uint16_t>(mcb + paragraphs + 1), type, 0,
                   static_cast<std::uint16_t>(size - paragraphs - 1));
          WriteMcb(mcb, 'M', owner, paragraphs);
        } else {
          WriteMcb(mcb, type, owner, paragraphs);
        }
        return {static_cast<std::uint16_t>(mcb + 1), 0, 0};
      }
      if (size > largest) largest = size;
    }
    if (memory_.Read8(mcb, kType) == 'Z') break;
    mcb = static_cast<std::uint16_t>(mcb + memory_.Read16(mcb, kSize) + 1);
  }
  return {0, kErrNoMemory, largest};
}

std::uint16_t Arena::Free(std::uint16_t segment) {
  const std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  if (!IsMcb(mcb)) return kErrBadBlock;
  memory_.Write16(mcb, kOwner, 0);
  return 0;
}

Arena::Result Arena::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  const std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  if (!IsMcb(mcb)) return {0, kErrBadBlock, 0};
  const std::uint16_t owner = memory_.Read16(mcb, kOwner);
  const std::uint16_t original = memory_.Read16(mcb, kSize);
  // Take in the free blocks behind this one, then give back what is not wanted.
  memory_.Write16(mcb, kOwner, 0);
  Coalesce(mcb);
  // Coalesce writes owner 0 whenever it joins a block, so the saved owner has to be put back.
  memory_.Write16(mcb, kOwner, owner);
  const std::uint16_t available = memory_.Read16(mcb, kSize);
  const char type = static_cast<char>(memory_.Read8(mcb, kType));
  // A refused resize leaves the block as it was.
  const std::uint16_t keep = paragraphs <= available ? paragraphs : original;
  // After a refusal this splits the joined space off again, as one free block behind the original
  // size.
  if (keep < available) {
    WriteMcb(static_cast<std::uint16_t>(mcb + keep + 1), type, 0,
             static_cast<std::uint16_t>(available - keep - 1));
    WriteMcb(mcb, 'M', owner, keep);
  }
  if (paragraphs > available) return {segment, kErrNoMemory, available};
  return {segment, 0, 0};
}

std::uint16_t Arena::BlockSize(std::uint16_t segment) const {
  return memory_.Read16(static_cast<std::uint16_t>(segment - 1), kSize);
}

std::uint16_t Arena::Owner(std::uint16_t segment) const {
  return memory_.Read16(static_cast<std::uint16_t>(segment - 1), kOwner);
}

}  // namespace platform
