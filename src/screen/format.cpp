/*
 * Converts numbers and dates to fixed-width text and text back to numbers, and sends number fields
 * to the screen or the printer. Numbers come as raw memory, read and stored by one pair of helpers
 * that know both sizes. Both field writers format into a local buffer first; the right-aligned one
 * then moves the blanks to the front.
 */
#include "screen/format.h"

#include <algorithm>
#include <cstring>

#include "screen/console.h"

namespace screen {
namespace {
constexpr int kWorkWidth = 40;
constexpr std::uint32_t kPowers[] = {1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                     10'000,        1'000,       100,        10,        1};

std::int32_t Load(const void* number, NumberType type) {
  if (type == NumberType::K) {
    // The signed word widens with its sign, so 0xFFFF loads as -1; memcpy lets number point at any
    // address.
    std::int16_t word;
    std::memcpy(&word, number, sizeof word);
    return word;
  }
  std::uint16_t words[2];
  std::memcpy(words, number, sizeof words);
  return static_cast<std::int32_t>(std::uint32_t{words[1]} << 16 | words[0]);
}

void Store(std::uint32_t value, NumberType type, void* destination) {
  if (type == NumberType::K) {
    // Keeps the low 16 bits: 70000 is stored as 4464.
    const auto word = static_cast<std::uint16_t>(value);
    std::memcpy(destination, &word, sizeof word);
    return;
  }
  const std::uint16_t words[2] = {static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(value >> 16)};
  std::memcpy(destination, words, sizeof words);
}

void Send(Console& console, const std::uint8_t* text, int width, bool toPrinter) {
  if (toPrinter) {
    PrinterWrite(console, text, width);
  } else {
    console.WriteText(text, static_cast<std::size_t>(width));
  }
}
}  // namespace

void TwoDigits(int value, std::uint8_t* destination) {
  destination[0] = static_cast<std::uint8_t>('0' + value / 10);
  destination[1] = static_cast<std::uint8_t>('0' + value % 10);
}

void DateText(Console& console, std::uint8_t* destination) {
  const platform::DosDate date = console.computer().dos.GetDate();
  // The year's last two digits, for every year MS-DOS dates hold (1980-2107).
  const int year = date.year % 100;
  TwoDigits(date.month, destination);
  destination[2] = '/';
  TwoDigits(date.day, destination + 3);
  destination[5] = '/';
  TwoDigits(year, destination + 6);
}

void NumberToText(const void* number, NumberType type, int width, std::uint8_t* destination) {
  const std::int32_t value = Load(number, type);
  // The magnitude as unsigned, so that the most negative value is shown too.
  std::uint32_t rest = static_cast<std::uint32_t>(value);
  int used = 0;
  if (value < 0) {
    destination[used++] = '-';
    rest = 0u - rest;
  }
  bool started = false;
  auto put = [&](std::uint8_t digit) {
    // A digit past the field turns the whole field to '*': 1234 in width 3 gives ***, never a
    // shortened number.
    if (used >= width) {
      std::fill_n(destination, width, '*');
      return false;
    }
    destination[used++] = static_cast<std::uint8_t>('0' + digit);
    return true;
  };
  for (const std::uint32_t power : kPowers) {
    const auto digit = static_cast<std::uint8_t>(rest / power);
    rest %= power;
    if (digit == 0 && !started) continue;
    if (!put(digit)) return;
    started = true;
  }
  // Zero produces no digit in the loop, so its single 0 is written here.
  if (!started) put(0);
  std::fill(destination + used, destination + width, ' ');
}

void TextToNumber(const std::uint8_t* text, int length, NumberType type, void* destination) {
  std::uint32_t value = 0;
  bool negative = false;
  // Stops at the first blank or control byte and skips other non-digits: 1,234 gives 1234. A minus
  // anywhere before the stop negates, so 12- gives -12. Too many digits wrap at 32 bits.
  for (int i = 0; i < length && text[i] > 0x20; ++i) {
    if (text[i] == '-') {
      negative = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
    }
  }
  Store(negative ? 0u - value : value, type, destination);
}

void WriteNumber(Console& console, const void* number, NumberType type, int width, bool toPrinter) {
  // Keeps the field inside the buffer; a width of 0 sends nothing.
  width = std::clamp(width, 0, kWorkWidth);
  std::uint8_t text[kWorkWidth];
  NumberToText(number, type, width, text);
  Send(console, text, width, toPrinter);
}

void WriteNumberRight(Console& console, const void* number, NumberType type, int width, bool toPrinter) {
  width = std::clamp(width, 0, kWorkWidth);
  std::uint8_t text[kWorkWidth];
  NumberToText(number, type, width, text);
  // 42 in width 5 is two digits and three blanks; rotating at index 2 puts the blanks first. A
  // full field finds no blank and stays as it is.
  std::uint8_t* const blank = std::find(text, text + width, ' ');
  std::rotate(text, blank, text + width);
  Send(console, text, width, toPrinter);
}

bool PrinterWrite(Console& console, const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i)
    if (!console.computer().dos.PrinterOutput(bytes[i])) return false;
  return true;
}

}  // namespace screen
