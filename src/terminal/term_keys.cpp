#include "terminal/term_keys.h"

#include <algorithm>
#include <string_view>

namespace platform {
namespace {

using T = HostKeyType;

constexpr std::uint8_t kEsc = 0x1B;

HostKey Key(T type) {
  HostKey k;
  k.type = type;
  return k;
}

HostKey FKey(int f, bool shift = false) {
  HostKey k = Key(T::F);
  k.f = f;
  k.shift = shift;
  return k;
}

HostKey CharKey(char32_t ch) {
  HostKey k;
  k.ch = ch;
  return k;
}

HostKey WithAlt(HostKey k) {
  k.alt = true;
  return k;
}

HostKey ByteKey(std::uint8_t b) {
  switch (b) {
    case 0x0D: return Key(T::Enter);
    case 0x08: case 0x7F: return Key(T::Backspace);
    case 0x09: return Key(T::Tab);
  }
  HostKey k = CharKey(b);
  k.ctrl = b < 0x20;
  return k;
}

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// xterm sends modifiers as 1 + (1 Shift | 2 Alt | 4 Ctrl | 8 Meta).
std::optional<HostKey> WithModifiers(std::optional<HostKey> k, int param) {
  if (k && param > 1) {
    const int m = param - 1;
    k->shift = k->shift || (m & 1);
    k->alt = k->alt || (m & 10);
    k->ctrl = k->ctrl || (m & 4);
  }
  return k;
}

constexpr T kArrows[] = {T::Up, T::Down, T::Right, T::Left};  // final bytes A-D, a-d

// Final bytes that CSI and SS3 sequences share.
std::optional<HostKey> LetterKey(std::uint8_t f) {
  if (f >= 'A' && f <= 'D') return Key(kArrows[f - 'A']);
  if (f >= 'P' && f <= 'S') return FKey(f - 'P' + 1);
  if (f == 'H') return Key(T::Home);
  if (f == 'F') return Key(T::End);
  return std::nullopt;
}

// ESC [ n ~: VT220-style editing and function keys.
std::optional<HostKey> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Key(T::Home);
    case 2: return Key(T::Insert);
    case 3: return Key(T::Delete);
    case 4: case 8: return Key(T::End);
    case 5: return Key(T::PgUp);
    case 6: return Key(T::PgDn);
    case 23: case 24: return FKey(n - 12);
    case 25: case 26: return FKey(n - 24, true);  // F13-F20 stand for Shift-F1..F8
    case 28: case 29: return FKey(n - 25, true);
  }
  if (n >= 11 && n <= 15) return FKey(n - 10);
  if (n >= 17 && n <= 21) return FKey(n - 11);
  if (n >= 31 && n <= 34) return FKey(n - 26, true);
  return std::nullopt;
}

std::optional<HostKey> CsiKey(std::string_view params, std::uint8_t final) {
  int num[2] = {1, 1};  // an absent parameter is 1
  int count = 0;
  bool in_number = false;
  for (char c : params) {
    if (c == ';') {
      if (++count > 1) return std::nullopt;
      in_number = false;
    } else if (IsDigit(c)) {
      if (!in_number) num[count] = 0;
      in_number = true;
      num[count] = std::min(num[count] * 10 + (c - '0'), 9999);
    } else {
      return std::nullopt;  // private markers: mouse reports, replies to queries
    }
  }
  // xterm puts 1 before a modifier here; other numbers are replies such as a
  // cursor position report (ESC [ row;col R), not keys.
  std::optional<HostKey> k = num[0] == 1 ? LetterKey(final) : std::nullopt;
  if (final == 'Z') {
    k = Key(T::Tab);
    k->shift = true;
  } else if (final >= 'a' && final <= 'd') {  // rxvt Shift-arrows
    k = Key(kArrows[final - 'a']);
    k->shift = true;
  } else if (final == '~' || final == '^' || final == '$' || final == '@') {
    k = TildeKey(num[0]);
    if (k) {  // rxvt marks Ctrl with ^, Shift with $, both with @
      k->ctrl = final == '^' || final == '@';
      k->shift = k->shift || final == '$' || final == '@';
    }
  }
  return WithModifiers(k, num[1]);
}

std::optional<HostKey> Ss3Key(std::uint8_t f) {
  if (f >= 'a' && f <= 'd') {  // rxvt Ctrl-arrows
    HostKey k = Key(kArrows[f - 'a']);
    k.ctrl = true;
    return k;
  }
  if (f == 'M') return Key(T::Enter);  // keypad in application mode
  if (f >= 'j' && f <= 'y') return CharKey(std::string_view("*+,-./0123456789")[f - 'j']);
  return LetterKey(f);
}

// One decoding step at the front of the input: `used` bytes (0 while the
// front is unfinished) and the key they make, if any.
struct Step {
  std::size_t used = 0;
  std::optional<HostKey> key;
};

Step DecodeText(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t b = p[0];
  if (b < 0x80) return {1, ByteKey(b)};
  // UTF-8; the narrowed range of the second byte rules out overlong forms,
  // surrogates and code points above 10FFFFh.
  std::size_t len;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, std::nullopt};
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i == n) return {};
    if (p[i] < lo || p[i] > hi) return {1, std::nullopt};  // drop the lead byte, retry the rest
    cp = cp << 6 | (p[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {len, CharKey(cp)};
}

// p starts with ESC [.
Step DecodeCsi(const std::uint8_t* p, std::size_t n) {
  if (n < 3) return {};
  if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (n < 4) return {};
    if (!IsFinal(p[3])) return {3, std::nullopt};
    if (p[3] >= 'A' && p[3] <= 'E') return {4, FKey(p[3] - 'A' + 1)};
    return {4, std::nullopt};
  }
  if (p[2] == 'M') return n < 6 ? Step{} : Step{6, std::nullopt};  // X10 mouse: three raw bytes follow
  std::size_t i = 2;
  while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
  const std::size_t params_end = i;
  const std::string_view params(reinterpret_cast<const char*>(p + 2), params_end - 2);
  // rxvt ends Shift-modified keys with $, otherwise an intermediate byte.
  if (i < n && p[i] == '$' && i > 2 && IsDigit(p[2])) return {i + 1, CsiKey(params, '$')};
  while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  if (i == n) return {};
  // A byte that cannot be in a sequence ends it; it is decoded afresh.
  if (!IsFinal(p[i])) return i == 2 ? Step{2, WithAlt(ByteKey('['))} : Step{i, std::nullopt};
  if (i != params_end) return {i + 1, std::nullopt};  // intermediate bytes: no key uses them
  return {i + 1, CsiKey(params, p[i])};
}

// p starts with ESC O; old xterms put a modifier digit before the final byte.
Step DecodeSs3(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 2;
  int modifiers = 0;
  while (i < n && IsDigit(p[i])) modifiers = std::min(modifiers * 10 + (p[i++] - '0'), 99);
  if (i == n) return {};
  if (!IsFinal(p[i])) return i == 2 ? Step{2, WithAlt(ByteKey('O'))} : Step{i, std::nullopt};
  return {i + 1, WithModifiers(Ss3Key(p[i]), modifiers)};
}

Step DecodeOne(const std::uint8_t* p, std::size_t n) {
  if (p[0] != kEsc) return DecodeText(p, n);
  if (n == 1) return {};
  if (p[1] == '[') return DecodeCsi(p, n);
  if (p[1] == 'O') return DecodeSs3(p, n);
  if (p[1] == kEsc) return {1, Key(T::Escape)};  // ESC ESC: Escape, then the second ESC on its own
  Step s = DecodeText(p + 1, n - 1);
  if (s.used == 0) return {};
  if (s.key) s.key->alt = true;
  return {s.used + 1, s.key};
}

}  // namespace

void TermKeyDecoder::Feed(const std::uint8_t* bytes, std::size_t n) {
  held_.insert(held_.end(), bytes, bytes + n);
  std::size_t pos = 0;
  while (pos < held_.size()) {
    const Step s = DecodeOne(held_.data() + pos, held_.size() - pos);
    if (s.used == 0) break;
    if (s.key) keys_.push_back(*s.key);
    pos += s.used;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::optional<HostKey> TermKeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  HostKey k = keys_.front();
  keys_.pop_front();
  return k;
}

bool TermKeyDecoder::Pending() const { return !held_.empty(); }

void TermKeyDecoder::Timeout() {
  // Only ESC [ and ESC O can be held as two bytes; an unfinished UTF-8
  // character is never a key.
  if (held_.size() == 1 && held_[0] == kEsc) {
    keys_.push_back(Key(T::Escape));
  } else if (held_.size() == 2 && held_[0] == kEsc && held_[1] < 0x80) {
    keys_.push_back(WithAlt(ByteKey(held_[1])));
  }
  held_.clear();
}

}  // namespace platform
