#include "machine/cp437.h"

#include <string_view>
#include <utility>

namespace platform {
namespace {

// 20h-7Eh are ASCII and filled in by Cp437ToUnicode itself.
constexpr char32_t kLow[0x20] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
};

constexpr char32_t kHigh[0x80] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// Characters a keyboard or an input method may send for a shape of the code
// page that has another code point in the table above.
constexpr std::pair<char32_t, std::uint8_t> kLookAlikes[] = {
    {0x03B2, 0xE1},  // beta for sharp s
    {0x2211, 0xE4},  // n-ary summation for Sigma
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x03D5, 0xED},  // phi symbol for phi
    {0x2205, 0xED},  // empty set for phi
    {0x03F5, 0xEE},  // lunate epsilon for epsilon
    {0x2208, 0xEE},  // element of for epsilon
};

// acsc letters for B0h-DFh: shades, box pieces by the directions they join,
// block elements.
constexpr std::string_view kAcsBlock =
    "aaaxuuuk" "kuxkjjjk" "mvwtqntt" "mlvwtqnv" "vwwmmlln" "njl00000";

constexpr std::string_view kAsciiLow =
    " *******" "#*#*****" "><|!**-|" "^v><+-^v";

constexpr std::string_view kAsciiHigh =
    "Cueaaaac" "eeeiiiAA" "EaAooouu" "yOU$$$$f"  // 80h
    "aiounNao" "?--//!<>" "###|++++" "++|+++++"  // A0h
    "++++-+++" "+++++-++" "++++++++" "+++#####"  // C0h
    "asGpSsut" "FTOd~fe^" "=+><||/~" "'../n2# ";  // E0h

static_assert(kAcsBlock.size() == 0x30 && kAsciiLow.size() == 0x20 && kAsciiHigh.size() == 0x80);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t c) {
  if (c < 0x20) return kLow[c];
  if (c == 0x7F) return 0x2302;
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t u) {
  if (u >= 0x20 && u <= 0x7E) return static_cast<std::uint8_t>(u);
  if (u < 0xA0) return std::nullopt;  // C0 and C1 controls, DEL
  // Code 00h is skipped: its blank is ASCII space.
  for (int c = 1; c < 0x100; ++c) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == u) return static_cast<std::uint8_t>(c);
  }
  for (const auto& [look_alike, c] : kLookAlikes) {
    if (look_alike == u) return c;
  }
  return std::nullopt;
}

char Cp437ToAcs(std::uint8_t c) {
  if (c >= 0xB0 && c <= 0xDF) return kAcsBlock[c - 0xB0];
  switch (c) {
    case 0xFE: return '0';
    case 0x07: case 0xF9: case 0xFA: return '~';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0x04: return '`';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    default: return 0;
  }
}

char Cp437ToAscii(std::uint8_t c) {
  if (c < 0x20) return kAsciiLow[c];
  if (c == 0x7F) return '^';
  if (c < 0x80) return static_cast<char>(c);
  return kAsciiHigh[c - 0x80];
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Cp437OfUtf8(std::string_view text, std::uint8_t missing) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // The length of the sequence a lead byte begins, and the bits it gives.
    const std::size_t length = b < 0x80                 ? 1
                               : b >= 0xC2 && b <= 0xDF ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    char32_t u = length == 1 ? b : b & (0x7F >> length);
    std::size_t used = 1;
    while (length > 1 && used < length && i + used < text.size() &&
           (static_cast<std::uint8_t>(text[i + used]) & 0xC0) == 0x80)
      u = u << 6 | (static_cast<std::uint8_t>(text[i + used++]) & 0x3F);
    // Overlong forms and surrogates are no characters either.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool whole = length != 0 && used == length && u >= kLeast[length] && !(u >= 0xD800 && u <= 0xDFFF);
    const std::optional<std::uint8_t> code = whole ? UnicodeToCp437(u) : std::nullopt;
    out += static_cast<char>(code.value_or(missing));
    i += whole ? used : 1;
  }
  return out;
}

}  // namespace platform
