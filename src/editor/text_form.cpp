#include "editor/text_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "machine/cp437.h"

namespace editor {
namespace {

constexpr std::uint8_t kCr = 0x0D, kLf = 0x0A, kEndMarker = 0x1A;

// The characters of 80h-FFh sorted by code point, to find a character's byte.
const std::array<std::pair<char32_t, std::uint8_t>, 0x80>& HighBytes() {
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 0x80> t{};
    for (int i = 0; i < 0x80; ++i) {
      const auto byte = static_cast<std::uint8_t>(0x80 + i);
      t[i] = {platform::Cp437ToUnicode(byte), byte};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// The UTF-8 of 80h-FFh.
struct Utf8Form {
  std::uint8_t length = 0;
  std::uint8_t bytes[3] = {};
};
const std::array<Utf8Form, 0x80>& Utf8Forms() {
  static const auto table = [] {
    std::array<Utf8Form, 0x80> t{};
    for (int i = 0; i < 0x80; ++i) {
      std::string utf8;
      platform::AppendUtf8(utf8, platform::Cp437ToUnicode(static_cast<std::uint8_t>(0x80 + i)));
      t[i].length = static_cast<std::uint8_t>(utf8.size());
      std::copy(utf8.begin(), utf8.end(), t[i].bytes);
    }
    return t;
  }();
  return table;
}

// A lead byte's sequence: its length, the bits it gives and the range of the byte after it
// (which rules out overlong forms, surrogates and code points past 10FFFFh); length 0 for a
// byte that begins no sequence.
struct Lead {
  int length = 0;
  char32_t bits = 0;
  std::uint8_t low = 0x80, high = 0xBF;
};
constexpr Lead LeadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, static_cast<char32_t>(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF)
    return {3, static_cast<char32_t>(b & 0x0F), static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
  if (b >= 0xF0 && b <= 0xF4)
    return {4, static_cast<char32_t>(b & 0x07), static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// The length of the run at the start of `bytes` that holds no CR (when `kCrs`), no LF (when
// `kLfs`) and no byte beyond ASCII (when `kHigh`), eight bytes at a time where it can.
template <bool kCrs, bool kLfs, bool kHigh>
inline std::size_t RunWithout(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    std::uint64_t found = kHigh ? w & kHighs : 0;
    // High bits where a byte may equal CR or LF.
    if (kCrs) found |= ((w ^ (kOnes * kCr)) - kOnes) & ~(w ^ (kOnes * kCr)) & kHighs;
    if (kLfs) found |= ((w ^ (kOnes * kLf)) - kOnes) & ~(w ^ (kOnes * kLf)) & kHighs;
    if (found) break;
  }
  while (i < size && !(kCrs && bytes[i] == kCr) && !(kLfs && bytes[i] == kLf) && !(kHigh && bytes[i] >= 0x80)) ++i;
  return i;
}

}  // namespace

TextForm NewTextForm(bool strict) { return strict ? TextForm{LineEnds::CrLf, Characters::Cp437, true} : TextForm{}; }

std::optional<std::uint8_t> TextByteOf(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  const auto& table = HighBytes();
  const auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it == table.end() || it->first != c) return std::nullopt;
  return it->second;
}

void FormScan::Feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  bytes_ += bytes.size();
  last_ = bytes.back();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Plain ASCII between the bytes that count.
    if (pending_ == 0) {
      i += valid_ ? RunWithout<true, true, true>(bytes.data() + i, bytes.size() - i)
                  : RunWithout<true, true, false>(bytes.data() + i, bytes.size() - i);
      if (i == bytes.size()) break;
    }
    const std::uint8_t b = bytes[i];
    if (b == kCr) ++crs_;
    if (b == kLf) ++lfs_;
    if (!valid_ || (pending_ == 0 && b < 0x80)) continue;
    if (pending_ == 0) {
      const Lead lead = LeadOf(b);
      valid_ = lead.length != 0;
      pending_ = length_ = lead.length - 1;
      code_ = lead.bits;
      low_ = lead.low;
      high_ = lead.high;
      continue;
    }
    if (b < low_ || b > high_) {
      valid_ = false;
      continue;
    }
    code_ = code_ << 6 | (b & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    if (--pending_ == 0) {
      ++multiByte_;
      if (TextByteOf(code_)) saved_ += static_cast<std::uint64_t>(length_);
      else foreign_ = true;
    }
  }
}

TextForm FormScan::Form() const {
  TextForm form;
  form.endMarker = bytes_ != 0 && last_ == kEndMarker;
  form.lineEnds = crs_ == 0 && (lfs_ != 0 || !form.endMarker) ? LineEnds::Lf : LineEnds::CrLf;
  const bool utf8 = Utf8() && !foreign_ && (form.lineEnds == LineEnds::Lf || multiByte_ != 0);
  form.characters = utf8 ? Characters::Utf8 : Characters::Cp437;
  return form;
}

BytesNotice FormScan::Notice() const {
  const TextForm form = Form();
  if (form.characters == Characters::Utf8) return BytesNotice::None;
  if (!Utf8()) return form.lineEnds == LineEnds::Lf ? BytesNotice::NotUtf8 : BytesNotice::None;
  return foreign_ ? BytesNotice::Unshowable : BytesNotice::None;
}

std::uint64_t FormScan::BufferSize() const {
  const TextForm form = Form();
  return bytes_ - (form.characters == Characters::Utf8 ? saved_ : 0) + (form.lineEnds == LineEnds::Lf ? lfs_ : 0);
}

Decoded DecodeUtf8(std::span<const std::uint8_t> in, std::uint8_t* out, bool last) {
  Decoded d;
  while (d.read < in.size()) {
    // ASCII as it is; `out` may lie at or before `in`.
    const std::size_t run = RunWithout<false, false, true>(in.data() + d.read, in.size() - d.read);
    std::memmove(out + d.written, in.data() + d.read, run);
    d.read += run;
    d.written += run;
    if (d.read == in.size()) break;
    const std::uint8_t b = in[d.read];
    const Lead lead = LeadOf(b);
    char32_t code = lead.bits;
    std::size_t used = 1;
    std::uint8_t low = lead.low, high = lead.high;
    while (lead.length != 0 && used < static_cast<std::size_t>(lead.length) && d.read + used < in.size() &&
           in[d.read + used] >= low && in[d.read + used] <= high) {
      code = code << 6 | (in[d.read + used++] & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    const bool whole = lead.length != 0 && used == static_cast<std::size_t>(lead.length);
    // A sequence cut by the end of the piece is taken with the next one.
    if (!whole && !last && lead.length != 0 && d.read + used == in.size()) break;
    const std::optional<std::uint8_t> byte = whole ? TextByteOf(code) : std::nullopt;
    out[d.written++] = byte.value_or(b);
    d.read += byte ? used : 1;
  }
  return d;
}

std::optional<std::size_t> ExpandLineEnds(std::uint8_t* text, std::size_t size, std::size_t room) {
  const std::size_t grown = size + static_cast<std::size_t>(std::count(text, text + size, kLf));
  if (grown > room) return std::nullopt;
  // From the end, a line at a time, so that no byte is written over before it has moved; the
  // distance between the two ends is the LFs still before them.
  for (std::size_t from = size, to = grown; to != from;) {
    const auto* lf = static_cast<const std::uint8_t*>(memrchr(text, kLf, from));
    const auto start = static_cast<std::size_t>(lf - text);
    to -= from - start;
    std::memmove(text + to, text + start, from - start);
    text[--to] = kCr;
    from = start;
  }
  return grown;
}

std::optional<std::size_t> ToBufferForm(std::uint8_t* text, std::size_t size, std::size_t room, TextForm form) {
  if (form.characters == Characters::Utf8) size = DecodeUtf8({text, size}, text, true).written;
  if (form.lineEnds == LineEnds::Lf) return ExpandLineEnds(text, size, room);
  return size <= room ? std::optional(size) : std::nullopt;
}

std::size_t FileEncoder::Put(std::span<const std::uint8_t> in, std::uint8_t* out) {
  if (form_.SameBytes()) {
    std::memcpy(out, in.data(), in.size());
    return in.size();
  }
  const bool lf = form_.lineEnds == LineEnds::Lf, utf8 = form_.characters == Characters::Utf8;
  std::size_t n = 0, i = 0;
  if (heldCr_ && !in.empty()) {
    heldCr_ = false;
    if (in[0] != kLf) out[n++] = kCr;
  }
  const auto& forms = Utf8Forms();
  while (i < in.size()) {
    // The bytes up to the next CR (of a Linux text) or byte beyond ASCII (of a UTF-8 one) go
    // out as they are.
    const std::size_t rest = in.size() - i;
    const std::size_t run = lf ? (utf8 ? RunWithout<true, false, true>(in.data() + i, rest)
                                       : RunWithout<true, false, false>(in.data() + i, rest))
                               : RunWithout<false, false, true>(in.data() + i, rest);
    std::memcpy(out + n, in.data() + i, run);
    n += run;
    i += run;
    if (i == in.size()) break;
    const std::uint8_t b = in[i++];
    if (b == kCr) {
      if (i == in.size()) heldCr_ = true;
      else if (in[i] != kLf) out[n++] = kCr;
    } else {
      const Utf8Form& f = forms[b - 0x80];
      for (int k = 0; k < f.length; ++k) out[n++] = f.bytes[k];
    }
  }
  return n;
}

std::size_t FileEncoder::Finish(std::uint8_t* out) {
  if (!std::exchange(heldCr_, false)) return 0;
  out[0] = kCr;
  return 1;
}

std::vector<std::uint8_t> FileBytes(std::span<const std::uint8_t> text, TextForm form) {
  const std::span<const std::uint8_t> body = text.empty() ? text : text.first(text.size() - 1);
  std::vector<std::uint8_t> bytes(body.size() * FileEncoder::kMaxGrowth + 2);
  FileEncoder encoder(form);
  std::size_t n = encoder.Put(body, bytes.data());
  n += encoder.Finish(bytes.data() + n);
  if (form.endMarker && !text.empty()) bytes[n++] = text.back();
  bytes.resize(n);
  return bytes;
}

}  // namespace editor
