// The MS-DOS memory arena and the blocks MS-DOS builds for the program.
#include <gtest/gtest.h>

#include "dos/arena.h"
#include "test_machine/test_machine.h"

namespace {

using platform::Arena;
using platform::Memory;

TEST(Arena, AllocatesFirstFitAndReportsTheLargestBlockOnRefusal) {
  Memory mem;
  Arena arena(mem, 0x1000, 0x2000);  // 4095 paragraphs after the first control block
  const auto a = arena.Allocate(0x100, 0x50);
  const auto b = arena.Allocate(0x200, 0x50);
  ASSERT_EQ(a.error, 0);
  ASSERT_EQ(b.error, 0);
  // One control paragraph sits before each block, so a starts at 0x1000 + 1 and b at 0x1001 +
  // 0x100 + 1 = 0x1102.
  EXPECT_EQ(a.segment, 0x1001);
  EXPECT_EQ(b.segment, 0x1102);
  const auto tooBig = arena.Allocate(0xFFFF, 0x50);
  EXPECT_EQ(tooBig.error, Arena::kErrNoMemory);
  // The last control paragraph is at 0x1102 + 0x200 = 0x1302, so the free space runs from 0x1303
  // to the end.
  EXPECT_EQ(tooBig.largest, 0x2000 - 0x1303);
  // A freed block is taken again, and joined with a free neighbour.
  EXPECT_EQ(arena.Free(a.segment), 0);
  EXPECT_EQ(arena.Allocate(0x80, 0x50).segment, 0x1001);
  EXPECT_EQ(arena.Free(b.segment), 0);
  // The 0x80 block left 0x7F paragraphs free at 0x1082, too few alone; joined with b they give at
  // least 0x7F + 1 + 0x200 = 0x280.
  EXPECT_EQ(arena.Allocate(0x200, 0x50).segment, 0x1082);
  // 0x1234 lies inside the block at 0x1082 and does not start one.
  EXPECT_EQ(arena.Free(0x1234), Arena::kErrBadBlock);
}

TEST(Arena, ResizeGrowsIntoFreeSpaceAndARefusalLeavesTheBlock) {
  Memory mem;
  Arena arena(mem, 0x1000, 0x1400);
  const auto a = arena.Allocate(0x100, 1);
  const auto b = arena.Allocate(0x100, 1);
  EXPECT_EQ(arena.Resize(a.segment, 0x80).error, 0);
  EXPECT_EQ(arena.BlockSize(a.segment), 0x80);
  EXPECT_EQ(arena.Resize(a.segment, 0x100).error, 0);  // takes back the freed part
  // b follows a directly, so a cannot grow past its old 0x100.
  const auto refused = arena.Resize(a.segment, 0x200);
  EXPECT_EQ(refused.error, Arena::kErrNoMemory);
  EXPECT_EQ(refused.largest, 0x100);
  EXPECT_EQ(arena.BlockSize(a.segment), 0x100);
  EXPECT_EQ(arena.Resize(b.segment, 0x200).error, 0);
  // The largest size counts the block itself plus the free space behind it, including that space's
  // control paragraph.
  EXPECT_EQ(arena.Resize(b.segment, 0xFFFF).largest, 0x1400 - b.segment);
}

std::string EnvironmentOf(platform::TestMachineOptions options) {
  std::string env;
  platform::TestMachine tm(options, [&](platform::Computer& c) {
    const auto& mem = c.machine.memory();
    const std::uint16_t seg = mem.Read16(c.dos.ProgramPsp(), 0x2C);
    // The strings hold NULs, so a fixed count is read and callers compare only a prefix.
    for (std::uint16_t i = 0; i < 200; ++i) env += static_cast<char>(mem.Read8(seg, i));
  });
  tm.Run();
  return env;
}

TEST(ProgramBlocks, EnvironmentHoldsTheStringsThenOnVersion3TheProgramsPath) {
  platform::TestMachineOptions options;
  options.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  options.programPath = "C:\\PLIX\\PLIX.EXE";
  const std::string v3 = EnvironmentOf(options);
  // The explicit length keeps the embedded NULs: 23 + 9 + 1 + 2 + 16 = 51, up to the path's last
  // letter.
  EXPECT_EQ(v3.substr(0, 51), std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0C:\\PLIX\\PLIX.EXE\0", 51));
  options.dosMajor = 2;
  // The 34th character is the literal's own terminator, so the byte where version 3 has 0x01 must
  // be zero here.
  EXPECT_EQ(EnvironmentOf(options).substr(0, 34), std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0", 34));
  options.environment.clear();
  EXPECT_EQ(EnvironmentOf(options).substr(0, 2), std::string("\0\0", 2));
}

TEST(ProgramBlocks, TheProgramOwnsAllTheRestOfMemory) {
  std::uint16_t psp = 0, top = 0, size = 0;
  platform::TestMachineOptions options;
  options.conventionalKB = 256;
  platform::TestMachine tm(options, [&](platform::Computer& c) {
    psp = c.dos.ProgramPsp();
    top = c.machine.memory().Read16(psp, 2);
    size = c.dos.arena().BlockSize(psp);
  });
  tm.Run();
  // A kilobyte is 64 paragraphs of 16 bytes, so memory ends at segment 0x4000.
  EXPECT_EQ(top, 256 * 64);
  EXPECT_EQ(psp + size, 256 * 64);
}

}  // namespace
