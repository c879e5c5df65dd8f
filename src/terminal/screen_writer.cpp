#include "terminal/screen_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {
namespace {

constexpr int kRows = TerminalStrings::kRows, kCols = TerminalStrings::kCols;
// Below this many changed columns a row is not worth trying shifted.
constexpr int kShiftWorthIt = 8;

// Where the parameters of a plain select-graphic-rendition sequence (ESC [ digits ; ... m)
// at the end of `out` start, or npos.
std::size_t TrailingSgrParameters(const std::string& out) {
  const std::size_t csi = out.rfind("\x1b[");
  if (csi == std::string::npos || out.size() < csi + 3 || out.back() != 'm') return std::string::npos;
  for (std::size_t i = csi + 2; i + 1 < out.size(); ++i)
    if (!(out[i] >= '0' && out[i] <= '9') && out[i] != ';') return std::string::npos;
  return csi + 2;
}

// Appends `sgr`; two plain rendition sequences in a row become one, as the standard allows.
void AppendSgr(std::string& out, std::string_view sgr, bool mayJoin) {
  const bool plain = sgr.size() >= 3 && sgr.starts_with("\x1b[") && sgr.back() == 'm' &&
                     sgr.find_first_not_of("0123456789;", 2) == sgr.size() - 1;
  const std::size_t params = mayJoin && plain ? TrailingSgrParameters(out) : std::string::npos;
  if (params == std::string::npos) {
    out += sgr;
    return;
  }
  out.pop_back();
  if (out.size() == params) out += '0';  // ESC [ m is ESC [ 0 m
  out += ';';
  out.append(sgr.substr(2));
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalStrings strings, GlyphTable glyphs) : s_(std::move(strings)), glyphs_(std::move(glyphs)) {
  for (int c = 0; c < 256; ++c) {
    int first = c;
    for (int d = 0; d < c; ++d)
      if (glyphs_[d].bytes == glyphs_[c].bytes && glyphs_[d].alternate == glyphs_[c].alternate) {
        first = d;
        break;
      }
    canonical_[c] = static_cast<std::uint8_t>(glyphs_[c].bytes == " " && !glyphs_[c].alternate ? ' ' : first);
  }
}

void ScreenWriter::Cleared() {
  for (Row& row : shown_) row.fill(Shown{.look = {}, .known = true});
  rowValid_.fill(false);
  state_ = State{.look = {}, .lookKnown = true};
}

std::string ScreenWriter::Normal() {
  std::string out;
  if (!state_.lookKnown || state_.look != CellLook{}) out += s_.sgr0;
  if (state_.alternate || !state_.lookKnown) out += s_.rmacs;
  state_.look = {};
  state_.lookKnown = true;
  state_.alternate = false;
  return out;
}

ScreenWriter::Shown ScreenWriter::Target(ScreenSnapshot::Cell cell, ColourMode mode) const {
  const CellLook look = LookOf(cell.attr, mode);
  if (look.hidden) return Shown{.look = {}, .known = true};
  return Shown{.ch = canonical_[cell.ch], .look = look, .known = true};
}

bool ScreenWriter::Blank(const Shown& cell) const { return cell.ch == ' '; }

// An erased cell takes the current background (or the terminal's own without `bce`) and no
// underline or reverse; bold does not show on a blank.
bool ScreenWriter::CanErase(const CellLook& look) const {
  return !look.underline && !look.reverse && (s_.bce || look.pair == 0);
}

std::string ScreenWriter::Frame(const ScreenSnapshot& shot, ColourMode mode, int lines, int cols, bool placeCursor) {
  if (mode != mode_) rowValid_.fill(false);
  mode_ = mode;
  lines_ = lines;
  cols_ = cols;
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    const auto* cells = &shot.cells[static_cast<std::size_t>(row * kCols)];
    if (rowValid_[row] && std::equal(cells, cells + kCols, &snapshot_.cells[static_cast<std::size_t>(row * kCols)])) continue;
    rowValid_[row] = true;
    Row target;
    for (int col = 0; col < kCols; ++col) target[col] = Target(cells[col], mode);
    Row& shown = shown_[row];
    int first = 0, last = kCols - 1;
    while (first < kCols && shown[first] == target[first]) ++first;
    if (first == kCols) continue;
    while (shown[last] == target[last]) --last;

    // A row whose text moved sideways may be cheaper shifted by inserting or deleting
    // characters than written again. Inserting pushes cells past the right edge, so only
    // on a terminal exactly as wide as the screen.
    std::string best;
    State bestState = state_;
    Row bestShown = shown;
    WriteRow(best, bestState, bestShown, target, row);
    for (int k = 1; last - first >= kShiftWorthIt && k <= TerminalStrings::kMaxShift; ++k) {
      for (const bool insert : {true, false}) {
        const std::string& op = insert ? s_.ich[k] : s_.dch[k];
        if (op.empty() || (insert && cols_ != kCols)) continue;
        std::string out2;
        State state = state_;
        Row moved = shown;
        MoveTo(out2, state, moved, target, row, first);
        out2 += op;
        if (insert) {
          std::copy_backward(moved.begin() + first, moved.end() - k, moved.end());
          std::fill(moved.begin() + first, moved.begin() + first + k, Shown{});
        } else {
          std::copy(moved.begin() + first + k, moved.end(), moved.begin() + first);
          std::fill(moved.end() - k, moved.end(), Shown{});
        }
        WriteRow(out2, state, moved, target, row);
        if (out2.size() < best.size()) {
          best = std::move(out2);
          bestState = state;
          bestShown = moved;
        }
      }
    }
    out += best;
    state_ = bestState;
    shown = bestShown;
  }
  snapshot_ = shot;
  if (placeCursor) {
    const Row& row = shown_[static_cast<std::size_t>(std::clamp(shot.cursorRow, 0, kRows - 1))];
    MoveTo(out, state_, row, row, std::clamp(shot.cursorRow, 0, kRows - 1), std::clamp(shot.cursorCol, 0, kCols - 1));
  }
  return out;
}

void ScreenWriter::WriteRow(std::string& out, State& state, Row& shown, const Row& target, int row) const {
  for (int col = 0; col < kCols;) {
    const Shown& want = target[col];
    if (shown[col] == want) {
      ++col;
      continue;
    }
    if (Blank(want) && CanErase(want.look)) {
      int end = col;
      while (end < kCols && target[end] == want) ++end;
      const int count = end - col;
      // Erasing to the line's end also clears what lies right of the screen, which must
      // then take no background colour.
      const bool toEnd = end == kCols && !s_.el.empty() && (cols_ == kCols || want.look.pair == 0);
      const std::string& erase = toEnd ? s_.el : s_.ech[static_cast<std::size_t>(count)];
      // Erasing leaves the cursor where it was: count the move past the blanks.
      std::size_t after = 0;
      if (!toEnd && end < kCols) {
        after = kCols;
        for (const std::string* move : {&s_.hpa[static_cast<std::size_t>(end)], &s_.cuf[static_cast<std::size_t>(count)]})
          if (!move->empty()) after = std::min(after, move->size());
      }
      if (!erase.empty() && erase.size() + after < static_cast<std::size_t>(count)) {
        MoveTo(out, state, shown, target, row, col);
        SetLook(out, state, want.look);
        out += erase;
        std::fill(shown.begin() + col, shown.begin() + end, want);
        col = end;
        continue;
      }
    }
    MoveTo(out, state, shown, target, row, col);
    SetLook(out, state, want.look);
    const Glyph& glyph = glyphs_[want.ch];
    SetAlternate(out, state, glyph.alternate);
    if (s_.lastCellScrolls && row == lines_ - 1 && col == cols_ - 1) {
      // Without a way to stop the margin the cell stays unwritten rather than scroll.
      if (!s_.rmam.empty() && !s_.smam.empty()) out += s_.rmam + glyph.bytes + s_.smam;
    } else {
      out += glyph.bytes;
    }
    shown[col] = want;
    ++col;
    // In the last column the cursor waits to wrap, or wraps: its place is not known.
    state.col = col < cols_ ? col : -1;
    if (state.col < 0) state.row = -1;
  }
}

// Cheapest of: the same row's column moves; the row by number and then a column move; the
// full address.
void ScreenWriter::MoveTo(std::string& out, State& state, const Row& shown, const Row& target, int row, int col) const {
  if (state.row == row && state.col == col) return;
  std::string best = s_.cup[static_cast<std::size_t>(row * kCols + col)];
  if (state.row >= 0 && state.col >= 0) {
    std::string vertical;
    const std::string& byNumber = s_.vpa[static_cast<std::size_t>(row)];
    if (row == state.row - 1 && !s_.cuu1.empty() && (byNumber.empty() || s_.cuu1.size() < byNumber.size())) {
      vertical = s_.cuu1;
    } else if (row != state.row) {
      vertical = byNumber;
    }
    if (row == state.row || !vertical.empty()) {
      if (const std::optional<std::string> across = Horizontal(state, shown, target, state.col, col);
          across && (best.empty() || vertical.size() + across->size() < best.size()))
        best = vertical + *across;
    }
  }
  out += best;
  state.row = row;
  state.col = col;
}

// The cheapest way along a row from column `from` to `to`; nullopt when there is none.
// Writing the cells in between again counts when they already show what they should, in
// the current attributes.
std::optional<std::string> ScreenWriter::Horizontal(const State& state, const Row& shown, const Row& target, int from,
                                                    int to) const {
  if (from == to) return std::string();
  std::optional<std::string> best;
  const auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && (!best || candidate.size() < best->size())) best = std::move(candidate);
  };
  const auto rewrite = [&](int start) {
    std::string cells;
    for (int c = start; c < to; ++c) {
      const Shown& cell = shown[c];
      if (!(cell == target[c]) || !state.lookKnown || !(cell.look == state.look) ||
          glyphs_[cell.ch].alternate != state.alternate || cells.size() > 8)
        return std::string();
      cells += glyphs_[cell.ch].bytes;
    }
    return cells;
  };
  consider(s_.hpa[static_cast<std::size_t>(to)]);
  if (to > from) {
    consider(s_.cuf[static_cast<std::size_t>(to - from)]);
    consider(rewrite(from));
  } else {
    if (!s_.cub1.empty() && from - to <= 8) {
      std::string back;
      for (int i = 0; i < from - to; ++i) back += s_.cub1;
      consider(back);
    }
    if (!s_.cr.empty()) {
      if (to == 0) consider(s_.cr);
      else {
        const std::string rest = rewrite(0);
        if (!rest.empty()) consider(s_.cr + rest);
        if (!s_.cuf[static_cast<std::size_t>(to)].empty()) consider(s_.cr + s_.cuf[static_cast<std::size_t>(to)]);
      }
    }
  }
  return best;
}

void ScreenWriter::SetLook(std::string& out, State& state, const CellLook& look) const {
  if (state.lookKnown && state.look == look) return;
  CellLook from = state.look;
  const std::size_t start = out.size();
  bool joinable = false;  // the bytes so far are this change's own
  if (!state.lookKnown || (from.bold && !look.bold) || (from.underline && !look.underline) ||
      (from.reverse && !look.reverse)) {
    out += s_.sgr0;
    if (!state.lookKnown || s_.sgr0.find(s_.rmacs) != std::string::npos) {
      if (state.alternate && s_.sgr0.find(s_.rmacs) == std::string::npos) out += s_.rmacs;
      state.alternate = false;
    }
    from = CellLook{};
    joinable = true;
  }
  const auto add = [&](const std::string& sgr) {
    AppendSgr(out, sgr, joinable && out.size() > start);
    joinable = true;
  };
  if (look.bold && !from.bold) add(s_.bold);
  if (look.underline && !from.underline) add(s_.smul);
  if (look.reverse && !from.reverse) add(s_.rev);
  if (look.pair != from.pair) {
    if (look.pair == 0) {
      add(s_.op);
    } else {
      const auto [fg, bg] = PairColours(look.pair, mode_);
      const auto [oldFg, oldBg] = from.pair == 0 ? std::pair<short, short>{-1, -1} : PairColours(from.pair, mode_);
      if (fg != oldFg) add(s_.setaf[static_cast<std::size_t>(fg & 15)]);
      if (bg != oldBg) add(s_.setab[static_cast<std::size_t>(bg & 15)]);
    }
  }
  state.look = look;
  state.lookKnown = true;
}

void ScreenWriter::SetAlternate(std::string& out, State& state, bool alternate) const {
  if (state.alternate == alternate) return;
  out += alternate ? s_.smacs : s_.rmacs;
  state.alternate = alternate;
}

}  // namespace platform
