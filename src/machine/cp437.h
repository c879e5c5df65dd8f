#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437, the character set of the emulated text screen, and the ways
// of showing it on the host terminal.
namespace platform {

// The shape of a screen code, including the graphic shapes of 00h-1Fh and 7Fh.
// 00h and FFh, both blank on the PC screen, give U+0020 and U+00A0.
char32_t Cp437ToUnicode(std::uint8_t c);

// The code of a typed character: ASCII 20h-7Eh as itself, any other shape of
// the code page (or a common look-alike) as its code; nullopt for control
// characters and for characters the code page lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t u);

// The terminfo `acsc` letter of the nearest alternate-charset shape (double
// lines fall back to single ones), or 0 when there is none.
char Cp437ToAcs(std::uint8_t c);

// A plain ASCII stand-in (20h-7Eh) for every code: accented letters lose their
// accents, other symbols become punctuation.
char Cp437ToAscii(std::uint8_t c);

// Appends a character of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char32_t u);

// UTF-8 text (a host file name) as screen codes: each character the code page has (or a
// look-alike of) as its code, any other character, control characters and bytes that are not
// UTF-8 as `missing`.
std::string Cp437OfUtf8(std::string_view text, std::uint8_t missing);

}  // namespace platform
