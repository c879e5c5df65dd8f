#include "editor/text_form.h"

#include <algorithm>
#include <array>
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

}  // namespace

TextForm NewTextForm(bool strict) {
  return strict ? TextForm{LineEnds::CrLf, Characters::Cp437, true} : TextForm{};
}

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
  for (const std::uint8_t b : bytes) {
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
    const std::uint8_t b = in[d.read];
    if (b < 0x80) {
      out[d.written++] = b;
      ++d.read;
      continue;
    }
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
  // From the end, so that no byte is written over before it has been moved.
  for (std::size_t from = size, to = grown; from > 0;) {
    const std::uint8_t b = text[--from];
    text[--to] = b;
    if (b == kLf) text[--to] = kCr;
  }
  return grown;
}

std::optional<std::size_t> ToBufferForm(std::uint8_t* text, std::size_t size, std::size_t room, TextForm form) {
  if (form.characters == Characters::Utf8) size = DecodeUtf8({text, size}, text, true).written;
  if (form.lineEnds == LineEnds::Lf) return ExpandLineEnds(text, size, room);
  return size <= room ? std::optional(size) : std::nullopt;
}

std::size_t FileEncoder::Put(std::span<const std::uint8_t> in, std::uint8_t* out) {
  const bool lf = form_.lineEnds == LineEnds::Lf, utf8 = form_.characters == Characters::Utf8;
  if (!lf && !utf8) {
    std::copy(in.begin(), in.end(), out);
    return in.size();
  }
  const auto& forms = Utf8Forms();
  std::size_t n = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint8_t b = in[i];
    if (heldCr_) {
      heldCr_ = false;
      if (b != kLf) out[n++] = kCr;
    }
    if (lf && b == kCr) {
      if (i + 1 == in.size()) heldCr_ = true;
      else if (in[i + 1] != kLf) out[n++] = kCr;
    } else if (utf8 && b >= 0x80) {
      const Utf8Form& f = forms[b - 0x80];
      for (int k = 0; k < f.length; ++k) out[n++] = f.bytes[k];
    } else {
      out[n++] = b;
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
