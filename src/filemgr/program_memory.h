#pragma once
#include <cstdint>

namespace filemgr {

// Places inside the program's own image (offsets from its program segment prefix) for the
// records that MS-DOS reads and writes in memory.
constexpr std::uint16_t kSearchRecordOffset = 0x0100;  // 43 bytes
constexpr std::uint16_t kConfigBufferOffset = 0x0140;  // 340 bytes

}  // namespace filemgr

namespace filemgr {

// The command tail (count, up to 127 characters, CR), the two file control blocks and the
// parameter block of a program run.
constexpr std::uint16_t kTailOffset = 0x0300;
constexpr std::uint16_t kFcb1Offset = 0x0390;
constexpr std::uint16_t kFcb2Offset = 0x03A0;
constexpr std::uint16_t kExecBlockOffset = 0x03B0;
// One block of a file being printed (138 bytes).
constexpr std::uint16_t kPrintBlockOffset = 0x0400;

}  // namespace filemgr
