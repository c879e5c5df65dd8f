#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace editor {

// The forms a text takes in its file. Inside the editor every text is an MS-DOS text: CR LF
// line ends, code page 437 bytes, the end marker last. A file may instead end its lines in LF
// alone, hold its characters as UTF-8 and end without the marker; it is turned into the
// buffer's form as it is read and back into its own as it is written, so that a text left
// unchanged goes back byte for byte. Pure functions of the bytes.

enum class LineEnds : std::uint8_t { CrLf, Lf };
enum class Characters : std::uint8_t { Cp437, Utf8 };

struct TextForm {
  LineEnds lineEnds = LineEnds::Lf;
  Characters characters = Characters::Utf8;
  bool endMarker = false;  // the file ends in 1Ah, which the buffer keeps as its end marker
  bool operator==(const TextForm&) const = default;
  // Whether the file holds the buffer's bytes as they are (the end marker apart).
  bool SameBytes() const { return lineEnds == LineEnds::CrLf && characters == Characters::Cp437; }
};

// A new text's form: Linux's; with PLIX_STRICT, MS-DOS's, the end marker written.
TextForm NewTextForm(bool strict);

// The byte of the code page that a character of a UTF-8 text is kept as, if it has one: ASCII
// as itself, the shapes of 80h-FFh as their codes. The shapes that the code page gives to the
// control codes (a smiling face for 01h, ...) are no characters of a text: 01h is U+0001.
std::optional<std::uint8_t> TextByteOf(char32_t c);

// Why a file that could have been read as UTF-8 is edited as its bytes.
enum class BytesNotice : std::uint8_t { None, NotUtf8, Unshowable };

// Tells a file's form from its bytes, given in pieces as they are read. A file whose lines end
// in LF alone (no CR anywhere), or with no line end and no end marker at all, ends its lines in
// LF; any other is an MS-DOS text. Its characters are UTF-8 when the whole file is UTF-8, each
// character with a byte of the code page, and it ends its lines in LF or holds a character of
// more than one byte.
class FormScan {
 public:
  void Feed(std::span<const std::uint8_t> bytes);
  TextForm Form() const;
  BytesNotice Notice() const;
  // The file's bytes as the buffer holds them in Form(), without an end marker added.
  std::uint64_t BufferSize() const;
  std::uint64_t FileSize() const { return bytes_; }

 private:
  bool Utf8() const { return valid_ && pending_ == 0; }

  std::uint64_t bytes_ = 0, crs_ = 0, lfs_ = 0;
  std::uint8_t last_ = 0;
  // UTF-8: every sequence whole so far; the continuation bytes the one under way still needs
  // and the range its next byte must lie in; what it has given so far.
  bool valid_ = true, foreign_ = false;
  int pending_ = 0, length_ = 0;
  std::uint8_t low_ = 0x80, high_ = 0xBF;
  char32_t code_ = 0;
  std::uint64_t multiByte_ = 0, saved_ = 0;  // characters of more than one byte; bytes they save
};

// Code page 437 for the UTF-8 characters of `in`, into `out`, which may be `in` itself (it
// never gets ahead of what has been read). Stops before a sequence that `in` ends in the middle
// of, unless it is the file's last piece. A byte that begins no character that the code page
// has is kept as it is.
struct Decoded {
  std::size_t read = 0, written = 0;
};
Decoded DecodeUtf8(std::span<const std::uint8_t> in, std::uint8_t* out, bool last);

// Each LF of the `size` bytes at `text` as CR LF, in place; the new size, or nothing (and the
// text as it was) when it would pass `room`.
std::optional<std::size_t> ExpandLineEnds(std::uint8_t* text, std::size_t size, std::size_t room);

// The `size` bytes of a file at `text` turned in place into the buffer's form: the new size,
// or nothing (and the bytes spoilt) when they would pass `room`.
std::optional<std::size_t> ToBufferForm(std::uint8_t* text, std::size_t size, std::size_t room, TextForm form);

// The buffer's bytes in a file's form, in pieces: CR LF as LF, code page 437 as UTF-8, as the
// form has it. A CR at the end of a piece waits for the next, so a CR LF split between pieces
// comes out whole.
class FileEncoder {
 public:
  // At most this many bytes come out for each byte put in (and one more that waited).
  static constexpr std::size_t kMaxGrowth = 3;
  explicit FileEncoder(TextForm form) : form_(form) {}
  // Writes the file's bytes for `in` at `out`; how many.
  std::size_t Put(std::span<const std::uint8_t> in, std::uint8_t* out);
  // A CR that waited for an LF that never came.
  std::size_t Finish(std::uint8_t* out);

 private:
  TextForm form_;
  bool heldCr_ = false;
};

// What the file holds for a whole text of the buffer, its end marker last: the marker only
// where the form keeps one.
std::vector<std::uint8_t> FileBytes(std::span<const std::uint8_t> text, TextForm form);

}  // namespace editor
