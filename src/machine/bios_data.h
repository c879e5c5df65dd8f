#pragma once
#include <cstdint>

namespace platform {

class Machine;

// Offsets in the BIOS data area (segment 0040h) and in the Z-100 console driver's data.
namespace bda {
constexpr std::uint16_t kMemoryKB = 0x13;
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageSize = 0x4C;
constexpr std::uint16_t kPageOffset = 0x4E;
constexpr std::uint16_t kCursor = 0x50;  // page 0: column byte, row byte
constexpr std::uint16_t kCursorShape = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kCrtcPort = 0x63;
constexpr std::uint16_t kTickCount = 0x6C;
constexpr std::uint16_t kMidnight = 0x70;
constexpr std::uint16_t kRows = 0x84;
constexpr std::uint16_t kEgaInfo = 0x87;
}  // namespace bda

namespace z100 {
constexpr std::uint16_t kCursor = 0x291;         // column byte, row byte (0-based)
constexpr std::uint16_t kCursorAddress = 0x2BA;  // row * 80 + column + start offset
constexpr std::uint16_t kCursorChanged = 0x2BC;
constexpr std::uint16_t kStartOffset = 0x2BD;
constexpr std::uint16_t kInverseMask = 0x2D8;
constexpr std::uint16_t kLine25Enabled = 0x2E0;  // the driver's own flag (ESC x 1 / ESC y 1)
constexpr std::uint8_t kCrtcCursorStart = 10, kCrtcCursorEnd = 11;
}  // namespace z100

// Fills the BIOS data area, the vectors, video memory and the display controller as the
// machine's power-on and MS-DOS's start leave them.
void InitBiosData(Machine& machine);

}  // namespace platform
