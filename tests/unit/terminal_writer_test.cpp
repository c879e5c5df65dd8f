// The screen writer's bytes played on a model of the terminal they are for (xterm-256color):
// whatever the writer leaves out, the terminal must end up showing each snapshot.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/cp437.h"
#include "terminal/screen_writer.h"

namespace platform {
namespace {

// What a terminal cell shows: its character and rendition; colours -1 are the terminal's own.
struct ModelCell {
  std::string ch = " ";
  int fg = -1, bg = -1;
  bool bold = false, underline = false, reverse = false;
};

// The part of xterm the writer's strings use: cursor addressing and moves, erasing,
// inserting and deleting characters, renditions, the pending wrap of the last column.
class TerminalModel {
 public:
  TerminalModel(int lines, int cols) : lines_(lines), cols_(cols), cells_(static_cast<std::size_t>(lines * cols)) {}

  void Play(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (b == '\r') {
        col_ = 0, pending_ = false, ++i;
      } else if (b == '\b') {
        col_ = std::max(col_ - 1, 0), pending_ = false, ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control byte " << int(b);
        ++i;
      } else {
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  const ModelCell& At(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  ModelCell& Cell(int row, int col) { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  ModelCell Erased() const { return ModelCell{.bg = pen_.bg}; }

  void Put(const std::string& ch) {
    if (pending_) {
      col_ = 0, pending_ = false;
      if (++row_ == lines_) ADD_FAILURE() << "the screen scrolled";
    }
    ModelCell cell = pen_;
    cell.ch = ch;
    Cell(row_, col_) = cell;
    if (col_ + 1 < cols_) ++col_;
    else pending_ = true;
  }

  std::size_t Escape(const std::string& bytes, std::size_t i) {
    if (bytes[i] == '(') return i + 2;  // the character set: only ASCII is used
    EXPECT_EQ(bytes[i], '[') << "escape at " << i;
    ++i;
    const bool priv = bytes[i] == '?';
    if (priv) ++i;
    std::vector<int> params{0};
    for (; bytes[i] >= '0' && bytes[i] <= ';'; ++i) {
      if (bytes[i] == ';') params.push_back(0);
      else params.back() = params.back() * 10 + (bytes[i] - '0');
    }
    const char final = bytes[i];
    const int n = std::max(params[0], 1);
    pending_ = pending_ && (final == 'm' || final == 'h' || final == 'l');
    if (priv) return i + 1;  // cursor visibility, margins
    switch (final) {
      case 'H':
        row_ = std::max(params[0], 1) - 1;
        col_ = params.size() > 1 ? std::max(params[1], 1) - 1 : 0;
        break;
      case 'G': col_ = n - 1; break;
      case 'd': row_ = n - 1; break;
      case 'C': col_ = std::min(col_ + n, cols_ - 1); break;
      case 'D': col_ = std::max(col_ - n, 0); break;
      case 'A': row_ = std::max(row_ - n, 0); break;
      case 'X':
        for (int c = col_; c < std::min(col_ + n, cols_); ++c) Cell(row_, c) = Erased();
        break;
      case 'K':
        for (int c = col_; c < cols_; ++c) Cell(row_, c) = Erased();
        break;
      case '@':
        for (int c = cols_ - 1; c >= col_; --c) Cell(row_, c) = c - n >= col_ ? Cell(row_, c - n) : Erased();
        break;
      case 'P':
        for (int c = col_; c < cols_; ++c) Cell(row_, c) = c + n < cols_ ? Cell(row_, c + n) : Erased();
        break;
      case 'J':
        for (ModelCell& cell : cells_) cell = Erased();
        break;
      case 'm': Rendition(params); break;
      default: ADD_FAILURE() << "sequence ending in " << final;
    }
    EXPECT_TRUE(row_ >= 0 && row_ < lines_ && col_ >= 0 && col_ < cols_) << row_ << "," << col_;
    return i + 1;
  }

  void Rendition(const std::vector<int>& params) {
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = params[k];
      if (p == 0) pen_ = ModelCell{};
      else if (p == 1) pen_.bold = true;
      else if (p == 4) pen_.underline = true;
      else if (p == 7) pen_.reverse = true;
      else if (p >= 30 && p <= 37) pen_.fg = p - 30;
      else if (p == 39) pen_.fg = -1;
      else if (p >= 40 && p <= 47) pen_.bg = p - 40;
      else if (p == 49) pen_.bg = -1;
      else if (p >= 90 && p <= 97) pen_.fg = p - 90 + 8;
      else if (p >= 100 && p <= 107) pen_.bg = p - 100 + 8;
      else ADD_FAILURE() << "rendition " << p;
    }
  }

  int lines_, cols_;
  std::vector<ModelCell> cells_;
  ModelCell pen_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
};

// Whether `bytes` insert or delete characters (ESC [ count @, ESC [ count P).
bool HasShift(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789", at + 2);
    if (end != std::string::npos && end > at + 2 && (bytes[end] == '@' || bytes[end] == 'P')) return true;
  }
  return false;
}

class ScreenWriterTest : public testing::Test {
 protected:
  // Curses set up for the terminal type, writing nowhere.
  static void SetUpTestSuite() {
    FILE* nowhere = std::fopen("/dev/null", "r+");
    terminfo_ = nowhere != nullptr && newterm("xterm-256color", nowhere, nowhere) != nullptr;
  }

  void SetUp() override {
    if (!terminfo_) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    locale_ = std::setlocale(LC_CTYPE, nullptr);
    utf8_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    shapes_ = MakeShapeTable(utf8_);
    for (int c = 0; c < 256; ++c) AppendUtf8(glyphs_[c].bytes, shapes_[c]);
  }
  void TearDown() override {
    if (!locale_.empty()) std::setlocale(LC_CTYPE, locale_.c_str());
  }

  // Whether the model shows `shot` as it should look in `mode`: a blank shows only its
  // background (and its underline or reverse); what lies right of or below the screen stays
  // blank in the terminal's own colours.
  testing::AssertionResult Shows(const TerminalModel& model, const ScreenSnapshot& shot, ColourMode mode, int lines,
                                 int cols) {
    for (int row = 0; row < lines; ++row)
      for (int col = 0; col < cols; ++col) {
        const ModelCell& got = model.At(row, col);
        ModelCell want;
        if (row < 25 && col < 80) {
          const CellLook look = LookOf(shot.at(row, col).attr, mode);
          if (!look.hidden) {
            want.ch.clear();
            AppendUtf8(want.ch, shapes_[shot.at(row, col).ch]);
            if (look.pair != 0) std::tie(want.fg, want.bg) = PairColours(look.pair, mode);
            want.bold = look.bold, want.underline = look.underline, want.reverse = look.reverse;
          }
        }
        const bool blank = want.ch == " " && !want.underline && !want.reverse;
        const bool same = got.ch == want.ch && got.bg == want.bg && got.underline == want.underline &&
                          got.reverse == want.reverse && (blank || (got.fg == want.fg && got.bold == want.bold));
        if (!same)
          return testing::AssertionFailure() << "row " << row << " column " << col << ": '" << got.ch << "' fg " << got.fg
                                             << " bg " << got.bg << ", wanted '" << want.ch << "' fg " << want.fg << " bg "
                                             << want.bg;
      }
    if (shot.cursorShape != CursorShape::Hidden && (model.row() != shot.cursorRow || model.col() != shot.cursorCol))
      return testing::AssertionFailure() << "cursor at " << model.row() << "," << model.col();
    return testing::AssertionSuccess();
  }

  // A screen like the editor's: a frame, lines of text, a status row.
  static ScreenSnapshot EditorLike() {
    ScreenSnapshot shot;
    for (int col = 0; col < 80; ++col) {
      shot.cells[static_cast<std::size_t>(col)] = {0xCD, 0x03};
      shot.cells[static_cast<std::size_t>(23 * 80 + col)] = {0xCD, 0x03};
    }
    for (int row = 1; row < 23; ++row) {
      shot.cells[static_cast<std::size_t>(row * 80)] = {0xBA, 0x03};
      shot.cells[static_cast<std::size_t>(row * 80 + 79)] = {0xBA, 0x03};
      const std::string text = "line " + std::to_string(row) + " of a text in the editor, CR LF";
      for (int col = 1; col < 79; ++col)
        shot.cells[static_cast<std::size_t>(row * 80 + col)] = {
            static_cast<std::uint8_t>(col - 1 < static_cast<int>(text.size()) ? text[col - 1] : ' '), 0x02};
    }
    for (int col = 0; col < 80; ++col) shot.cells[static_cast<std::size_t>(24 * 80 + col)] = {' ', 0x07};
    shot.cursorRow = 1, shot.cursorCol = 1;
    return shot;
  }

  static bool terminfo_;
  std::string locale_;
  bool utf8_ = false;
  ShapeTable shapes_{};
  GlyphTable glyphs_{};
};
bool ScreenWriterTest::terminfo_ = true;

// Random frames of the kinds a program draws: single cells, typing and rubbing out inside a
// row, rows written anew, runs of blanks, the cursor moving and hiding; on each colour mode,
// on a terminal of the screen's size and on a larger one, with all of xterm's strings and
// with only cursor addressing and renditions.
TEST_F(ScreenWriterTest, EveryFrameShowsTheSnapshot) {
  const std::uint8_t attrs[] = {0x07, 0x02, 0x03, 0x1F, 0x70, 0x0F, 0x00, 0x01, 0x4E, 0x17};
  const struct {
    ColourMode mode;
    int lines, cols;
    bool fewStrings;
  } cases[] = {
      {ColourMode::Colours16, 25, 80, false}, {ColourMode::Colours8, 25, 80, false}, {ColourMode::Mono, 25, 80, false},
      {ColourMode::Colours16, 30, 100, false}, {ColourMode::Colours16, 25, 80, true}, {ColourMode::Mono, 30, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", " << c.cols << " x " << c.lines
                                    << (c.fewStrings ? ", few strings" : ""));
    TerminalStrings strings = TerminfoStrings();
    if (c.fewStrings) {
      for (auto* table : {&strings.hpa, &strings.vpa, &strings.cuf, &strings.ech, &strings.ich, &strings.dch})
        std::fill(table->begin(), table->end(), std::string());
      strings.el.clear(), strings.cub1.clear(), strings.cuu1.clear(), strings.bce = false;
    }
    ScreenWriter writer(strings, glyphs_);
    TerminalModel model(c.lines, c.cols);
    model.Play(strings.sgr0 + "\x1b[H\x1b[2J");
    writer.Cleared();
    std::mt19937 random(7);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ScreenSnapshot shot = EditorLike();
    int shifts = 0;
    for (int frame = 0; frame < 400; ++frame) {
      const int row = pick(25);
      const auto cell = [&](int col) -> ScreenSnapshot::Cell& { return shot.cells[static_cast<std::size_t>(row * 80 + col)]; };
      switch (pick(6)) {
        case 0:
          for (int n = pick(4); n >= 0; --n)
            shot.cells[static_cast<std::size_t>(pick(2000))] = {static_cast<std::uint8_t>(pick(256)), attrs[pick(10)]};
          break;
        case 1: {  // typed or rubbed out inside a row: the rest of the text moves
          const int at = 1 + pick(60), k = 1 + pick(5);
          if (pick(2)) {
            for (int col = 78; col >= at + k; --col) cell(col) = cell(col - k);
            for (int col = at; col < at + k; ++col) cell(col) = {static_cast<std::uint8_t>('a' + pick(26)), cell(at).attr};
          } else {
            for (int col = at; col < 79; ++col) cell(col) = col + k < 79 ? cell(col + k) : ScreenSnapshot::Cell{' ', 0x02};
          }
          break;
        }
        case 2: {
          const std::uint8_t attr = attrs[pick(10)];
          for (int col = 0; col < 80; ++col) cell(col) = {static_cast<std::uint8_t>(pick(3) ? 'A' + pick(58) : ' '), attr};
          break;
        }
        case 3: {
          const int from = pick(80), to = std::min(80, from + pick(40));
          const std::uint8_t attr = attrs[pick(10)];
          for (int col = from; col < to; ++col) cell(col) = {pick(2) ? std::uint8_t{' '} : std::uint8_t{0}, attr};
          break;
        }
        case 4: shot = frame % 2 ? EditorLike() : shot; break;
        default: break;
      }
      shot.cursorRow = pick(25), shot.cursorCol = pick(80);
      shot.cursorShape = pick(5) == 0 ? CursorShape::Hidden : CursorShape::Underline;
      const std::string bytes = writer.Frame(shot, c.mode, c.lines, c.cols, shot.cursorShape != CursorShape::Hidden);
      shifts += HasShift(bytes);
      model.Play(bytes);
      ASSERT_TRUE(Shows(model, shot, c.mode, c.lines, c.cols)) << "frame " << frame;
    }
    // The frames must have tried the shifts where the terminal allows them.
    if (!c.fewStrings && c.cols == 80) {
      EXPECT_GT(shifts, 20);
    }
  }
}

// The commonest frames cost little: a changed cell in the look the terminal is already in
// takes no rendition, nothing changed sends nothing, and two colours go in one sequence.
TEST_F(ScreenWriterTest, SendsOnlyWhatChanged) {
  ScreenWriter writer(TerminfoStrings(), glyphs_);
  writer.Cleared();
  ScreenSnapshot shot = EditorLike();
  writer.Frame(shot, ColourMode::Colours16, 25, 80, true);
  shot.cells[24 * 80 + 73] = {'2', 0x07};
  shot.cursorRow = 2;
  // The status row's look was the last one written.
  EXPECT_EQ(writer.Frame(shot, ColourMode::Colours16, 25, 80, true), "\x1b[25;74H2\x1b[3;2H");
  EXPECT_EQ(writer.Frame(shot, ColourMode::Colours16, 25, 80, true), "");
  shot.cells[5 * 80 + 40] = {'x', 0x1F};
  EXPECT_EQ(writer.Frame(shot, ColourMode::Colours16, 25, 80, false), "\x1b[6;41H\x1b[97;44mx");
  EXPECT_EQ(writer.Normal(), "\x1b(B\x1b[m");
}

// Text that moved sideways in a row is shifted, not written again.
TEST_F(ScreenWriterTest, ShiftsARowWhoseTextMoved) {
  ScreenWriter writer(TerminfoStrings(), glyphs_);
  writer.Cleared();
  ScreenSnapshot shot = EditorLike();
  const std::string text = "a line long enough that writing it again costs more than a shift";
  for (std::size_t i = 0; i < text.size(); ++i) shot.cells[80 + 1 + i] = {static_cast<std::uint8_t>(text[i]), 0x02};
  writer.Frame(shot, ColourMode::Colours16, 25, 80, false);
  for (int col = 78; col > 2; --col) shot.cells[static_cast<std::size_t>(80 + col)] = shot.cells[static_cast<std::size_t>(80 + col - 1)];
  shot.cells[80 + 2] = {'x', 0x02};
  const std::string bytes = writer.Frame(shot, ColourMode::Colours16, 25, 80, false);
  EXPECT_NE(bytes.find("\x1b[1@"), std::string::npos) << bytes;
  EXPECT_LT(bytes.size(), 30u) << bytes;
}

}  // namespace
}  // namespace platform
