#pragma once
#include <cstdint>

namespace filemgr {

// Places inside the program's own image (offsets from its program segment prefix) for the
// records that MS-DOS reads and writes in memory.
constexpr std::uint16_t kSearchRecordOffset = 0x0100;  // 43 bytes
constexpr std::uint16_t kConfigBufferOffset = 0x0140;  // 340 bytes

}  // namespace filemgr
