// MS-DOS function 29h: a file name into a file control block.
#include <cstring>

#include "dos/dos.h"

namespace platform {
namespace {

// strchr also finds the string's closing NUL, so zero must be ruled out or the skipping would run
// past the end of the text.
bool IsSeparator(std::uint8_t c) { return std::strchr(":.;,=+ \t", c) != nullptr && c != 0; }
bool IsTerminator(std::uint8_t c) { return c < 0x20 || std::strchr(" .\"/\\[]:|<>+=;,", c) != nullptr; }
std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 0x20) : c; }

}  // namespace

std::pair<FarPtr, std::uint8_t> Dos::ParseFileName(FarPtr text, FarPtr fcb, std::uint8_t options) {
  machine_.Service();
  Memory& mem = machine_.memory();
  std::uint16_t p = text.offset;
  auto at = [&](int k) { return mem.Read8(text.segment, p + k); };
  while (at(0) == ' ' || at(0) == '\t') ++p;
  if (options & 1) {
    while (IsSeparator(at(0))) ++p;
  }
  // Byte 0 is the drive (0 when none is named, 2 for "B:"), 1 to 8 the base and 9 to 11 the
  // extension, blank until filled; the last four stay zero.
  std::uint8_t record[16] = {};
  std::memset(record + 1, ' ', 11);
  const std::uint8_t letter = Upper(at(0));
  if (letter >= 'A' && letter <= 'Z' && at(1) == ':') {
    record[0] = static_cast<std::uint8_t>(letter - 'A' + 1);
    p = static_cast<std::uint16_t>(p + 2);
  }
  std::uint8_t wildcards = 0;
  // Characters beyond the width are read but dropped, so p still reaches the terminator. "AB*X.C"
  // gives AB and six '?', then C and two spaces: '*' leaves no room for the X.
  auto field = [&](int first, int width) {
    for (int i = 0; !IsTerminator(at(0)); ++p) {
      const std::uint8_t c = at(0);
      if (c == '*') {
        for (; i < width; ++i) record[first + i] = '?';
        wildcards = 1;
      } else if (i < width) {
        if (c == '?') wildcards = 1;
        record[first + i++] = Upper(c);
      }
    }
  };
  field(1, 8);
  if (at(0) == '.') {
    ++p;
    field(9, 3);
  }
  for (std::uint16_t i = 0; i < 16; ++i) mem.Write8(fcb.segment, fcb.offset + i, record[i]);
  return {{p, text.segment}, wildcards};
}

}  // namespace platform
