#include "terminal/term_keys.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace platform {

// Readable failure messages.
void PrintTo(const HostKey& k, std::ostream* os) {
  static const char* const kNames[] = {"Char", "Enter", "Backspace", "Tab", "Escape", "F",    "Insert", "Delete",
                                       "Home", "End",   "PgUp",      "PgDn", "Up",    "Down", "Left",   "Right"};
  *os << (k.shift ? "S-" : "") << (k.ctrl ? "C-" : "") << (k.alt ? "A-" : "") << kNames[static_cast<int>(k.type)];
  if (k.type == HostKeyType::Char) *os << " U+" << std::hex << static_cast<std::uint32_t>(k.ch) << std::dec;
  if (k.type == HostKeyType::F) *os << k.f;
}

void PrintTo(const PcKeyEvent& e, std::ostream* os) {
  *os << std::hex << "(" << int(e.ch) << "h, " << int(e.scan) << "h)" << std::dec;
}

namespace {

using T = HostKeyType;

HostKey K(T type) {
  HostKey k;
  k.type = type;
  return k;
}
HostKey C(char32_t ch) {
  HostKey k;
  k.ch = ch;
  return k;
}
HostKey Ctl(char32_t code) {  // a control code as the decoder reports it
  HostKey k = C(code);
  k.ctrl = true;
  return k;
}
HostKey F(int f) {
  HostKey k = K(T::F);
  k.f = f;
  return k;
}
HostKey Shift(HostKey k) {
  k.shift = true;
  return k;
}
HostKey Ctrl(HostKey k) {
  k.ctrl = true;
  return k;
}
HostKey Alt(HostKey k) {
  k.alt = true;
  return k;
}

void Feed(TermKeyDecoder& d, std::string_view bytes) {
  d.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<HostKey> Drain(TermKeyDecoder& d) {
  std::vector<HostKey> keys;
  while (auto k = d.Next()) keys.push_back(*k);
  return keys;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<HostKey> keys;
};

const std::vector<DecodeCase>& DecodeCases() {
  static const std::vector<DecodeCase> cases = {
      // Single bytes.
      {"CR is Enter", "\r", {K(T::Enter)}},
      {"DEL and BS are Backspace", "\x7f\b", {K(T::Backspace), K(T::Backspace)}},
      {"tab", "\t", {K(T::Tab)}},
      {"LF is Ctrl-J, not Enter", "\n", {Ctl(0x0A)}},
      {"flow control codes come through", "\x13\x11", {Ctl(0x13), Ctl(0x11)}},
      {"Ctrl-A, Ctrl-Z, 1Ch, 1Fh", "\x01\x1a\x1c\x1f", {Ctl(0x01), Ctl(0x1A), Ctl(0x1C), Ctl(0x1F)}},
      {"ASCII", "aZ ~", {C('a'), C('Z'), C(' '), C('~')}},
      {"keys queue in order", "ab\033[A\r", {C('a'), C('b'), K(T::Up), K(T::Enter)}},
      // xterm.
      {"xterm arrows", "\033[A\033[B\033[C\033[D", {K(T::Up), K(T::Down), K(T::Right), K(T::Left)}},
      {"xterm application arrows", "\033OA\033OB\033OC\033OD", {K(T::Up), K(T::Down), K(T::Right), K(T::Left)}},
      {"xterm Home/End", "\033[H\033[F\033OH\033OF", {K(T::Home), K(T::End), K(T::Home), K(T::End)}},
      {"xterm editing keys", "\033[2~\033[3~\033[5~\033[6~", {K(T::Insert), K(T::Delete), K(T::PgUp), K(T::PgDn)}},
      {"xterm F1-F4", "\033OP\033OQ\033OR\033OS", {F(1), F(2), F(3), F(4)}},
      {"xterm F5-F12",
       "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
       {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
      {"xterm Shift-F1..F4", "\033[1;2P\033[1;2Q\033[1;2R\033[1;2S", {Shift(F(1)), Shift(F(2)), Shift(F(3)), Shift(F(4))}},
      {"xterm Shift-F5, Shift-F12", "\033[15;2~\033[24;2~", {Shift(F(5)), Shift(F(12))}},
      {"xterm Ctrl-Left/Right", "\033[1;5D\033[1;5C", {Ctrl(K(T::Left)), Ctrl(K(T::Right))}},
      {"xterm Ctrl-PgUp/PgDn/Home/End",
       "\033[5;5~\033[6;5~\033[1;5H\033[1;5F",
       {Ctrl(K(T::PgUp)), Ctrl(K(T::PgDn)), Ctrl(K(T::Home)), Ctrl(K(T::End))}},
      {"xterm Alt-Up, Alt-F1", "\033[1;3A\033[1;3P", {Alt(K(T::Up)), Alt(F(1))}},
      {"xterm Ctrl-Shift-Left", "\033[1;6D", {Shift(Ctrl(K(T::Left)))}},
      {"xterm Ctrl-Alt-Delete", "\033[3;7~", {Ctrl(Alt(K(T::Delete)))}},
      {"xterm Meta counts as Alt", "\033[1;9B", {Alt(K(T::Down))}},
      {"xterm Shift-Tab", "\033[Z", {Shift(K(T::Tab))}},
      {"old xterm modifier in SS3", "\033O2P\033O5D", {Shift(F(1)), Ctrl(K(T::Left))}},
      {"application keypad", "\033OM\033Op\033Oy\033Ok", {K(T::Enter), C('0'), C('9'), C('+')}},
      // tmux (tmux-256color) and GNU screen.
      {"tmux/screen Home/End", "\033[1~\033[4~", {K(T::Home), K(T::End)}},
      {"tmux F1, F5, Shift-F1, Ctrl-Left",
       "\033OP\033[15~\033[1;2P\033[1;5D",
       {F(1), F(5), Shift(F(1)), Ctrl(K(T::Left))}},
      {"F13-F20 are Shift-F1..F8",
       "\033[25~\033[26~\033[28~\033[29~\033[31~\033[32~\033[33~\033[34~",
       {Shift(F(1)), Shift(F(2)), Shift(F(3)), Shift(F(4)), Shift(F(5)), Shift(F(6)), Shift(F(7)), Shift(F(8))}},
      // Linux console.
      {"console F1-F5", "\033[[A\033[[B\033[[C\033[[D\033[[E", {F(1), F(2), F(3), F(4), F(5)}},
      {"console F6, F11", "\033[17~\033[23~", {F(6), F(11)}},
      // rxvt.
      {"rxvt Ctrl-arrows", "\033Od\033Oc\033Oa", {Ctrl(K(T::Left)), Ctrl(K(T::Right)), Ctrl(K(T::Up))}},
      {"rxvt Home/End, F1, F4", "\033[7~\033[8~\033[11~\033[14~", {K(T::Home), K(T::End), F(1), F(4)}},
      {"rxvt modifier finals", "\033[5^\033[2$\033[d", {Ctrl(K(T::PgUp)), Shift(K(T::Insert)), Shift(K(T::Left))}},
      // ESC before a key that starts no sequence: Alt.
      {"Alt-letters", "\033a\033A\0331", {Alt(C('a')), Alt(C('A')), Alt(C('1'))}},
      {"Alt-Enter, Alt-Backspace", "\033\r\033\x7f", {Alt(K(T::Enter)), Alt(K(T::Backspace))}},
      {"Alt with UTF-8", "\033\xc3\xa9", {Alt(C(U'é'))}},
      {"ESC ESC is Escape, then the rest", "\033\033[A", {K(T::Escape), K(T::Up)}},
      // A byte that cannot continue a sequence ends it and counts on its own.
      {"ESC [ cut short", "\033[\033[A", {Alt(C('[')), K(T::Up)}},
      {"ESC O cut short", "\033O\033OP", {Alt(C('O')), F(1)}},
      {"parameters cut short", "\033[1;\033[B", {K(T::Down)}},
      // UTF-8.
      {"UTF-8", "\xc3\xa9\xe2\x82\xac\xe2\x98\xba\xf0\x9f\x98\x80", {C(U'é'), C(U'€'), C(U'☺'), C(U'😀')}},
      {"stray continuation byte", "\x80x", {C('x')}},
      {"bytes that never start a character", "\xff\xc0\x80x", {C('x')}},
      {"truncated character", "\xc3" "x\xe2\x82" "y", {C('x'), C('y')}},
      {"overlong form", "\xe0\x80\x80x", {C('x')}},
      {"surrogate", "\xed\xa0\x80x", {C('x')}},
      {"above U+10FFFF", "\xf4\x90\x80\x80x", {C('x')}},
      // Swallowed whole; the x after each shows nothing is left over.
      {"X10 mouse report", "\033[M A[x", {C('x')}},
      {"SGR mouse press and release", "\033[<0;10;5M\033[<0;10;5mx", {C('x')}},
      {"focus in and out", "\033[I\033[Ox", {C('x')}},
      {"unknown tilde key", "\033[99~x", {C('x')}},
      {"unknown final byte", "\033[1;5Xx", {C('x')}},
      {"modifyOtherKeys form", "\033[27;5;13~x", {C('x')}},
      {"device attributes reply", "\033[?1;2cx", {C('x')}},
      {"cursor position report", "\033[12;40Rx", {C('x')}},
      {"intermediate byte", "\033[ qx", {C('x')}},
      {"unknown console key", "\033[[Zx", {C('x')}},
      {"unknown SS3 key", "\033Ozx", {C('x')}},
  };
  return cases;
}

TEST(TermKeyDecoder, DecodesAtOnce) {
  for (const DecodeCase& c : DecodeCases()) {
    TermKeyDecoder d;
    Feed(d, c.bytes);
    EXPECT_EQ(Drain(d), c.keys) << c.what;
    EXPECT_FALSE(d.Pending()) << c.what;
  }
}

TEST(TermKeyDecoder, DecodesTheSameFedByteByByte) {
  for (const DecodeCase& c : DecodeCases()) {
    TermKeyDecoder d;
    std::vector<HostKey> keys;
    for (char b : c.bytes) {
      Feed(d, std::string_view(&b, 1));
      for (const HostKey& k : Drain(d)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_FALSE(d.Pending()) << c.what;
  }
}

TEST(TermKeyDecoder, DecodesTheSameSplitAnywhere) {
  for (const DecodeCase& c : DecodeCases()) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      TermKeyDecoder d;
      const std::string_view bytes = c.bytes;
      Feed(d, bytes.substr(0, split));
      Feed(d, bytes.substr(split));
      EXPECT_EQ(Drain(d), c.keys) << c.what << ", split at " << split;
    }
  }
}

class HeldInput : public ::testing::Test {
 protected:
  TermKeyDecoder d;
};

TEST_F(HeldInput, LoneEscWaitsForTimeout) {
  Feed(d, "\033");
  EXPECT_EQ(d.Next(), std::nullopt);
  EXPECT_TRUE(d.Pending());
  d.Timeout();
  EXPECT_EQ(Drain(d), std::vector{K(T::Escape)});
  EXPECT_FALSE(d.Pending());
}

TEST_F(HeldInput, EscThenLetterBeforeTimeoutIsAlt) {
  Feed(d, "\033");
  Feed(d, "x");
  EXPECT_EQ(Drain(d), std::vector{Alt(C('x'))});
}

TEST_F(HeldInput, EscThenLetterAfterTimeoutIsTwoKeys) {
  Feed(d, "\033");
  d.Timeout();
  Feed(d, "x");
  EXPECT_EQ(Drain(d), (std::vector{K(T::Escape), C('x')}));
}

TEST_F(HeldInput, SecondEscOfAPairIsHeld) {
  Feed(d, "\033\033");
  EXPECT_EQ(Drain(d), std::vector{K(T::Escape)});
  EXPECT_TRUE(d.Pending());
  d.Timeout();
  EXPECT_EQ(Drain(d), std::vector{K(T::Escape)});
}

TEST_F(HeldInput, SequenceIntroducerAloneIsAltKey) {
  Feed(d, "\033[");
  EXPECT_TRUE(d.Pending());
  d.Timeout();
  Feed(d, "\033O");
  d.Timeout();
  EXPECT_EQ(Drain(d), (std::vector{Alt(C('[')), Alt(C('O'))}));
}

TEST_F(HeldInput, UnfinishedSequenceIsDroppedWithoutStrayKeys) {
  for (std::string_view held : {"\033[1;", "\033[<0;1", "\033[M a", "\033[[", "\033O5", "\xe2\x82", "\033\xc3"}) {
    Feed(d, held);
    EXPECT_TRUE(d.Pending()) << held;
    d.Timeout();
    EXPECT_FALSE(d.Pending()) << held;
    Feed(d, "A");
    EXPECT_EQ(Drain(d), std::vector{C('A')}) << held;
  }
}

TEST_F(HeldInput, TimeoutWithNothingHeldChangesNothing) {
  Feed(d, "a");
  d.Timeout();
  EXPECT_EQ(Drain(d), std::vector{C('a')});
  d.Timeout();
  EXPECT_EQ(d.Next(), std::nullopt);
}

struct IbmCase {
  HostKey key;
  std::optional<PcKeyEvent> event;
};

PcKeyEvent Pc(int ch, int scan) { return {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}; }

TEST(ToIbmKey, BiosCodes) {
  const IbmCase cases[] = {
      // Characters with the scan code of their key.
      {C('a'), Pc('a', 0x1E)}, {C('A'), Pc('A', 0x1E)}, {C('q'), Pc('q', 0x10)}, {C('m'), Pc('m', 0x32)},
      {C('1'), Pc('1', 0x02)}, {C('0'), Pc('0', 0x0B)}, {C('!'), Pc('!', 0x02)}, {C('@'), Pc('@', 0x03)},
      {C(' '), Pc(' ', 0x39)}, {C('-'), Pc('-', 0x0C)}, {C('='), Pc('=', 0x0D)}, {C('['), Pc('[', 0x1A)},
      {C(';'), Pc(';', 0x27)}, {C('\''), Pc('\'', 0x28)}, {C('`'), Pc('`', 0x29)}, {C('~'), Pc('~', 0x29)},
      {C('\\'), Pc('\\', 0x2B)}, {C('|'), Pc('|', 0x2B)}, {C('/'), Pc('/', 0x35)}, {C('?'), Pc('?', 0x35)},
      // Keys with a character.
      {K(T::Enter), Pc(0x0D, 0x1C)}, {K(T::Backspace), Pc(0x08, 0x0E)}, {K(T::Tab), Pc(0x09, 0x0F)},
      {K(T::Escape), Pc(0x1B, 0x01)}, {Shift(K(T::Tab)), Pc(0, 0x0F)}, {Alt(K(T::Enter)), Pc(0, 0x1C)},
      {Alt(K(T::Backspace)), Pc(0, 0x0E)}, {Alt(K(T::Tab)), Pc(0, 0xA5)}, {Alt(K(T::Escape)), Pc(0, 0x01)},
      // Control codes with the scan code of the key held with Ctrl.
      {Ctl(0x01), Pc(0x01, 0x1E)}, {Ctl(0x13), Pc(0x13, 0x1F)}, {Ctl(0x11), Pc(0x11, 0x10)},
      {Ctl(0x0A), Pc(0x0A, 0x24)}, {Ctl(0x1A), Pc(0x1A, 0x2C)}, {Ctl(0x1C), Pc(0x1C, 0x2B)},
      {Ctl(0x1D), Pc(0x1D, 0x1B)}, {Ctl(0x1E), Pc(0x1E, 0x07)}, {Ctl(0x1F), Pc(0x1F, 0x0C)},
      {Ctl(0x00), Pc(0x00, 0x03)},
      // Alt keys.
      {Alt(C('q')), Pc(0, 0x10)}, {Alt(C('p')), Pc(0, 0x19)}, {Alt(C('a')), Pc(0, 0x1E)},
      {Alt(C('l')), Pc(0, 0x26)}, {Alt(C('z')), Pc(0, 0x2C)}, {Alt(C('M')), Pc(0, 0x32)},
      {Alt(C('1')), Pc(0, 0x78)}, {Alt(C('9')), Pc(0, 0x80)}, {Alt(C('0')), Pc(0, 0x81)},
      {Alt(C('!')), Pc(0, 0x78)}, {Alt(C('-')), Pc(0, 0x82)}, {Alt(C('=')), Pc(0, 0x83)},
      {Alt(C(';')), Pc(0, 0x27)}, {Alt(C(' ')), Pc(' ', 0x39)}, {Alt(Ctl(0x01)), std::nullopt},
      // Function keys.
      {F(1), Pc(0, 0x3B)}, {F(10), Pc(0, 0x44)}, {Shift(F(1)), Pc(0, 0x54)}, {Shift(F(10)), Pc(0, 0x5D)},
      {Ctrl(F(1)), Pc(0, 0x5E)}, {Ctrl(F(10)), Pc(0, 0x67)}, {Alt(F(1)), Pc(0, 0x68)}, {Alt(F(10)), Pc(0, 0x71)},
      {Alt(Ctrl(F(2))), Pc(0, 0x69)}, {F(11), Pc(0, 0x85)}, {F(12), Pc(0, 0x86)}, {Shift(F(11)), Pc(0, 0x87)},
      {Shift(F(12)), Pc(0, 0x88)}, {Ctrl(F(11)), Pc(0, 0x89)}, {Ctrl(F(12)), Pc(0, 0x8A)},
      {Alt(F(11)), Pc(0, 0x8B)}, {Alt(F(12)), Pc(0, 0x8C)}, {F(0), std::nullopt}, {F(13), std::nullopt},
      // Editing keys.
      {K(T::Home), Pc(0, 0x47)}, {K(T::Up), Pc(0, 0x48)}, {K(T::PgUp), Pc(0, 0x49)}, {K(T::Left), Pc(0, 0x4B)},
      {K(T::Right), Pc(0, 0x4D)}, {K(T::End), Pc(0, 0x4F)}, {K(T::Down), Pc(0, 0x50)}, {K(T::PgDn), Pc(0, 0x51)},
      {K(T::Insert), Pc(0, 0x52)}, {K(T::Delete), Pc(0, 0x53)}, {Ctrl(K(T::Left)), Pc(0, 0x73)},
      {Ctrl(K(T::Right)), Pc(0, 0x74)}, {Ctrl(K(T::End)), Pc(0, 0x75)}, {Ctrl(K(T::PgDn)), Pc(0, 0x76)},
      {Ctrl(K(T::Home)), Pc(0, 0x77)}, {Ctrl(K(T::PgUp)), Pc(0, 0x84)}, {Shift(K(T::Up)), Pc(0, 0x48)},
      {Ctrl(K(T::Up)), Pc(0, 0x8D)}, {Alt(K(T::Left)), Pc(0, 0x9B)},
      // Beyond ASCII: code page 437 or nothing.
      {C(U'é'), Pc(0x82, 0)}, {C(U'░'), Pc(0xB0, 0)}, {C(U'☺'), Pc(0x01, 0)}, {C(U'\u00A0'), Pc(0xFF, 0)},
      {C(U'€'), std::nullopt}, {C(U'中'), std::nullopt}, {Alt(C(U'é')), std::nullopt},
  };
  for (const IbmCase& c : cases) EXPECT_EQ(ToIbmKey(c.key), c.event) << ::testing::PrintToString(c.key);
}

TEST(ToIbmKey, EveryPrintableCharacterHasAKey) {
  for (char32_t ch = 0x20; ch <= 0x7E; ++ch) {
    const auto e = ToIbmKey(C(ch));
    ASSERT_TRUE(e.has_value()) << char(ch);
    EXPECT_EQ(e->ch, ch);
    EXPECT_NE(e->scan, 0) << char(ch);
  }
}

// A letter, its capital, its control code and its Alt form come from one key.
TEST(ToIbmKey, LetterFormsShareTheKey) {
  for (char32_t l = 'a'; l <= 'z'; ++l) {
    const std::uint8_t scan = ToIbmKey(C(l))->scan;
    EXPECT_EQ(ToIbmKey(C(l - 0x20))->scan, scan) << char(l);
    EXPECT_EQ(ToIbmKey(Ctl(l - 0x60)), Pc(l - 0x60, scan)) << char(l);
    EXPECT_EQ(ToIbmKey(Alt(C(l))), Pc(0, scan)) << char(l);
  }
}

TEST(ToZ100Bytes, ConsoleBytes) {
  const struct {
    HostKey key;
    std::string bytes;
  } cases[] = {
      {C('a'), "a"}, {C('Z'), "Z"}, {C('~'), "~"}, {Ctl(0x13), "\x13"}, {Ctl(0x0A), "\n"},
      {C(U'é'), "\x82"}, {C(U'▒'), "\xb1"}, {C(U'€'), ""}, {Ctl(0x00), ""},
      {K(T::Enter), "\r"}, {K(T::Backspace), "\b"}, {K(T::Tab), "\t"}, {Shift(K(T::Tab)), "\t"},
      {K(T::Escape), "\033"},
      {K(T::Up), "\033A"}, {K(T::Down), "\033B"}, {K(T::Right), "\033C"}, {K(T::Left), "\033D"},
      {K(T::Home), "\033H"}, {K(T::Insert), "\033@"}, {K(T::Delete), "\033N"}, {Shift(K(T::Up)), "\033A"},
      {F(1), "\033S"}, {F(2), "\033T"}, {F(3), "\033U"}, {F(4), "\033V"}, {F(5), "\033W"}, {F(6), "\033P"},
      {F(7), "\033Q"}, {F(8), "\033R"}, {F(9), "\0330I"}, {F(10), "\0330J"}, {F(11), "\0330K"},
      {F(12), "\0330L"}, {Shift(F(1)), "\033J"},
      {Alt(C('d')), "\033M"}, {Alt(C('D')), "\033M"}, {Alt(C('i')), "\033L"}, {Alt(C('h')), "\033~"},
      // No Z-100 key.
      {K(T::End), ""}, {K(T::PgUp), ""}, {K(T::PgDn), ""}, {Ctrl(K(T::Left)), ""}, {Ctrl(K(T::Right)), ""},
      {Ctrl(K(T::Home)), ""}, {Alt(K(T::Up)), ""}, {Alt(C('x')), ""}, {Alt(C('1')), ""},
      {Alt(K(T::Enter)), ""}, {Shift(F(2)), ""}, {Shift(F(12)), ""}, {Ctrl(F(1)), ""}, {Alt(F(1)), ""},
      {F(13), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToZ100Bytes(c.key), c.bytes) << ::testing::PrintToString(c.key);
}

// From what each terminal family sends to what each machine receives.
TEST(TerminalToMachine, EndToEnd) {
  const struct {
    const char* sent;
    std::optional<PcKeyEvent> ibm;
    std::string z100;
  } cases[] = {
      {"\033[1;2P", Pc(0, 0x54), "\033J"},      // xterm/tmux Shift-F1
      {"\033[25~", Pc(0, 0x54), "\033J"},       // screen Shift-F1
      {"\033[[A", Pc(0, 0x3B), "\033S"},        // console F1
      {"\033[21~", Pc(0, 0x44), "\0330J"},      // F10
      {"\033OD", Pc(0, 0x4B), "\033D"},         // Left
      {"\033[1;5D", Pc(0, 0x73), ""},           // Ctrl-Left
      {"\033Oc", Pc(0, 0x74), ""},              // rxvt Ctrl-Right
      {"\033d", Pc(0, 0x20), "\033M"},          // Alt-D
      {"\x13", Pc(0x13, 0x1F), "\x13"},         // Ctrl-S
      {"\xc3\xa9", Pc(0x82, 0), "\x82"},        // é
  };
  for (const auto& c : cases) {
    TermKeyDecoder d;
    Feed(d, c.sent);
    const auto keys = Drain(d);
    ASSERT_EQ(keys.size(), 1u) << ::testing::PrintToString(std::string(c.sent));
    EXPECT_EQ(ToIbmKey(keys[0]), c.ibm) << ::testing::PrintToString(keys[0]);
    EXPECT_EQ(ToZ100Bytes(keys[0]), c.z100) << ::testing::PrintToString(keys[0]);
  }
}

}  // namespace
}  // namespace platform
