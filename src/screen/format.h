#pragma once
#include <cstdint>

namespace screen {

class Console;

// How wide a number is in memory: K a signed 16-bit word, I a signed 32-bit value.
enum class NumberType : char { K = 'K', I = 'I' };

// Writes value (0-99) as two digits with a leading zero.
void TwoDigits(int value, std::uint8_t* destination);
// Writes today's date as the 8 characters MM/DD/YY (no terminator).
void DateText(Console& console, std::uint8_t* destination);
// Writes exactly `width` (1-40) characters: the number left-aligned, blanks after, or a field
// of '*' when it does not fit. `number` points at a word (K) or two words, low first (I).
void NumberToText(const void* number, NumberType type, int width, std::uint8_t* destination);
// Reads a number from the start of a text into a word (K) or two words (I).
void TextToNumber(const std::uint8_t* text, int length, NumberType type, void* destination);
// Formats as NumberToText and writes the field at the cursor, or to the printer when
// `toPrinter` is set; the Right form moves the digits to the end of the field.
void WriteNumber(Console& console, const void* number, NumberType type, int width, bool toPrinter);
void WriteNumberRight(Console& console, const void* number, NumberType type, int width, bool toPrinter);
// Sends bytes one at a time to MS-DOS printer output; false, after the first byte that the
// printer did not take, when it gave up.
bool PrinterWrite(Console& console, const std::uint8_t* bytes, int count);

}  // namespace screen
