// Bulk access to the emulated memory: linear addresses past 64 KB, ranges that overlap and
// ranges that wrap at 1 MB.
#include "machine/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Memory;

std::string ReadBack(const Memory& mem, std::uint32_t at, std::size_t n) {
  std::string s(n, '\0');
  mem.Read(at, reinterpret_cast<std::uint8_t*>(s.data()), n);
  return s;
}

void Put(Memory& mem, std::uint32_t at, const std::string& s) {
  mem.Write(at, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Memory, LinearAddressTakesAnOffsetPast64KBAndWrapsAt1MB) {
  EXPECT_EQ(Memory::Linear(0x1000, 0x12345), 0x10000u + 0x12345u);
  EXPECT_EQ(Memory::Linear(0xFFFF, 0x20), 0x10u);
  EXPECT_EQ(Memory::Linear(0x1234, 0x0010), Memory::Linear(0x1235, 0));
}

struct MoveCase {
  const char* name;
  std::uint32_t to, from;
  std::size_t count;
};

// Move gives what a copy through a separate buffer gives, whatever the overlap; at the top of
// the address space both ranges wrap to its bottom as single bytes do.
TEST(Memory, MoveIsRightForEveryOverlapAndAcrossTheWrap) {
  constexpr std::uint32_t kTop = Memory::kSize - 4;
  const MoveCase cases[] = {
      {"apart", 0x20000, 0x10000, 300},       {"up by one", 0x10001, 0x10000, 70000},
      {"down by one", 0x10000, 0x10001, 70000}, {"onto itself", 0x10000, 0x10000, 50},
      {"up across the wrap", kTop + 2, kTop, 8}, {"down across the wrap", kTop, kTop + 2, 8},
  };
  for (const MoveCase& c : cases) {
    Memory mem;
    for (std::uint32_t i = 0; i < 0x30000; ++i) *mem.At(i) = static_cast<std::uint8_t>(i * 31 + 7);
    for (std::uint32_t i = 0; i < 16; ++i) *mem.At((kTop + i) & (Memory::kSize - 1)) = static_cast<std::uint8_t>(0xA0 + i);
    const std::string source = ReadBack(mem, c.from, c.count);
    mem.Move(c.to, c.from, c.count);
    EXPECT_EQ(ReadBack(mem, c.to, c.count), source) << c.name;
  }
}

TEST(Memory, CopyFillAndByteRangesWrapAt1MB) {
  Memory mem;
  const std::uint32_t top = Memory::kSize - 3;
  Put(mem, top, "abcdef");
  EXPECT_EQ(ReadBack(mem, top, 6), "abcdef");
  EXPECT_EQ(mem.Read8(0, 0), 'd');
  mem.Copy(0x5000, top, 6);
  EXPECT_EQ(ReadBack(mem, 0x5000, 6), "abcdef");
  mem.Fill(top + 1, 4, 'x');
  EXPECT_EQ(ReadBack(mem, top, 6), "axxxxf");
}

// A record is addressed from its paragraph: words and far pointers take offsets past 64 KB
// as bytes do, not wrapping inside the segment.
TEST(Memory, FieldAccessTakesOffsetsPast64KB) {
  Memory mem;
  mem.Write16(0x1000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(*mem.At(0x1FFFF), 0xEF);
  EXPECT_EQ(*mem.At(0x20000), 0xBE);
  EXPECT_EQ(mem.Read8(0x1000, 0), 0);
  mem.WriteFar(0x2000, 0x1FFFE, {0x1234, 0x5678});
  EXPECT_EQ(mem.ReadFar(0x3000, 0xFFFE), (platform::FarPtr{0x1234, 0x5678}));
  EXPECT_EQ(mem.Read32(0x2000, 0x1FFFE), 0x56781234u);
}

TEST(Memory, StringReadStopsAtItsNulOrItsBound) {
  Memory mem;
  Put(mem, 0x7000, std::string("NAME.TXT\0rest", 13));
  EXPECT_EQ(mem.ReadString(0x7000, 13), "NAME.TXT");
  EXPECT_EQ(mem.ReadString(0x7000, 4), "NAME");
  EXPECT_EQ(mem.ReadString(0x7000, 0), "");
}

}  // namespace
