// The forms of a text in its file, as tables of cases: the form a file's bytes tell, the text
// the buffer gets for them, and the bytes that go back to the file, in one piece and in many.
#include "editor/text_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/cp437.h"

namespace editor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

constexpr TextForm kLfUtf8{LineEnds::Lf, Characters::Utf8, false};
constexpr TextForm kLfBytes{LineEnds::Lf, Characters::Cp437, false};
constexpr TextForm kDos{LineEnds::CrLf, Characters::Cp437, false};
constexpr TextForm kDosMarked{LineEnds::CrLf, Characters::Cp437, true};
constexpr TextForm kDosUtf8{LineEnds::CrLf, Characters::Utf8, false};

// The buffer's text for a file: its bytes in the form the scan tells, the end marker last (as
// the editor adds it when the file has none).
std::string BufferText(const std::string& file, const TextForm& form) {
  Bytes text = Of(file);
  text.resize(text.size() * 2 + 1);
  const std::optional<std::size_t> size = ToBufferForm(text.data(), file.size(), text.size(), form);
  EXPECT_TRUE(size) << file;
  text.resize(size.value_or(0));
  if (text.empty() || text.back() != 0x1A) text.push_back(0x1A);
  return Str(text);
}

FormScan Scanned(const std::string& file, std::size_t piece) {
  FormScan scan;
  for (std::size_t i = 0; i < file.size(); i += piece)
    scan.Feed({reinterpret_cast<const std::uint8_t*>(file.data()) + i, std::min(piece, file.size() - i)});
  return scan;
}

struct FileCase {
  const char* what;
  std::string file;
  TextForm form;
  BytesNotice notice;
  std::string buffer;  // the text in the buffer, end marker included
};

const std::vector<FileCase>& FileCases() {
  static const std::vector<FileCase> cases = {
      {"empty: a new text's form", "", kLfUtf8, BytesNotice::None, "\x1A"},
      {"one line without a line end", "a", kLfUtf8, BytesNotice::None, "a\x1A"},
      {"LF", "a\n", kLfUtf8, BytesNotice::None, "a\r\n\x1A"},
      {"LF, the last line without one", "a\nb", kLfUtf8, BytesNotice::None, "a\r\nb\x1A"},
      {"CR LF with the end marker", "a\r\nb\r\n\x1A", kDosMarked, BytesNotice::None, "a\r\nb\r\n\x1A"},
      {"CR LF without the end marker", "a\r\nb", kDos, BytesNotice::None, "a\r\nb\x1A"},
      {"the end marker alone", "a\x1A", kDosMarked, BytesNotice::None, "a\x1A"},
      {"mixed line ends", "a\r\nb\n", kDos, BytesNotice::None, "a\r\nb\n\x1A"},
      {"a lone CR", "a\rb", kDos, BytesNotice::None, "a\rb\x1A"},
      {"LF with the end marker",
       "a\nb\n\x1A",
       {LineEnds::Lf, Characters::Utf8, true},
       BytesNotice::None,
       "a\r\nb\r\n\x1A"},
      {"UTF-8 of the code page", "caf\xC3\xA9\nna\xC3\xAFve \xE2\x94\x82 \xCE\xB1\xC2\xA0\n", kLfUtf8,
       BytesNotice::None, "caf\x82\r\nna\x8Bve \xB3 \xE0\xFF\r\n\x1A"},
      {"UTF-8 in a CR LF text", "caf\xC3\xA9\r\n", kDosUtf8, BytesNotice::None, "caf\x82\r\n\x1A"},
      {"UTF-8 in a text without a line end", "\xE2\x95\x94\xE2\x95\x90", kLfUtf8, BytesNotice::None, "\xC9\xCD\x1A"},
      {"an emoji", "smile \xF0\x9F\x98\x80\n", kLfBytes, BytesNotice::Unshowable, "smile \xF0\x9F\x98\x80\r\n\x1A"},
      {"CJK in a CR LF text", "\xE4\xB8\xAD\r\n", kDos, BytesNotice::Unshowable, "\xE4\xB8\xAD\r\n\x1A"},
      {"the shape of a control code is no character", "\xE2\x98\xBA\n", kLfBytes, BytesNotice::Unshowable,
       "\xE2\x98\xBA\r\n\x1A"},
      {"a look-alike is no character either", "\xCE\xB2\n", kLfBytes, BytesNotice::Unshowable, "\xCE\xB2\r\n\x1A"},
      {"Latin-1 bytes", "caf\xE9\n", kLfBytes, BytesNotice::NotUtf8, "caf\xE9\r\n\x1A"},
      {"code page 437 bytes in a CR LF text", "caf\x82\r\n", kDos, BytesNotice::None, "caf\x82\r\n\x1A"},
      {"a sequence cut by the end", "ab\xC3", kLfBytes, BytesNotice::NotUtf8, "ab\xC3\x1A"},
      {"an overlong form", "\xC0\xAF\n", kLfBytes, BytesNotice::NotUtf8, "\xC0\xAF\r\n\x1A"},
      {"a surrogate", "\xED\xA0\x80\n", kLfBytes, BytesNotice::NotUtf8, "\xED\xA0\x80\r\n\x1A"},
      {"NUL and 1Ah inside",
       std::string("a\0b\x1A"
                   "c\n",
                   6),
       kLfUtf8, BytesNotice::None,
       std::string("a\0b\x1A"
                   "c\r\n\x1A",
                   8)},
  };
  return cases;
}

// Each file in pieces of every size up to 4 bytes, and whole: the form, the notice, the size
// the buffer needs, the text it gets, and the same bytes written back.
TEST(TextForm, FilesReadAndWrittenBackUnchanged) {
  for (const FileCase& c : FileCases()) {
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{1000}}) {
      const FormScan scan = Scanned(c.file, piece);
      EXPECT_EQ(scan.Form(), c.form) << c.what << ", pieces of " << piece;
      EXPECT_EQ(scan.Notice(), c.notice) << c.what << ", pieces of " << piece;
    }
    const FormScan scan = Scanned(c.file, 1000);
    const std::string buffer = BufferText(c.file, c.form);
    EXPECT_EQ(buffer, c.buffer) << c.what;
    EXPECT_EQ(scan.BufferSize() + (c.buffer.ends_with("\x1A") && c.form.endMarker ? 0 : 1), c.buffer.size()) << c.what;
    EXPECT_EQ(Str(FileBytes(Of(buffer), c.form)), c.file) << c.what;
  }
}

TEST(TextForm, ANewTextIsLinuxOrUnderStrictMsDos) {
  EXPECT_EQ(NewTextForm(false), kLfUtf8);
  EXPECT_EQ(NewTextForm(true), kDosMarked);
}

// Every byte of 80h-FFh is one character and back; ASCII is itself; the code page's shapes of
// the control codes and the keyboard's look-alikes have no byte in a text.
TEST(TextForm, EachHighByteIsOneCharacter) {
  for (int b = 0x80; b <= 0xFF; ++b)
    EXPECT_EQ(TextByteOf(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(TextByteOf(c), c);
  for (const char32_t c : {char32_t{0x263A}, char32_t{0x2302}, char32_t{0x03B2}, char32_t{0x0080}, char32_t{0x1F600}})
    EXPECT_EQ(TextByteOf(c), std::nullopt) << std::hex << static_cast<std::uint32_t>(c);
}

// A piece that ends in the middle of a sequence leaves it for the next, unless it is the last.
TEST(TextForm, DecodingStopsBeforeACutSequence) {
  const struct {
    std::string in;
    bool last;
    std::size_t read;
    std::string out;
  } cases[] = {
      {"a\xC3\xA9"
       "b",
       false, 4,
       "a\x82"
       "b"},
      {"a\xC3", false, 1, "a"},
      {"a\xC3", true, 2, "a\xC3"},
      {"\xE2\x94", false, 0, ""},
      {"\xE2\x94", true, 2, "\xE2\x94"},
      {"\xE2\x94\x82", false, 3, "\xB3"},
      {"\xC3x", false, 2, "\xC3x"},  // not cut: broken, and kept as it is
      {"\xF0\x9F\x98\x80", false, 4, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    Bytes text = Of(c.in);
    const Decoded d = DecodeUtf8(text, text.data(), c.last);  // in place
    EXPECT_EQ(d.read, c.read) << c.in;
    EXPECT_EQ(std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(d.written)), c.out) << c.in;
  }
}

TEST(TextForm, LineEndsGrowOnlyWhereThereIsRoom) {
  Bytes text = Of("a\nb\n\n...");
  EXPECT_EQ(ExpandLineEnds(text.data(), 5, 7), std::nullopt);
  EXPECT_EQ(Str(text), "a\nb\n\n...") << "unchanged";
  EXPECT_EQ(ExpandLineEnds(text.data(), 5, 8), 8u);
  EXPECT_EQ(Str(text), "a\r\nb\r\n\r\n");
}

// The buffer's bytes in pieces cut anywhere, a CR LF between two of them too, give the file's
// bytes of the whole.
TEST(TextForm, WritingInPiecesKeepsEachLineEndWhole) {
  const std::string buffer = "x\r\ncaf\x82\r\r\n\r\n\ry\r";
  const struct {
    TextForm form;
    std::string file;
  } cases[] = {
      {kLfUtf8, "x\ncaf\xC3\xA9\r\n\n\ry\r"},
      {kLfBytes, "x\ncaf\x82\r\n\n\ry\r"},
      {kDosUtf8, "x\r\ncaf\xC3\xA9\r\r\n\r\n\ry\r"},
      {kDos, buffer},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= buffer.size(); ++piece) {
      FileEncoder encoder(c.form);
      Bytes out(buffer.size() * FileEncoder::kMaxGrowth + 1);
      std::size_t n = 0;
      for (std::size_t i = 0; i < buffer.size(); i += piece) {
        const Bytes part = Of(buffer.substr(i, piece));
        n += encoder.Put(part, out.data() + n);
      }
      n += encoder.Finish(out.data() + n);
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.file)
          << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace editor
