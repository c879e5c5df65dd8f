#include "machine/cp437.h"

#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437ToUnicode, KnownShapes) {
  const struct {
    std::uint8_t code;
    char32_t shape;
  } cases[] = {
      {0x00, U' '},      {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'},
      {0x0D, U'♪'},      {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'},
      {0x7F, U'⌂'},      {0x80, U'Ç'}, {0x9E, U'₧'}, {0x9F, U'ƒ'}, {0xA9, U'⌐'}, {0xB0, U'░'},
      {0xB5, U'╡'},      {0xC9, U'╔'}, {0xD3, U'╙'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE6, U'µ'},      {0xEE, U'ε'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFC, U'ⁿ'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.shape) << std::hex << int(c.code);
}

// Every code must show as a visible shape of its own: a control character would
// upset the terminal, and a duplicate would point at a mistyped table entry.
TEST(Cp437ToUnicode, CodesHaveDistinctPrintableShapes) {
  std::set<char32_t> seen;
  for (int c = 1; c < 0x100; ++c) {
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << std::hex << c;
    EXPECT_TRUE(seen.insert(u).second) << "duplicate shape at " << std::hex << c;
  }
}

TEST(UnicodeToCp437, RoundTripsEveryCode) {
  for (int c = 1; c < 0x100; ++c) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << std::hex << c;
  }
}

TEST(UnicodeToCp437, RefusesControlsAndForeignCharacters) {
  for (char32_t u : {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 0x7F, 0x80, 0x85, 0x9F}) {
    EXPECT_EQ(UnicodeToCp437(u), std::nullopt) << std::hex << static_cast<std::uint32_t>(u);
  }
  for (char32_t u : {U'€', U'Ā', U'中', U'😀', U'\uFFFD', char32_t{0x110000}}) {
    EXPECT_EQ(UnicodeToCp437(u), std::nullopt) << std::hex << static_cast<std::uint32_t>(u);
  }
}

TEST(UnicodeToCp437, AcceptsLookAlikes) {
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);  // Greek mu, not the micro sign
  EXPECT_EQ(UnicodeToCp437(U'\u2126'), 0xEA);
  EXPECT_EQ(UnicodeToCp437(U'∑'), 0xE4);
  EXPECT_EQ(UnicodeToCp437(U'∈'), 0xEE);
}

// Each acsc letter with the shapes it stands for; every other code has none.
// Host names as screen codes: characters the code page lacks, controls and broken UTF-8
// each come out as the stand-in, and nothing after them is lost.
TEST(Cp437OfUtf8, ForeignAndBrokenTextGetTheStandIn) {
  const struct {
    std::string_view utf8, codes;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9", "caf\x82"},            // é
      {"\xE2\x96\x91\xCE\xB2", "\xB0\xE1"},  // ░, and β as the sharp s it looks like
      {"\xE4\xB8\xAD!", "?!"},               // not in the code page
      {"a\x01\x7F", "a??"},                  // controls
      {"\xC3(", "?("},                       // a lead byte without its continuation
      {"\xC0\xAF", "??"},                    // an overlong form of '/'
      {"\xED\xA0\x80", "???"},               // a surrogate
      {"\x80x", "?x"},                       // a stray continuation byte
      {"\xF0\x9F\x98", "???"},               // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437OfUtf8(c.utf8, '?'), c.codes) << c.utf8;
}

TEST(Cp437ToAcs, NearestShapeForEveryCode) {
  const struct {
    std::u32string_view shapes;
    char acs;
  } groups[] = {
      {U"─═", 'q'},   {U"│║", 'x'},   {U"┌╔╒╓", 'l'},     {U"┐╗╕╖", 'k'}, {U"└╚╘╙", 'm'}, {U"┘╝╛╜", 'j'},
      {U"├╠╞╟", 't'}, {U"┤╣╡╢", 'u'}, {U"┬╦╤╥", 'w'},     {U"┴╩╧╨", 'v'}, {U"┼╬╪╫", 'n'}, {U"░▒▓", 'a'},
      {U"█▄▀▌▐■", '0'}, {U"·∙•", '~'}, {U"°", 'f'},       {U"±", 'g'},    {U"♦", '`'},    {U"≤", 'y'},
      {U"≥", 'z'},    {U"π", '{'},
  };
  char expected[0x100] = {};
  for (const auto& g : groups) {
    for (char32_t shape : g.shapes) {
      const auto code = UnicodeToCp437(shape);
      ASSERT_TRUE(code.has_value()) << static_cast<std::uint32_t>(shape);
      expected[*code] = g.acs;
    }
  }
  for (int c = 0; c < 0x100; ++c) EXPECT_EQ(Cp437ToAcs(static_cast<std::uint8_t>(c)), expected[c]) << std::hex << c;
}

// The two fallbacks for box pieces must agree on which are lines and which joints.
TEST(Cp437ToAcs, AgreesWithAsciiOnBoxPieces) {
  for (int c = 0xB3; c <= 0xDA; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    const char acs = Cp437ToAcs(code);
    const char expected = acs == 'x' ? '|' : acs == 'q' ? '-' : '+';
    EXPECT_EQ(Cp437ToAscii(code), expected) << std::hex << c;
  }
}

TEST(Cp437ToAscii, StandIns) {
  const struct {
    std::uint8_t code;
    char ascii;
  } cases[] = {
      {0x00, ' '}, {0xFF, ' '}, {0x80, 'C'}, {0x87, 'c'}, {0x82, 'e'}, {0x90, 'E'}, {0x8E, 'A'},
      {0x99, 'O'}, {0x9A, 'U'}, {0x98, 'y'}, {0xA4, 'n'}, {0xA5, 'N'}, {0xE1, 's'}, {0x9C, '$'},
      {0xA8, '?'}, {0xAD, '!'}, {0xAE, '<'}, {0xAF, '>'}, {0xB0, '#'}, {0xB1, '#'}, {0xB2, '#'},
      {0xDB, '#'}, {0xC5, '+'}, {0xC9, '+'}, {0xBA, '|'}, {0xCD, '-'}, {0x18, '^'}, {0x19, 'v'},
      {0x1A, '>'}, {0x1B, '<'}, {0x10, '>'}, {0x11, '<'}, {0x1E, '^'}, {0xF1, '+'}, {0xF2, '>'},
      {0xF3, '<'}, {0xF6, '/'}, {0xF0, '='}, {0xFD, '2'}, {0x07, '*'}, {0x13, '!'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.code), c.ascii) << std::hex << int(c.code);
}

TEST(Cp437ToAscii, PrintableAsciiForEveryCode) {
  for (int c = 0; c < 0x100; ++c) {
    const char a = Cp437ToAscii(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << std::hex << c;
    if (c >= 0x20 && c <= 0x7E) {
      EXPECT_EQ(a, c);
    }
  }
}

// Letters are the ASCII ones, the accented Latin letters, ordinal indicators,
// the Greek letters and superscript n.
bool IsLetterCode(int c) {
  return std::isalpha(c) || (c >= 0x80 && c <= 0x9A) || c == 0x9F || (c >= 0xA0 && c <= 0xA7) ||
         (c >= 0xE0 && c <= 0xEB) || c == 0xED || c == 0xEE || c == 0xFC;
}

TEST(Cp437ToAscii, LettersOnlyForLetters) {
  for (int c = 0; c < 0x100; ++c) {
    const bool letter = std::isalpha(static_cast<unsigned char>(Cp437ToAscii(static_cast<std::uint8_t>(c)))) != 0;
    // The down arrows are drawn as 'v', the one letter that looks like them.
    if (c == 0x19 || c == 0x1F) continue;
    EXPECT_EQ(letter, IsLetterCode(c)) << std::hex << c;
  }
}

}  // namespace
}  // namespace platform
