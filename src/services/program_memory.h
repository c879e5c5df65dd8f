#pragma once
#include <array>
#include <cstdint>

namespace services {

// Paragraphs of the program's own image (program segment prefix, code, data and stacks);
// the start-up gives back the rest of its memory block.
constexpr std::uint16_t kImageParagraphs = 0x0C00;

// A fixed place inside the program's own image for a record that MS-DOS or the program reads
// and writes in memory: offset from the program segment prefix, size in bytes, and the
// alignment the record needs.
struct ImageRegion {
  std::uint16_t offset;
  std::uint16_t size;
  std::uint16_t alignment = 1;
  constexpr std::uint32_t end() const { return std::uint32_t{offset} + size; }
};

namespace image {
constexpr ImageRegion kSearchRecord{0x0100, 43};   // what find first and find next fill
constexpr ImageRegion kConfigBuffer{0x0140, 340};  // PLIX.CFG as read and written
constexpr ImageRegion kTail{0x0300, 128};          // command tail: count, up to 126 characters, CR
constexpr ImageRegion kFcb1{0x0390, 16};           // the two file control blocks of a program run
constexpr ImageRegion kFcb2{0x03A0, 16};
constexpr ImageRegion kExecBlock{0x03B0, 14};        // load and execute's parameter block
constexpr ImageRegion kPrintBlock{0x0400, 138};      // one block of a file being printed
constexpr ImageRegion kSearchText{0x0500, 32, 16};   // the editor's search and replacement texts,
constexpr ImageRegion kReplaceText{0x0520, 32, 16};  // each addressed by its own paragraph
constexpr ImageRegion kTextStage{0x0600, 0x8000, 16};  // a text on its way to a file of another form

constexpr std::array kRegions = {kSearchRecord, kConfigBuffer, kTail,       kFcb1,       kFcb2,
                                 kExecBlock,    kPrintBlock,   kSearchText, kReplaceText, kTextStage};

// Past the program segment prefix, in address order without overlap, each aligned, all inside
// the image.
constexpr bool WellLaidOut() {
  std::uint32_t free = 0x100;
  for (const ImageRegion& r : kRegions) {
    if (r.offset < free || r.offset % r.alignment != 0) return false;
    free = r.end();
  }
  return free <= std::uint32_t{kImageParagraphs} * 16;
}
static_assert(WellLaidOut(), "the program image's records overlap, are out of order or misaligned");
}  // namespace image

}  // namespace services
