/*
 * Writes the starting values that the BIOS services later read, then programs the display
 * controller's cursor. The Z-100 branch returns early, so the IBM video fields and text memory are
 * set up for IBM machines only.
 */
#include "machine/bios_data.h"

#include "machine/machine.h"

namespace platform {

void InitBiosData(Machine& m) {
  Memory& mem = m.memory();
  using layout::kBiosData;
  mem.Write16(kBiosData, bda::kMemoryKB, static_cast<std::uint16_t>(m.config().conventionalKB));
  const std::int64_t tod = m.host().StartTime().nanosOfDay;
  // Turns the time of day into timer ticks of 1193180 / 65536, about 18.2 a second; noon gives
  // 786520. The product can exceed 64 bits late in the day, hence the 128-bit type.
  mem.Write32(kBiosData, bda::kTickCount,
              static_cast<std::uint32_t>(static_cast<unsigned __int128>(tod) * 1193180u /
                                         (65536ull * 1'000'000'000ull)));

  if (m.IsZ100()) {
    mem.Write16(kBiosData, bda::kCrtcPort, 0);  // no IBM display controller here
    m.SetVector(0xFF, {0, layout::kZ100ConsoleData});
    m.Out(0xDC, z100::kCrtcCursorStart);
    m.Out(0xDD, 0x48);
    m.Out(0xDC, z100::kCrtcCursorEnd);
    m.Out(0xDD, 0x48);
    return;
  }

  const bool mono = m.kind() == MachineKind::IbmMono;
  mem.Write8(kBiosData, bda::kVideoMode, mono ? 7 : 3);
  mem.Write16(kBiosData, bda::kColumns, 80);
  mem.Write16(kBiosData, bda::kPageSize, 4096);
  mem.Write16(kBiosData, bda::kCrtcPort, mono ? 0x3B4 : 0x3D4);
  mem.Write8(kBiosData, bda::kRows, 24);
  // The EGA BIOS's information byte: 256 KB, the adapter active (bit 3 clear).
  mem.Write8(kBiosData, bda::kEgaInfo, m.kind() == MachineKind::IbmEga ? 0x60 : 0x00);
  const std::uint16_t shape = mono ? 0x0B0C : 0x0607;
  mem.Write16(kBiosData, bda::kCursorShape, shape);
  const std::uint16_t seg = layout::TextSegment(mono);
  for (std::uint16_t i = 0; i < 2000; ++i) mem.Write16(seg, i * 2, 0x0720);
  const std::uint16_t port = mono ? 0x3B4 : 0x3D4;
  // The port selects a register and the next one takes its value: the shape's high byte is the
  // cursor's start line, its low byte the end line.
  m.Out(port, 10);
  m.Out(port + 1, static_cast<std::uint8_t>(shape >> 8));
  m.Out(port, 11);
  m.Out(port + 1, static_cast<std::uint8_t>(shape));
}

}  // namespace platform
