// Number and date formatting, the reading of typed numbers, and their output to the screen
// and the printer.
#include "screen/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/console.h"
#include "support/run_console.h"

namespace {

using platform::MachineKind;
using screen::Console;
using screen::NumberType;
using testing_support::Chars;
using testing_support::RunConsole;

// Turns a case's description into a test name by replacing each character that is not a letter or
// digit, as GoogleTest accepts no blanks or punctuation there: "ten in width 1" becomes
// "ten_in_width_1". Within one suite the results must stay distinct, so two descriptions may not
// differ in punctuation alone.
std::string Name(std::string n) {
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// The number as it lies in memory: one word for K, two words low first for I.
struct Stored {
  // The filler shows which words were written: a word nobody stored still reads 0xEEEE. A case
  // whose expected word is 0xEEEE itself would prove nothing.
  std::uint16_t words[2] = {0xEEEE, 0xEEEE};
  Stored() = default;
  Stored(NumberType type, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    words[0] = static_cast<std::uint16_t>(bits);
    if (type == NumberType::I) words[1] = static_cast<std::uint16_t>(bits >> 16);
  }
};

struct ToTextCase {
  const char* name;
  NumberType type;
  std::int32_t value;
  // Must stay below the 48 bytes of the test's buffer, because the byte just after the field is
  // checked as well.
  int width;
  std::string expected;
};

class NumberToTextCases : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(NumberToTextCases, WritesExactlyTheField) {
  const ToTextCase& c = GetParam();
  const Stored number(c.type, c.value);
  std::uint8_t out[48];
  // Fills the buffer with a character that no expected text contains, so both an unwritten place
  // in the field and a write beyond it show up.
  std::memset(out, '#', sizeof out);
  screen::NumberToText(number.words, c.type, c.width, out);
  // The length is given explicitly because the field is not expected to end in a zero byte; the
  // byte after it has to be the untouched '#'.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.width), c.expected);
  EXPECT_EQ(out[c.width], '#') << "wrote past the field";
}

// The sign takes a place like any digit: -12 just fits width 3, while -123 needs four places and
// turns the whole field into asterisks.
INSTANTIATE_TEST_SUITE_P(
    Format, NumberToTextCases,
    ::testing::Values(
        ToTextCase{"left aligned with blanks after", NumberType::K, 1234, 8, "1234    "},
        ToTextCase{"sign and digit fill the field", NumberType::K, -5, 2, "-5"},
        ToTextCase{"too wide gives asterisks", NumberType::K, 123, 2, "**"},
        ToTextCase{"sign alone does not fit", NumberType::K, -5, 1, "*"},
        ToTextCase{"sign counts toward the overflow", NumberType::K, -12, 3, "-12"},
        ToTextCase{"sign then too many digits", NumberType::K, -123, 3, "***"},
        ToTextCase{"zero in width 1", NumberType::K, 0, 1, "0"},
        ToTextCase{"zero in width 3", NumberType::K, 0, 3, "0  "},
        ToTextCase{"inner and trailing zeros kept", NumberType::K, 1005, 4, "1005"},
        ToTextCase{"ten in width 1", NumberType::K, 10, 1, "*"},
        ToTextCase{"most negative word", NumberType::K, -32768, 6, "-32768"},
        ToTextCase{"most negative word too wide", NumberType::K, -32768, 5, "*****"},
        ToTextCase{"word FFFF is minus one", NumberType::K, 0xFFFF, 3, "-1 "},
        ToTextCase{"largest word", NumberType::K, 32767, 5, "32767"},
        ToTextCase{"high word is read for I", NumberType::I, 65536, 8, "65536   "},
        ToTextCase{"largest I", NumberType::I, 2147483647, 10, "2147483647"},
        ToTextCase{"most negative I", NumberType::I, -2147483647 - 1, 11, "-2147483648"},
        ToTextCase{"a billion uses the top power", NumberType::I, 1000000000, 12, "1000000000  "},
        ToTextCase{"forty wide", NumberType::I, -7, 40, "-7" + std::string(38, ' ')}),
    [](const auto& info) { return Name(info.param.name); });

struct ToNumberCase {
  const char* name;
  NumberType type;
  std::string text;
  int length;  // -1: the whole text
  std::int32_t expected;
};

class TextToNumberCases : public ::testing::TestWithParam<ToNumberCase> {};

TEST_P(TextToNumberCases, StoresTheNumberRead) {
  const ToNumberCase& c = GetParam();
  // Starts with filler in both words, so that for K the second comparison fails if the reader
  // touches the word after its result.
  Stored result;
  const int length = c.length < 0 ? static_cast<int>(c.text.size()) : c.length;
  screen::TextToNumber(reinterpret_cast<const std::uint8_t*>(c.text.data()), length, c.type, result.words);
  const Stored expected(c.type, c.expected);
  EXPECT_EQ(result.words[0], expected.words[0]);
  // K stores one word and leaves the next alone.
  EXPECT_EQ(result.words[1], expected.words[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Format, TextToNumberCases,
    ::testing::Values(
        ToNumberCase{"plain digits", NumberType::K, "12", -1, 12},
        ToNumberCase{"leading blank gives zero", NumberType::K, " 5", -1, 0},
        ToNumberCase{"minus in the middle negates", NumberType::K, "1-2", -1, -12},
        ToNumberCase{"minus at the end negates", NumberType::K, "3-", -1, -3},
        ToNumberCase{"comma skipped", NumberType::K, "1,234", -1, 1234},
        ToNumberCase{"letters skipped", NumberType::K, "ab7c", -1, 7},
        ToNumberCase{"blank ends the reading", NumberType::K, "12 34", -1, 12},
        ToNumberCase{"control character ends the reading", NumberType::K, "12\x01" "3", -1, 12},
        ToNumberCase{"length limits the reading", NumberType::K, "123", 2, 12},
        ToNumberCase{"empty text", NumberType::K, "", -1, 0},
        ToNumberCase{"no digits", NumberType::K, "-", -1, 0},
        ToNumberCase{"K keeps the low 16 bits", NumberType::K, "65537", -1, 1},
        ToNumberCase{"K wraps into the sign", NumberType::K, "40000", -1, -25536},
        ToNumberCase{"I keeps both words", NumberType::I, "123456789", -1, 123456789},
        ToNumberCase{"I negative", NumberType::I, "-70000", -1, -70000},
        ToNumberCase{"I wraps at 2 to the 32", NumberType::I, "4294967297", -1, 1},
        ToNumberCase{"I all ones", NumberType::I, "4294967295", -1, -1}),
    [](const auto& info) { return Name(info.param.name); });

TEST(Format, TwoDigitsHasALeadingZero) {
  // Only the first element spells out std::pair; the list's type is deduced from it and the others
  // convert to it.
  for (const auto& [value, expected] : {std::pair{0, "00"}, {7, "07"}, {10, "10"}, {99, "99"}}) {
    // The third byte is a guard: two digits are written and it must still be '#'.
    std::uint8_t out[3] = {'#', '#', '#'};
    screen::TwoDigits(value, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), std::string(expected) + "#") << value;
  }
}

struct DateCase {
  int year, month, day;
  std::string expected;
};

class DateTextCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTextCases, WritesTodayAsMonthDayYear) {
  const DateCase& c = GetParam();
  platform::TestMachineOptions options;
  options.kind = MachineKind::IbmColor;
  // Noon, in nanoseconds, keeps the run well away from midnight, where the date would change. The
  // LL is needed since the product does not fit in an int.
  options.start = {c.year, c.month, c.day, 12LL * 3600 * 1'000'000'000};
  std::uint8_t out[9];
  std::memset(out, '#', sizeof out);
  platform::TestMachine tm(options, [&](platform::Computer& computer) {
    Console console(computer);
    screen::DateText(console, out);
  });
  // The text is looked at only after the run, as the program given to the machine is what fills
  // the buffer.
  tm.Run();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), c.expected + "#");
}

// Only the last two digits of the year appear, so 2000 and 2100 give the same text. The tests are
// named by year, so a year can be used only once here.
INSTANTIATE_TEST_SUITE_P(Format, DateTextCases,
                         ::testing::Values(DateCase{2000, 1, 1, "01/01/00"}, DateCase{1990, 12, 31, "12/31/90"},
                                           DateCase{2004, 7, 9, "07/09/04"}, DateCase{1980, 1, 1, "01/01/80"},
                                           DateCase{2099, 11, 30, "11/30/99"}, DateCase{2100, 1, 1, "01/01/00"},
                                           DateCase{2107, 12, 31, "12/31/07"}),
                         [](const auto& info) { return std::to_string(info.param.year); });

struct WriteCase {
  const char* name;
  // The first picks WriteNumberRight over WriteNumber, the second sends the field to the printer
  // instead of the screen.
  bool right, toPrinter;
  NumberType type;
  std::int32_t value;
  int width;
  std::string expected;
};

class WriteNumberCases : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteNumberCases, SendsTheFieldToScreenOrPrinter) {
  const WriteCase& c = GetParam();
  const Stored number(c.type, c.value);
  std::pair<int, int> cursor;
  auto tm = RunConsole(MachineKind::IbmColor, [&](Console& con) {
    con.SetCursor(3, 10);
    (c.right ? screen::WriteNumberRight : screen::WriteNumber)(con, number.words, c.type, c.width, c.toPrinter);
    // Read inside the program because the console is at hand only there; the checks follow after
    // the run.
    cursor = con.GetCursor();
  });
  // The last column is included, so width 5 reads columns 10 to 14, exactly the field.
  const std::string screenText = Chars(*tm, 3, 10, 9 + c.width);
  if (c.toPrinter) {
    EXPECT_EQ(tm->PrinterBytes(), c.expected);
    EXPECT_EQ(screenText, std::string(c.width, ' '));
    // Printing must leave both the screen and the cursor as they were.
    EXPECT_EQ(cursor, std::make_pair(3, 10));
  } else {
    EXPECT_EQ(screenText, c.expected);
    EXPECT_EQ(tm->PrinterBytes(), "");
    // The cursor moves by the whole width, padding included: 42 in width 5 ends at column 15, not
    // 12.
    EXPECT_EQ(cursor, std::make_pair(3, 10 + c.width));
  }
}

// Right alignment moves the trailing blanks to the front, so "42   " becomes "   42"; a field
// without blanks, whether full of digits or asterisks, stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Format, WriteNumberCases,
    ::testing::Values(WriteCase{"left", false, false, NumberType::K, 42, 5, "42   "},
                      WriteCase{"right", true, false, NumberType::K, 42, 5, "   42"},
                      WriteCase{"right negative", true, false, NumberType::K, -7, 4, "  -7"},
                      WriteCase{"right full field unchanged", true, false, NumberType::K, 12345, 5, "12345"},
                      WriteCase{"right asterisks unchanged", true, false, NumberType::I, 123456, 5, "*****"},
                      WriteCase{"right of a long I", true, false, NumberType::I, 1234567, 8, " 1234567"},
                      WriteCase{"left to the printer", false, true, NumberType::K, 42, 4, "42  "},
                      WriteCase{"right to the printer", true, true, NumberType::I, 90000, 8, "   90000"}),
    [](const auto& info) { return Name(info.param.name); });

// The count alone decides how much is sent: a count of 0 sends nothing, while a zero byte within
// the count goes out like any other.
TEST(Format, PrinterWriteSendsEachByteAndNothingForZero) {
  auto tm = RunConsole(MachineKind::IbmColor, [](Console& con) {
    const std::uint8_t bytes[] = {'A', 0x00, 0x0D, 0x0A, 0xFF};
    screen::PrinterWrite(con, bytes, 0);
    screen::PrinterWrite(con, bytes, 5);
  });
  // The explicit length 5 keeps the zero byte; without it the expected string would stop after
  // "A".
  EXPECT_EQ(tm->PrinterBytes(), std::string("A\0\r\n\xFF", 5));
}

}  // namespace
