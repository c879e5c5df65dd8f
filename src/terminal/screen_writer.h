#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/screen_snapshot.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_strings.h"

// The bytes that bring the terminal from what it shows to a new emulated screen: only the
// cells that changed, with the shortest cursor moves and attribute changes the terminal's
// control strings allow, and the attributes left as they are between frames.
namespace platform {

// How a screen code is written: its bytes, and whether in the alternate character set.
struct Glyph {
  std::string bytes;
  bool alternate = false;
};
using GlyphTable = std::array<Glyph, 256>;

class ScreenWriter {
 public:
  ScreenWriter(TerminalStrings strings, GlyphTable glyphs);

  // The terminal has just been cleared to blanks in its own colours, the attributes are
  // normal and the cursor is anywhere.
  void Cleared();

  // The bytes that show `shot` in `mode` on a terminal of `lines` x `cols` (at least
  // 80 x 25) and leave the cursor at the snapshot's cursor when `placeCursor`.
  std::string Frame(const ScreenSnapshot& shot, ColourMode mode, int lines, int cols, bool placeCursor);

  // Normal attributes and character set again, for output that is not the writer's.
  std::string Normal();

 private:
  // A cell as the terminal shows it, packed: kKnown, the look's bits and the code (of its
  // own shape: the first code with the same glyph, 20h for a blank). 0 is a cell not known,
  // which matches nothing.
  using Cell = std::uint32_t;
  using Row = std::array<Cell, 80>;
  struct State {
    int row = -1, col = -1;  // -1: unknown
    Cell look = 0;           // the look's bits
    bool lookKnown = false, alternate = false;
  };
  // A way along a row from one column to another.
  enum class Across { Stay, Column, Forward, Rewrite, Back, Return, ReturnRewrite, ReturnForward };
  struct AcrossPlan {
    Across how = Across::Stay;
    std::size_t size = 0;
  };

  void SetMode(ColourMode mode);
  void WriteRow(std::string& out, State& state, Row& shown, const Row& target, int row) const;
  void MoveTo(std::string& out, State& state, const Row& shown, const Row& target, int row, int col) const;
  std::optional<AcrossPlan> PlanAcross(const State& state, const Row& shown, const Row& target, int from, int to) const;
  std::size_t RewriteSize(const State& state, const Row& shown, const Row& target, int from, int to) const;
  void EmitAcross(std::string& out, AcrossPlan plan, const Row& target, int from, int to) const;
  void SetLook(std::string& out, State& state, Cell look) const;
  void SetAlternate(std::string& out, State& state, bool alternate) const;
  bool CanErase(Cell look) const;
  bool SameBlank(Cell a, Cell b) const;
  int BestShift(const Row& shown, const Row& target, int first, int last) const;

  TerminalStrings s_;
  GlyphTable glyphs_;
  std::array<std::uint8_t, 256> canonical_{};
  std::array<Cell, 256> lookOfAttr_{};  // by attribute: the look's bits, or the blank
  std::array<Row, 25> shown_{};
  std::array<bool, 25> rowValid_{};  // shown_ row is snapshot_'s row as last written
  ScreenSnapshot snapshot_;
  ColourMode mode_ = ColourMode::Mono;
  int lines_ = 25, cols_ = 80;
  State state_;
};

}  // namespace platform
