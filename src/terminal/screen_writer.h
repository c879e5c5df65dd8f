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
  // Nothing is known of the attributes or the cursor (another program wrote in between).
  void Forget();

  // The bytes that show `shot` in `mode` on a terminal of `lines` x `cols` (at least
  // 80 x 25) and leave the cursor at the snapshot's cursor when `placeCursor`.
  std::string Frame(const ScreenSnapshot& shot, ColourMode mode, int lines, int cols, bool placeCursor);

  // Normal attributes and character set again, for output that is not the writer's.
  std::string Normal();

 private:
  // A cell as the terminal shows it; unknown cells match nothing.
  struct Shown {
    std::uint8_t ch = ' ';  // a code of its own shape: blanks are 20h
    CellLook look;
    bool known = false;
    bool operator==(const Shown&) const = default;
  };
  using Row = std::array<Shown, 80>;
  struct State {
    int row = -1, col = -1;  // -1: unknown
    CellLook look;
    bool lookKnown = false, alternate = false;
  };

  Shown Target(ScreenSnapshot::Cell cell, ColourMode mode) const;
  void WriteRow(std::string& out, State& state, Row& shown, const Row& target, int row) const;
  void MoveTo(std::string& out, State& state, const Row& shown, const Row& target, int row, int col) const;
  std::optional<std::string> Horizontal(const State& state, const Row& shown, const Row& target, int from, int to) const;
  void SetLook(std::string& out, State& state, const CellLook& look) const;
  void SetAlternate(std::string& out, State& state, bool alternate) const;
  bool Blank(const Shown& cell) const;
  bool CanErase(const CellLook& look) const;

  TerminalStrings s_;
  GlyphTable glyphs_;
  std::array<std::uint8_t, 256> canonical_{};  // the first code with the same glyph
  std::array<Row, 25> shown_{};
  std::array<bool, 25> rowValid_{};  // shown_ row is snapshot_'s row as last written
  ScreenSnapshot snapshot_;
  ColourMode mode_ = ColourMode::Mono;
  int lines_ = 25, cols_ = 80;
  State state_;
};

}  // namespace platform
