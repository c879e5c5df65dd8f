#include "terminal/screen_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace platform {
namespace {

constexpr int kRows = TerminalStrings::kRows, kCols = TerminalStrings::kCols;
constexpr std::uint32_t kKnown = 1u << 31, kHidden = 1u << 30;
constexpr std::uint32_t kBold = 1u << 8, kUnderline = 1u << 9, kReverse = 1u << 10, kPairShift = 16;
constexpr std::uint32_t kLookBits = 0x00FF0000u | kBold | kUnderline | kReverse;
constexpr std::uint32_t kBlank = kKnown | ' ';
// Below this many changed columns a row is not worth trying shifted.
constexpr int kShiftWorthIt = 8;
// Cells written again to move the cursor along, at most.
constexpr std::size_t kRewriteLimit = 8;

std::uint32_t LookBits(const CellLook& look) {
  if (look.hidden) return kHidden;
  return static_cast<std::uint32_t>(look.pair) << kPairShift | (look.bold ? kBold : 0) |
         (look.underline ? kUnderline : 0) | (look.reverse ? kReverse : 0);
}

int PairOf(std::uint32_t look) { return static_cast<int>((look >> kPairShift) & 0xFF); }
std::uint8_t CodeOf(std::uint32_t cell) { return static_cast<std::uint8_t>(cell & 0xFF); }

// Where the parameters of a plain select-graphic-rendition sequence (ESC [ digits ; ... m)
// at the end of `out` start, or npos.
std::size_t TrailingSgrParameters(const std::string& out) {
  const std::size_t csi = out.rfind("\x1b[");
  if (csi == std::string::npos || out.back() != 'm') return std::string::npos;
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

std::size_t SizeOr(const std::string& s, std::size_t absent) { return s.empty() ? absent : s.size(); }

}  // namespace

ScreenWriter::ScreenWriter(TerminalStrings strings, GlyphTable glyphs) : s_(std::move(strings)), glyphs_(std::move(glyphs)) {
  // Codes of the same glyph show alike: each stands for the first of them.
  for (int c = 0; c < 256; ++c) {
    int first = 0;
    while (glyphs_[first].bytes != glyphs_[c].bytes || glyphs_[first].alternate != glyphs_[c].alternate) ++first;
    canonical_[c] = static_cast<std::uint8_t>(glyphs_[c].bytes == " " && !glyphs_[c].alternate ? ' ' : first);
  }
  SetMode(ColourMode::Mono);
}

void ScreenWriter::SetMode(ColourMode mode) {
  mode_ = mode;
  for (int attr = 0; attr < 256; ++attr) lookOfAttr_[attr] = LookBits(LookOf(static_cast<std::uint8_t>(attr), mode));
  rowValid_.fill(false);
}

void ScreenWriter::Cleared() {
  for (Row& row : shown_) row.fill(kBlank);
  rowValid_.fill(false);
  state_ = State{.row = -1, .col = -1, .look = 0, .lookKnown = true, .alternate = false};
}

std::string ScreenWriter::Normal() {
  std::string out;
  if (!state_.lookKnown || state_.look != 0) out += s_.sgr0;
  if (state_.alternate || !state_.lookKnown) out += s_.rmacs;
  state_.look = 0;
  state_.lookKnown = true;
  state_.alternate = false;
  return out;
}

// An erased cell takes the current background (or the terminal's own without `bce`) and no
// underline or reverse; bold does not show on a blank.
bool ScreenWriter::CanErase(Cell look) const {
  return (look & (kUnderline | kReverse)) == 0 && (s_.bce || PairOf(look) == 0);
}

// Two looks a blank shows alike in: the same background, neither underlined nor reversed.
bool ScreenWriter::SameBlank(Cell a, Cell b) const {
  if (((a | b) & (kUnderline | kReverse)) != 0) return false;
  const int pa = PairOf(a), pb = PairOf(b);
  if (pa == pb) return true;
  return pa != 0 && pb != 0 && PairColours(pa, mode_).second == PairColours(pb, mode_).second;
}

std::string ScreenWriter::Frame(const ScreenSnapshot& shot, ColourMode mode, int lines, int cols, bool placeCursor) {
  if (mode != mode_) SetMode(mode);
  lines_ = lines;
  cols_ = cols;
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    const auto* cells = &shot.cells[static_cast<std::size_t>(row * kCols)];
    const auto* before = &snapshot_.cells[static_cast<std::size_t>(row * kCols)];
    if (rowValid_[row] && std::memcmp(cells, before, kCols * sizeof *cells) == 0) continue;
    rowValid_[row] = true;
    Row target;
    for (int col = 0; col < kCols; ++col) {
      const Cell look = lookOfAttr_[cells[col].attr];
      target[col] = (look & kHidden) != 0 ? kBlank : kKnown | look | canonical_[cells[col].ch];
    }
    Row& shown = shown_[row];
    int first = 0, last = kCols - 1;
    while (first < kCols && shown[first] == target[first]) ++first;
    if (first == kCols) continue;
    while (shown[last] == target[last]) --last;

    State state = state_;
    std::string plain;
    Row written = shown;
    WriteRow(plain, state, written, target, row);
    // A row whose text moved sideways may be cheaper shifted by inserting or deleting
    // characters than written again.
    const bool mayShift = last - first >= kShiftWorthIt && cols_ == kCols;
    if (const int shift = mayShift ? BestShift(shown, target, first, last) : 0; shift != 0) {
      const int k = std::abs(shift);
      State shifted = state_;
      std::string viaShift;
      Row moved = shown;
      MoveTo(viaShift, shifted, moved, target, row, first);
      if (shift > 0) {
        viaShift += s_.ich[static_cast<std::size_t>(k)];
        std::copy_backward(moved.begin() + first, moved.end() - k, moved.end());
        std::fill(moved.begin() + first, moved.begin() + first + k, 0);
      } else {
        viaShift += s_.dch[static_cast<std::size_t>(k)];
        std::copy(moved.begin() + first + k, moved.end(), moved.begin() + first);
        std::fill(moved.end() - k, moved.end(), 0);
      }
      WriteRow(viaShift, shifted, moved, target, row);
      if (viaShift.size() < plain.size()) {
        plain = std::move(viaShift);
        state = shifted;
        written = moved;
      }
    }
    out += plain;
    state_ = state;
    shown = written;
  }
  snapshot_ = shot;
  if (placeCursor) {
    const int row = std::clamp(shot.cursorRow, 0, kRows - 1);
    MoveTo(out, state_, shown_[row], shown_[row], row, std::clamp(shot.cursorCol, 0, kCols - 1));
  }
  return out;
}

// The shift (characters inserted at `first` when positive, deleted there when negative)
// that lines up the most of the row's changed part with what it shows; 0 when none lines up
// clearly better than the row as it is. Shifting moves what lies right of the screen too (and
// colours what comes in at the edge), so it is only for a terminal as wide as the screen.
int ScreenWriter::BestShift(const Row& shown, const Row& target, int first, int last) const {
  int same = 0;
  for (int j = first; j <= last; ++j) same += shown[j] == target[j];
  int best = 0, bestCount = same + kShiftWorthIt;
  for (int k = 1; k <= TerminalStrings::kMaxShift && k <= last - first; ++k) {
    if (!s_.ich[static_cast<std::size_t>(k)].empty()) {
      int count = 0;
      for (int j = first + k; j <= last; ++j) count += shown[j - k] == target[j];
      if (count > bestCount) best = k, bestCount = count;
    }
    if (!s_.dch[static_cast<std::size_t>(k)].empty()) {
      int count = 0;
      for (int j = first; j + k <= last; ++j) count += shown[j + k] == target[j];
      if (count > bestCount) best = -k, bestCount = count;
    }
  }
  return best;
}

void ScreenWriter::WriteRow(std::string& out, State& state, Row& shown, const Row& target, int row) const {
  for (int col = 0; col < kCols;) {
    const Cell want = target[col];
    if (shown[col] == want) {
      ++col;
      continue;
    }
    const Cell look = want & kLookBits;
    const bool blank = CodeOf(want) == ' ';
    if (blank && CanErase(look)) {
      int end = col;
      while (end < kCols && target[end] == want) ++end;
      const int count = end - col;
      // Erasing to the line's end also clears what lies right of the screen, which must
      // then take no background colour.
      const bool toEnd = end == kCols && !s_.el.empty() && (cols_ == kCols || PairOf(look) == 0);
      const std::string& erase = toEnd ? s_.el : s_.ech[static_cast<std::size_t>(count)];
      // Erasing leaves the cursor where it was: count the move past the blanks.
      std::size_t after = 0;
      if (!toEnd && end < kCols)
        after = std::min(SizeOr(s_.hpa[static_cast<std::size_t>(end)], kCols),
                         SizeOr(s_.cuf[static_cast<std::size_t>(count)], kCols));
      if (!erase.empty() && erase.size() + after < static_cast<std::size_t>(count)) {
        MoveTo(out, state, shown, target, row, col);
        SetLook(out, state, look);
        out += erase;
        std::fill(shown.begin() + col, shown.begin() + end, want);
        col = end;
        continue;
      }
    }
    MoveTo(out, state, shown, target, row, col);
    // A blank needs only its background.
    if (!(blank && state.lookKnown && SameBlank(state.look, look))) SetLook(out, state, look);
    const Glyph& glyph = glyphs_[CodeOf(want)];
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

// Cheapest of: a move along the same row; the row by number (or one up) and then a move
// along it; the full address.
void ScreenWriter::MoveTo(std::string& out, State& state, const Row& shown, const Row& target, int row, int col) const {
  if (state.row == row && state.col == col) return;
  const std::string& address = s_.cup[static_cast<std::size_t>(row * kCols + col)];
  if (state.row >= 0 && state.col >= 0) {
    const std::string* vertical = nullptr;
    if (row != state.row) {
      const std::string& byNumber = s_.vpa[static_cast<std::size_t>(row)];
      vertical = row == state.row - 1 && SizeOr(s_.cuu1, kCols) < SizeOr(byNumber, kCols) ? &s_.cuu1 : &byNumber;
    }
    if (vertical == nullptr || !vertical->empty()) {
      const std::optional<AcrossPlan> across = PlanAcross(state, shown, target, state.col, col);
      const std::size_t size = (vertical ? vertical->size() : 0) + (across ? across->size : 0);
      if (across && (address.empty() || size < address.size())) {
        if (vertical) out += *vertical;
        EmitAcross(out, *across, target, state.col, col);
        state.row = row;
        state.col = col;
        return;
      }
    }
  }
  out += address;
  state.row = row;
  state.col = col;
}

// The bytes of writing the cells from `from` to `to` again, when they already show what they
// should in the current attributes; npos when they do not or it would take too many.
std::size_t ScreenWriter::RewriteSize(const State& state, const Row& shown, const Row& target, int from, int to) const {
  std::size_t size = 0;
  for (int c = from; c < to; ++c) {
    const Cell cell = shown[c];
    const Glyph& glyph = glyphs_[CodeOf(cell)];
    if (cell != target[c] || !state.lookKnown || (cell & kLookBits) != state.look || glyph.alternate != state.alternate)
      return std::string::npos;
    size += glyph.bytes.size();
    if (size > kRewriteLimit) return std::string::npos;
  }
  return size;
}

// The cheapest way along a row from column `from` to `to`; nullopt when there is none.
std::optional<ScreenWriter::AcrossPlan> ScreenWriter::PlanAcross(const State& state, const Row& shown, const Row& target,
                                                                 int from, int to) const {
  if (from == to) return AcrossPlan{};
  std::optional<AcrossPlan> best;
  const auto consider = [&best](Across how, std::size_t size) {
    if (size != std::string::npos && size != 0 && (!best || size < best->size)) best = AcrossPlan{how, size};
  };
  const auto present = [](const std::string& s) { return s.empty() ? std::string::npos : s.size(); };
  consider(Across::Column, present(s_.hpa[static_cast<std::size_t>(to)]));
  if (to > from) {
    consider(Across::Forward, present(s_.cuf[static_cast<std::size_t>(to - from)]));
    consider(Across::Rewrite, RewriteSize(state, shown, target, from, to));
    return best;
  }
  if (!s_.cub1.empty() && from - to <= static_cast<int>(kRewriteLimit))
    consider(Across::Back, s_.cub1.size() * static_cast<std::size_t>(from - to));
  if (!s_.cr.empty()) {
    if (to == 0) {
      consider(Across::Return, s_.cr.size());
    } else {
      const std::size_t rewrite = RewriteSize(state, shown, target, 0, to);
      if (rewrite != std::string::npos) consider(Across::ReturnRewrite, s_.cr.size() + rewrite);
      const std::size_t forward = present(s_.cuf[static_cast<std::size_t>(to)]);
      if (forward != std::string::npos) consider(Across::ReturnForward, s_.cr.size() + forward);
    }
  }
  return best;
}

void ScreenWriter::EmitAcross(std::string& out, AcrossPlan plan, const Row& target, int from, int to) const {
  const auto rewrite = [&](int start) {
    for (int c = start; c < to; ++c) out += glyphs_[CodeOf(target[c])].bytes;
  };
  switch (plan.how) {
    case Across::Stay: break;
    case Across::Column: out += s_.hpa[static_cast<std::size_t>(to)]; break;
    case Across::Forward: out += s_.cuf[static_cast<std::size_t>(to - from)]; break;
    case Across::Rewrite: rewrite(from); break;
    case Across::Back:
      for (int c = to; c < from; ++c) out += s_.cub1;
      break;
    case Across::Return: out += s_.cr; break;
    case Across::ReturnRewrite:
      out += s_.cr;
      rewrite(0);
      break;
    case Across::ReturnForward: out += s_.cr + s_.cuf[static_cast<std::size_t>(to)]; break;
  }
}

void ScreenWriter::SetLook(std::string& out, State& state, Cell look) const {
  if (state.lookKnown && state.look == look) return;
  Cell from = state.look;
  const std::size_t start = out.size();
  const auto dropped = [&](Cell bit) { return (from & bit) != 0 && (look & bit) == 0; };
  if (!state.lookKnown || dropped(kBold) || dropped(kUnderline) || dropped(kReverse)) {
    out += s_.sgr0;
    if (s_.sgr0.find(s_.rmacs) != std::string::npos) {
      state.alternate = false;
    } else if (!state.lookKnown || state.alternate) {
      out += s_.rmacs;
      state.alternate = false;
    }
    from = 0;
  }
  const auto add = [&](const std::string& sgr) { AppendSgr(out, sgr, out.size() > start); };
  const auto added = [&](Cell bit) { return (look & bit) != 0 && (from & bit) == 0; };
  if (added(kBold)) add(s_.bold);
  if (added(kUnderline)) add(s_.smul);
  if (added(kReverse)) add(s_.rev);
  if (const int pair = PairOf(look), oldPair = PairOf(from); pair != oldPair) {
    if (pair == 0) {
      add(s_.op);
    } else {
      const auto [fg, bg] = PairColours(pair, mode_);
      const auto [oldFg, oldBg] = oldPair == 0 ? std::pair<short, short>{-1, -1} : PairColours(oldPair, mode_);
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
