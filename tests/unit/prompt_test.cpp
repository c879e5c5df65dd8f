// The prompt line driven by keys on the test machines: the editing keys, the typing rules,
// the number fields, the options' lifetimes and the keep-column recall.
#include "prompt/prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/host_keys.h"
#include "support/run_console.h"

namespace {

using platform::MachineKind;
using platform::TestMachine;
using prompt::Ending;
using prompt::Prompt;
using screen::Console;
using testing_support::Chars;
using testing_support::PressKeys;

constexpr int kRow = 24, kCol = 10;  // where the fields start

using Body = std::function<void(Console&, Prompt&)>;

// Starts the program and returns when it has ended or waits for a key, so a test can look at the
// screen in the middle of an input. Bodies hold references to the test's variables; these must be
// declared before the machine so that they outlive it.
std::unique_ptr<TestMachine> Launch(MachineKind kind, Body body) {
  platform::TestMachineOptions options;
  options.kind = kind;
  auto tm = std::make_unique<TestMachine>(options, [body](platform::Computer& computer) {
    Console console(computer);
    screen::Keyboard keyboard(console);
    Prompt prompt(console, keyboard);
    body(console, prompt);
  });
  tm->Run();
  return tm;
}

std::string Pad(std::string text, int width) {
  // Also cuts a text that is longer than the width.
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// The test machine counts columns from 0 and the console from 1; the tests use the console's
// counting throughout.
int CursorCol(const TestMachine& tm) { return tm.Screen().cursorCol + 1; }

// Options as letters: U upper, D digits, P up allowed, R auto-return.
void SetOptions(Prompt& p, const std::string& options) {
  auto on = [&](char letter) { return options.find(letter) != std::string::npos ? 'Y' : ' '; };
  p.SetPromptUpper(on('U'));
  p.SetPromptDigits(on('D'));
  p.SetPromptUpAllowed(on('P'));
  // Auto-return has no value to switch it off with, so it is called only when asked for. The other
  // three are set in any case, with a blank for off.
  if (on('R') == 'Y') p.SetPromptAutoReturn();
}

std::string MachineName(MachineKind kind) { return kind == MachineKind::Z100 ? "Z100" : "Ibm"; }

std::string CaseName(std::string n) {
  // GoogleTest takes only letters, digits and underscores in test names. Two cases whose names
  // differ in punctuation alone would become the same name, which it refuses.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// ---------------------------------------------------------------------------------------
// Text fields: the same keys on both machines (the Z-100 sends its ESC sequences).

struct TextCase {
  const char* name;
  int width;
  std::string initial;
  std::string options;
  std::string keys;
  std::string shown;  // the field afterwards, padded to the width
  Ending ending;      // None: still editing
  // The number of tones during the whole input: one for each key that is refused.
  std::size_t beeps;
  // Used only with Ending::None; cases that end the input leave it at 0.
  int pos;  // the cursor's offset in the field while still editing
};

// Some cases traced: inserting x at offset 3 of the full "ABCDEFGHIJKL" pushes the L out and gives
// "ABCxDEFGHIJK". In "COPY  FILE", Ctrl-N goes to 10, and word left goes to 6 and then to 0. With
// the digits option and "1" in the field, a 5 at offset 2 is refused because offset 1 is blank. In
// the last case no key is pressed at all: the control characters are replaced by blanks as soon as
// the input starts.
const TextCase kTextCases[] = {
    {"overwrite typing", 12, "", "", "abc", "abc", Ending::None, 0, 3},
    {"width 0 refuses characters and Return ends", 0, "", "", "ab{Ret}", "", Ending::Return, 2, 0},
    {"width 0 ends with Escape", 0, "", "", "x{Esc}", "", Ending::Escape, 1, 0},
    {"overwrite at the end beeps", 12, "ABCDEFGHIJKL", "", "^Nx", "ABCDEFGHIJKL", Ending::None, 1, 12},
    {"insert loses the last character", 12, "ABCDEFGHIJKL", "", "{Right}{Right}{Right}{Ins}x", "ABCxDEFGHIJK",
     Ending::None, 0, 4},
    {"insert keeps typing in order", 12, "AB", "", "{Ins}xy", "xyAB", Ending::None, 0, 2},
    {"Ins twice is overwrite again", 12, "AB", "", "{Ins}{Ins}x", "xB", Ending::None, 0, 1},
    {"Home ends as Escape", 12, "", "", "a{Home}", "a", Ending::Escape, 0, 0},
    {"Escape ends", 12, "AB", "", "{Esc}", "AB", Ending::Escape, 0, 0},
    {"Return ends", 12, "", "", "ab{Ret}", "ab", Ending::Return, 0, 0},
    {"Ctrl-J ends as Page", 12, "", "", "^J", "", Ending::Page, 0, 0},
    {"Up without the option beeps and goes on", 12, "", "", "{Up}x", "x", Ending::None, 1, 1},
    {"Up with the option ends", 12, "", "P", "{Up}", "", Ending::Up, 0, 0},
    {"Down always ends", 12, "", "", "{Down}", "", Ending::Down, 0, 0},
    {"Left at the start beeps", 12, "AB", "", "{Left}", "AB", Ending::None, 1, 0},
    {"Left moves back", 12, "AB", "", "{Right}{Right}{Left}", "AB", Ending::None, 0, 1},
    {"Right at the end beeps", 2, "AB", "", "{Right}{Right}{Right}", "AB", Ending::None, 1, 2},
    {"auto-return on the last character", 3, "", "R", "abc", "abc", Ending::Full, 0, 0},
    {"auto-return by Right", 2, "", "R", "{Right}{Right}", "", Ending::Full, 0, 0},
    {"Del closes the gap", 12, "ABCD", "", "{Right}{Del}", "ACD", Ending::None, 0, 1},
    {"Del at the end beeps", 2, "AB", "", "{Right}{Right}{Del}", "AB", Ending::None, 1, 2},
    {"Del of a full field lets a blank in", 4, "ABCD", "", "{Del}", "BCD ", Ending::None, 0, 0},
    {"Backspace at the start beeps", 12, "AB", "", "{BS}", "AB", Ending::None, 1, 0},
    {"Backspace deletes before the cursor", 12, "ABCD", "", "{Right}{Right}{BS}", "ACD", Ending::None, 0, 1},
    {"Ctrl-X blanks from the cursor", 12, "ABCD", "", "{Right}^X", "A", Ending::None, 0, 1},
    {"Ctrl-S goes to the start", 12, "", "", "ab^S", "ab", Ending::None, 0, 0},
    {"Ctrl-N goes after the text", 12, "AB", "", "^N", "AB", Ending::None, 0, 2},
    {"Ctrl-N in a blank field goes to the start", 12, "", "", "{Right}{Right}^N", "", Ending::None, 0, 0},
    {"Ctrl-N skips inner blanks", 12, "A  B", "", "^N", "A  B", Ending::None, 0, 4},
    {"word left stops at the second word", 10, "COPY  FILE", "", "^N^B", "COPY  FILE", Ending::None, 0, 6},
    {"word left twice stops at the first", 10, "COPY  FILE", "", "^N^B^B", "COPY  FILE", Ending::None, 0, 0},
    {"word left at the start stays", 10, "COPY  FILE", "", "^B", "COPY  FILE", Ending::None, 0, 0},
    {"word right stops at the next word", 12, "COPY  FILE", "", "^F", "COPY  FILE", Ending::None, 0, 6},
    {"word right from the last word goes to the end", 12, "COPY  FILE", "", "^F^F", "COPY  FILE", Ending::None, 0,
     12},
    {"digits and punctuation separate words", 12, "A.B1 2", "", "^F^F", "A.B1 2", Ending::None, 0, 5},
    {"upper-casing", 12, "", "U", "aZ1", "AZ1", Ending::None, 0, 3},
    {"digits refuse a letter", 12, "", "D", "1a", "1", Ending::None, 1, 1},
    {"digits refuse a blank", 12, "", "D", " ", "", Ending::None, 1, 0},
    {"digits accept dot and minus anywhere", 12, "", "D", "1.-", "1.-", Ending::None, 0, 3},
    {"digits refuse a digit after a gap", 12, "1", "D", "{Right}{Right}5", "1", Ending::None, 1, 2},
    {"digits refuse a digit before a sign in insert mode", 12, "-5", "D", "{Ins}3", "-5", Ending::None, 1, 0},
    {"digits overwrite a sign", 12, "-5", "D", "3", "35", Ending::None, 0, 1},
    {"a control character is refused", 12, "", "", "{Tab}^Ax", "x", Ending::None, 2, 1},
    {"control characters in the text show as blanks", 4, "A\x01" "B\x1b", "", "", "A B ", Ending::None, 0, 0},
};

class TextField : public ::testing::TestWithParam<std::tuple<MachineKind, TextCase>> {};

TEST_P(TextField, KeysEditTheCallersText) {
  const auto& [kind, c] = GetParam();
  // PromptInput gets a bare pointer and edits in place, so the buffer has to hold the full width,
  // blanks included.
  std::string buffer = Pad(c.initial, c.width);
  Ending ending = Ending::None;
  auto tm = Launch(kind, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(c.width);
    p.SetPromptType('A');
    SetOptions(p, c.options);
    p.PromptInput(buffer.data());
    // Reached only when the input ends. While it is still going on, ending keeps its first value
    // None, which is what the cases for unfinished inputs expect.
    ending = p.ending();
  });
  PressKeys(*tm, c.keys);
  const std::string shown = Pad(c.shown, c.width);
  // One column more: nothing is drawn past the field.
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + c.width), shown + " ");
  // The caller's text follows each key, so it matches the screen even in cases that are still
  // editing. A number field behaves differently and stores at the end.
  EXPECT_EQ(buffer, shown);
  EXPECT_EQ(ending, c.ending);
  EXPECT_EQ(tm->Tones().size(), c.beeps);
  // The Z-100 beeps through its keyboard and the PC through its speaker; the number of tones is
  // the same on both.
  const auto beep = kind == MachineKind::Z100 ? platform::Tone::Source::KeyboardBeep : platform::Tone::Source::Speaker;
  for (const platform::Tone& tone : tm->Tones()) EXPECT_EQ(tone.source, beep);
  // Still editing: the cursor is at pos; ended: a text field leaves it at the field's end.
  EXPECT_EQ(CursorCol(*tm), kCol + (c.ending == Ending::None ? c.pos : c.width));
}

// Each case runs on both machines. PressKeys is given the same key names and the machine, so the
// table needs no separate columns for the two keyboards.
INSTANTIATE_TEST_SUITE_P(Prompt, TextField,
                         ::testing::Combine(::testing::Values(MachineKind::IbmColor, MachineKind::Z100),
                                            ::testing::ValuesIn(kTextCases)),
                         [](const auto& info) {
                           return MachineName(std::get<0>(info.param)) + "_" +
                                  CaseName(std::get<1>(info.param).name);
                         });

// ---------------------------------------------------------------------------------------
// Number fields: the variable is shown as text, edited, and read back right-aligned.

struct NumberCase {
  const char* name;
  int width;
  std::int16_t initial;
  std::string options;
  // A case whose keys do not end the input fails at the ASSERT_TRUE(ended) below.
  std::string keys;  // the last key ends the input
  std::int16_t result;
  std::string shown;  // the field after the input
  std::size_t beeps;
};

// The number is edited as left-aligned text and read back into 16 bits: 70000 - 65536 gives 4464
// and 40000 - 65536 gives -25536. Reading skips letters, so "1x2" is 12, but stops at a blank, so
// "12 3" is 12 too. A blank field gives 0, and so does a number that does not fit: 123 in two
// columns is lost even if the user just presses Return. Escape stores as well: "9{Esc}" over a 5
// leaves 9.
const NumberCase kNumberCases[] = {
    {"typing after the number", 2, 5, "", "{Right}7{Ret}", 57, "57", 0},
    {"right-aligned after the input", 4, 7, "", "{Ret}", 7, "   7", 0},
    {"overwriting the first digit", 3, 5, "", "9{Esc}", 9, "  9", 0},
    {"dot refused", 3, 5, "", ".{Ret}", 5, "  5", 1},
    {"minus refused after the start", 3, 5, "", "{Right}-{Ret}", 5, "  5", 1},
    {"minus inserted in front", 3, 5, "", "{Ins}-{Ret}", -5, " -5", 0},
    {"a second sign refused in insert mode", 3, -5, "", "{Ins}-{Ret}", -5, " -5", 1},
    {"a sign overwrites the sign", 3, -5, "", "-{Ret}", -5, " -5", 0},
    {"letters are skipped when read", 4, 0, "", "1x2{Ret}", 12, "  12", 0},
    {"reading stops at a blank", 5, 0, "", "12 3{Ret}", 12, "   12", 0},
    {"blanked field reads zero", 3, 42, "", "^X{Ret}", 0, "  0", 0},
    {"a value that wraps", 5, 0, "", "70000{Ret}", 4464, " 4464", 0},
    {"negative overflow into the sign", 6, 0, "", "40000{Ret}", -25536, "-25536", 0},
    {"digits refuse a gap", 3, 5, "D", "{Right}{Right}3{Ret}", 5, "  5", 1},
    {"digits refuse a letter", 3, 0, "D", "{Right}a{Ret}", 0, "  0", 1},
    {"too wide for the field reads zero", 2, 123, "", "{Ret}", 0, " 0", 0},
    {"ended by Down still stores", 3, 1, "", "{Right}2{Down}", 12, " 12", 0},
};

class NumberField : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberField, EditsTheVariableAsText) {
  const NumberCase& c = GetParam();
  std::int16_t value = c.initial;
  bool ended = false;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(c.width);
    p.SetPromptType('K');
    SetOptions(p, c.options);
    // The number type takes the address of a 16-bit variable where the text type takes characters.
    // The type set before the call has to match what is passed.
    p.PromptInput(&value);
    ended = true;
  });
  PressKeys(*tm, c.keys);
  ASSERT_TRUE(ended);
  EXPECT_EQ(value, c.result);
  // The field is written again at the end, right-aligned; the extra blank shows that the rewrite
  // stays within the width.
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + c.width), c.shown + " ");
  EXPECT_EQ(tm->Tones().size(), c.beeps);
  EXPECT_EQ(CursorCol(*tm), kCol + c.width);
}

INSTANTIATE_TEST_SUITE_P(Prompt, NumberField, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(Prompt, NumberFieldShowsTheNumberLeftAlignedWhileEditing) {
  std::int16_t value = 5;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(2);
    p.SetPromptType('K');
    p.PromptInput(&value);
  });
  // Three columns are read for a field of two, so the last blank is the column behind the field.
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 2), "5  ");
  PressKeys(*tm, "{Right}7");
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 2), "57 ");
  EXPECT_EQ(value, 5) << "the variable changes only when the input ends";
}

// ---------------------------------------------------------------------------------------
// Raw bytes of each machine's keyboard.

struct RawCase {
  const char* name;
  MachineKind kind;
  // Each event is a character code and a scan code; character 0 means an extended key that is
  // known by its scan code alone.
  std::vector<platform::PcKeyEvent> ibm;  // IBM PC events, one pressed at a time
  // The bytes arrive in one go because a Z-100 key is an ESC sequence: an ESC with nothing behind
  // it is the Escape key, while an ESC with a byte waiting starts a sequence.
  std::string z100;                       // Z-100 bytes, delivered together
  std::string shown;                      // the 4-wide field holding "ABCD" afterwards
  Ending ending;
  std::size_t beeps;
};

// Literals such as "\x1b" "A" are split because a hex escape takes in all hex digits that follow,
// and A to F are hex digits; "\x1bH" needs no split. In "\x1b\x1bxy" the two ESCs beep, the x is
// dropped and the y is typed, giving "yBCD". "\x1b" "C\x1b" "Dx" goes right, then left, and types
// x over the A.
const RawCase kRawCases[] = {
    {"PgDn ends as Page", MachineKind::IbmColor, {{0x00, 0x51}}, "", "ABCD", Ending::Page, 0},
    {"Del by scan code", MachineKind::IbmColor, {{0x00, 0x53}}, "", "BCD ", Ending::None, 0},
    {"7Fh deletes", MachineKind::IbmColor, {{0x7F, 0x0E}}, "", "BCD ", Ending::None, 0},
    {"an extended key without a use beeps", MachineKind::IbmColor, {{0x00, 0x3B}}, "", "ABCD", Ending::None, 1},
    {"Alt letter beeps", MachineKind::IbmColor, {{0x00, 0x1E}}, "", "ABCD", Ending::None, 1},
    {"a character above 7Eh beeps", MachineKind::IbmColor, {{0x82, 0x00}}, "", "ABCD", Ending::None, 1},
    {"the Escape key on the PC", MachineKind::IbmColor, {{0x1B, 0x01}}, "", "ABCD", Ending::Escape, 0},
    {"Ctrl-J on the PC ends as Page", MachineKind::IbmColor, {{0x0A, 0x24}}, "", "ABCD", Ending::Page, 0},
    {"a lone ESC ends with Escape", MachineKind::Z100, {}, "\x1b", "ABCD", Ending::Escape, 0},
    {"ESC A is Up", MachineKind::Z100, {}, "\x1b" "A", "ABCD", Ending::Up, 0},
    {"ESC B is Down", MachineKind::Z100, {}, "\x1b" "B", "ABCD", Ending::Down, 0},
    {"ESC H is Home", MachineKind::Z100, {}, "\x1bH", "ABCD", Ending::Escape, 0},
    {"ESC N deletes", MachineKind::Z100, {}, "\x1bN", "BCD ", Ending::None, 0},
    {"7Fh deletes on the Z-100", MachineKind::Z100, {}, "\x7f", "BCD ", Ending::None, 0},
    {"ESC C then ESC D", MachineKind::Z100, {}, "\x1b" "C\x1b" "Dx", "xBCD", Ending::None, 0},
    {"ESC @ inserts", MachineKind::Z100, {}, "\x1b@x", "xABC", Ending::None, 0},
    {"F1 beeps", MachineKind::Z100, {}, "\x1bS", "ABCD", Ending::None, 1},
    {"F9 beeps and its last byte is dropped", MachineKind::Z100, {}, "\x1b" "0I", "ABCD", Ending::None, 1},
    {"ESC ESC beeps and drops the next byte", MachineKind::Z100, {}, "\x1b\x1bxy", "yBCD", Ending::None, 1},
};

class RawKeys : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawKeys, DecodeAsTheKeyTable) {
  const RawCase& c = GetParam();
  std::string buffer = "ABCD";
  Ending ending = Ending::None;
  auto tm = Launch(c.kind, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(4);
    p.SetPromptType('A');
    // Without this option Up would beep and the input would go on, and the ESC A case could not
    // end as Up.
    p.SetPromptUpAllowed('Y');
    p.PromptInput(buffer.data());
    ending = p.ending();
  });
  // The PC events go in one by one, with the program running in between; the Z-100 bytes must not
  // be separated like that.
  for (const platform::PcKeyEvent& e : c.ibm) tm->PressIbm(e);
  if (!c.z100.empty()) tm->PressZ100(c.z100);
  EXPECT_EQ(buffer, c.shown);
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 3), c.shown);
  EXPECT_EQ(ending, c.ending);
  EXPECT_EQ(tm->Tones().size(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Prompt, RawKeys, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// ---------------------------------------------------------------------------------------
// The closer, the brackets and the options' lifetimes.

TEST(Prompt, CloserShowsWhileEditingAndIsBlankedAtTheEnd) {
  // Three characters for a width of 3, so the closer stands in the fourth column, outside the
  // caller's text.
  std::string buffer = "ab ";
  int inputs = 0;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(3);
    p.SetPromptCloser(']');
    p.SetPromptType('A');
    p.PromptInput(buffer.data());
    ++inputs;
    // Width and closer stay for the next input.
    con.SetCursor(kRow - 1, kCol);
    p.SetPromptType('A');
    p.PromptInput(buffer.data());
    ++inputs;
  });
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 3), "ab ]");
  EXPECT_EQ(CursorCol(*tm), kCol) << "the cursor goes back to the field's start";
  PressKeys(*tm, "{Ret}");
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 3), "ab  ");
  // The second input has already started when PressKeys returns, and its closer is there although
  // SetPromptCloser was called just once.
  EXPECT_EQ(Chars(*tm, kRow - 1, kCol, kCol + 3), "ab ]");
  PressKeys(*tm, "{Ret}");
  EXPECT_EQ(inputs, 2);
  EXPECT_EQ(Chars(*tm, kRow - 1, kCol, kCol + 3), "ab  ");
  EXPECT_EQ(CursorCol(*tm), kCol + 3) << "the closer's blank leaves the cursor after the field";
}

TEST(Prompt, NumberCloserIsBlankedAfterTheRewrite) {
  std::int16_t value = 3;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    p.SetPromptWidth(2);
    p.SetPromptCloser(']');
    p.SetPromptType('K');
    p.PromptInput(&value);
  });
  // While editing, the number stands at the left with the closer behind its two columns. At the
  // end it moves to the right and the closer's column turns blank, so " 3 " is the rewritten field
  // and one blank.
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 2), "3 ]");
  PressKeys(*tm, "{Ret}");
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 2), " 3 ");
}

TEST(Prompt, BracketsAroundAYesNoField) {
  std::string answer = " ";
  bool asked = false, closed = false;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(25, 1);
    con.WriteString("Delete (Y/N): ");
    // The column given is that of the field, not of the bracket: the question takes columns 1 to
    // 14, "[" goes to 15, the answer to 16 and the closer to 17.
    p.OpenBracket(25, 16);
    asked = con.GetCursor() == std::make_pair(25, 16);
    p.SetPromptWidth(1);
    p.SetPromptCloser(']');
    p.SetPromptUpper('Y');
    p.SetPromptType('A');
    p.PromptInput(answer.data());
    // The end of the input has blanked the "]" already; this call blanks the "[". It gets no
    // position, so it depends on the OpenBracket before it.
    p.CloseBracket();
    closed = true;
  });
  EXPECT_TRUE(asked) << "OpenBracket leaves the cursor at the field";
  EXPECT_EQ(Chars(*tm, 25, 1, 18), "Delete (Y/N): [ ] ");
  PressKeys(*tm, "y{Ret}");
  ASSERT_TRUE(closed);
  EXPECT_EQ(answer, "Y");
  EXPECT_EQ(Chars(*tm, 25, 1, 18), "Delete (Y/N):  Y  ");
}

TEST(Prompt, OptionsLastForOneInputOnly) {
  std::int16_t number = 1;
  std::string buffer(4, ' ');
  Ending first = Ending::None;
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    con.SetCursor(kRow, kCol);
    // The width is not one of the options that lapse: the second input sets none and still has
    // four columns.
    p.SetPromptWidth(4);
    p.SetPromptType('K');
    p.SetPromptUpper('Y');
    p.SetPromptDigits('Y');
    p.SetPromptUpAllowed('Y');
    p.SetPromptAutoReturn();
    p.PromptInput(&number);
    first = p.ending();
    // No options set: the field is text again.
    con.SetCursor(kRow - 1, kCol);
    p.PromptInput(buffer.data());
  });
  PressKeys(*tm, "{Up}");
  EXPECT_EQ(first, Ending::Up);
  // Text, not upper-cased, letters taken, Up refused, and the last character does not end it.
  PressKeys(*tm, "ab{Up}c.");
  EXPECT_EQ(buffer, "abc.");
  EXPECT_EQ(tm->Tones().size(), 1u);
  EXPECT_FALSE(tm->Ended());
}

TEST(Prompt, CursorShapeFollowsInsertModeAndIsNormalAfterwards) {
  std::string buffer(4, ' ');
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    // The program never ends by itself: each ended input starts the next one, so the test can see
    // what carries over. The test finishes with the program still waiting for a key.
    for (;;) {
      con.SetCursor(kRow, kCol);
      p.SetPromptWidth(4);
      p.SetPromptType('A');
      p.PromptInput(buffer.data());
    }
  });
  using platform::CursorShape;
  EXPECT_EQ(tm->Screen().cursorShape, CursorShape::Underline);
  PressKeys(*tm, "{Ins}");
  EXPECT_EQ(tm->Screen().cursorShape, CursorShape::Block);
  // Without keep-column insert mode does not carry over to the next input.
  PressKeys(*tm, "{Ret}");
  EXPECT_EQ(tm->Screen().cursorShape, CursorShape::Underline);
  // Typing confirms what the shape shows: the x replaces the b. In insert mode the field would
  // hold "axb".
  PressKeys(*tm, "ab{Left}x");
  EXPECT_EQ(buffer, "ax  ");
}

// ---------------------------------------------------------------------------------------
// Keep-column: the start column and the recall of the last text with Up.

struct StartCase {
  const char* name;
  // A column of the screen, counted from 1, and not an offset in the field. The prompt has to turn
  // it into an offset and keep that within 0 and the width.
  int column;
  int expectedCol;
};

class StartColumn : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartColumn, StartsInTheRememberedColumnWithinTheField) {
  const StartCase& c = GetParam();
  std::string buffer = "ABCDE";
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    for (bool first = true;; first = false) {
      con.SetCursor(kRow, kCol);
      p.SetPromptWidth(5);
      p.SetPromptType('A');
      // Armed for the first input only, so that the second one shows whether the start column is
      // forgotten.
      if (first) p.SetPromptStartColumn(c.column);
      p.PromptInput(buffer.data());
    }
  });
  EXPECT_EQ(CursorCol(*tm), c.expectedCol);
  // Typing lands at that column, so pos followed the cursor.
  PressKeys(*tm, "{BS}");
  if (c.expectedCol > kCol) {
    EXPECT_EQ(tm->Tones().size(), 0u);
    EXPECT_EQ(CursorCol(*tm), c.expectedCol - 1);
  } else {
    EXPECT_EQ(tm->Tones().size(), 1u);
  }
  // Arming lasts for one start only.
  PressKeys(*tm, "{Ret}");
  EXPECT_EQ(CursorCol(*tm), kCol);
}

// A column left of the field starts at offset 0. Column kCol + 30 is limited to kCol + 5, the
// place behind the last of the five characters, where Ctrl-N would also put the cursor.
INSTANTIATE_TEST_SUITE_P(Prompt, StartColumn,
                         ::testing::Values(StartCase{"inside", kCol + 3, kCol + 3},
                                           StartCase{"at_the_start", kCol, kCol},
                                           StartCase{"left_of_the_field", kCol - 4, kCol},
                                           StartCase{"past_the_end_is_limited", kCol + 30, kCol + 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's side of the recall: Up puts the last text back and prompts again.
struct Recall {
  // Both texts have the 20 characters of the field's width, as PromptInput writes into the buffer
  // without being told its size.
  std::string buffer = Pad("", 20);
  std::string last = Pad("LASTTEXT", 20);
  int inputs = 0;
};

Body RecallLoop(Recall& r) {
  // The loop works on the caller's Recall, which the test reads while the program is waiting. It
  // must be declared before the machine.
  return [&r](Console& con, Prompt& p) {
    // Done once, before the loop, so that no column from earlier is used. Within the loop the
    // column of an Up ending has to survive until the next PromptInput.
    p.DisarmKeepColumn();
    for (;;) {
      con.SetCursor(kRow, kCol);
      p.SetPromptWidth(20);
      p.SetPromptType('A');
      p.SetPromptUpAllowed('Y');
      // Called before each input, like the other options. It lets an ending by Up hand the column
      // and the insert mode on to the next input.
      p.EnableKeepColumn();
      p.PromptInput(r.buffer.data());
      ++r.inputs;
      if (p.PromptEndedByUp()) {
        // Up throws away what was typed and puts the last text in its place; last itself stays
        // unchanged, so pressing Up again brings the same text. Other endings make the typed text
        // the new last one.
        r.buffer = r.last;
      } else {
        r.last = r.buffer;
      }
    }
  };
}

TEST(Prompt, RecallStartsOnTheSameColumnInInsertMode) {
  Recall r;
  r.buffer = Pad("search", 20);
  auto tm = Launch(MachineKind::IbmColor, RecallLoop(r));
  // Five times Right puts the cursor on offset 5 of "search". The recalled "LASTTEXT" then starts
  // at offset 5 in insert mode, so the x goes in front of "EXT" and gives "LASTTxEXT".
  PressKeys(*tm, "{Right}{Right}{Right}{Right}{Right}{Ins}{Up}");
  EXPECT_EQ(r.inputs, 1);
  EXPECT_EQ(Chars(*tm, kRow, kCol, kCol + 19), r.last);
  EXPECT_EQ(CursorCol(*tm), kCol + 5) << "on the sixth character again";
  EXPECT_EQ(tm->Screen().cursorShape, platform::CursorShape::Block);
  PressKeys(*tm, "x{Ret}");
  EXPECT_EQ(r.last, Pad("LASTTxEXT", 20));
}

TEST(Prompt, RecallInOverwriteModeAndAReturnStartsAtTheField) {
  Recall r;
  auto tm = Launch(MachineKind::Z100, RecallLoop(r));
  PressKeys(*tm, "{Right}{Right}{Up}");
  EXPECT_EQ(CursorCol(*tm), kCol + 2);
  EXPECT_EQ(tm->Screen().cursorShape, platform::CursorShape::Underline);
  PressKeys(*tm, "x{Ret}");
  // The x replaces the S at offset 2, since the mode carried over was overwrite.
  EXPECT_EQ(r.last, Pad("LAxTTEXT", 20));
  // Return does not arm keep-column: the next input starts at the field.
  EXPECT_EQ(CursorCol(*tm), kCol);
}

TEST(Prompt, DisarmForgetsTheColumnOfAnUpEnding) {
  std::string buffer = "ABCDE";
  auto tm = Launch(MachineKind::IbmColor, [&](Console& con, Prompt& p) {
    for (bool first = true;; first = false) {
      con.SetCursor(kRow, kCol);
      p.SetPromptWidth(5);
      p.SetPromptType('A');
      p.SetPromptUpAllowed('Y');
      p.EnableKeepColumn();
      // This has to come after EnableKeepColumn and before PromptInput: the Up ending has
      // remembered offset 2, and disarming drops it although keep-column has just been enabled.
      if (!first) p.DisarmKeepColumn();
      p.PromptInput(buffer.data());
    }
  });
  PressKeys(*tm, "{Right}{Right}{Up}");
  EXPECT_EQ(CursorCol(*tm), kCol);
}

}  // namespace
