// The block commands' plans (Alt-C, Alt-M, F9) as tables of cases: what fits, how many lines
// and bytes, whether the text's last line gets a CR LF, and what leaves a view of the source.
#include "editor/block_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace editor {

// Readable failure messages.
void PrintTo(const BlockPlan& p, std::ostream* os) {
  const Removal& r = p.removal;
  *os << "{bytes " << p.bytes << ", lines " << p.lines << ", looked " << p.looked << ", lastLength " << p.lastLength
      << (p.addCrLf ? ", CR LF" : "") << (p.full ? ", full" : "") << ", removal {" << r.beforeCursor << ", "
      << r.beforeTop << ", " << r.linesAboveTop << ", " << r.linesBetween << "}}";
}

namespace {

// Lines 1-3 of 3, 4 and 4 bytes: "a" CR LF, "bb" CR LF, "ccc" and the end marker.
const std::string kThree = "a\r\nbb\r\nccc\x1A";

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lines `first` to `last` of `text`.
BlockLines Block(const std::string& text, std::uint32_t first, std::uint32_t last) {
  std::uint32_t start = 0;
  for (std::uint32_t n = 1; n < first; ++n) start = static_cast<std::uint32_t>(text.find('\n', start)) + 1;
  return {Bytes(text), start, first, last};
}

BlockPlan Plan(std::uint32_t bytes, std::uint32_t lines, std::uint32_t looked, bool addCrLf, bool full,
               std::uint32_t lastLength = 0, Removal removal = {}) {
  return {bytes, lines, looked, lastLength, addCrLf, full, removal};
}

// A view on `top` with its cursor on `cursor`, and what it has counted.
Removal View(std::uint32_t top, std::uint32_t cursor, std::uint32_t beforeCursor = 0, std::uint32_t beforeTop = 0,
             std::uint32_t linesAboveTop = 0, std::uint32_t linesBetween = 0) {
  return {top, cursor, beforeCursor, beforeTop, linesAboveTop, linesBetween};
}

struct CopyCase {
  const char* what;
  std::uint32_t first, last, room, lineRoom;
  BlockPlan plan;
};

const std::vector<CopyCase>& CopyCases() {
  static const std::vector<CopyCase> cases = {
      {"lines before the last, CR LF and all", 1, 2, 100, 100, Plan(7, 2, 2, false, false)},
      {"the last line's end marker becomes CR LF", 2, 3, 100, 100, Plan(8, 2, 2, true, false)},
      {"the last line needs one byte more than it has", 3, 3, 5, 100, Plan(4, 1, 1, true, false)},
      {"one byte short for the last line", 2, 3, 8, 100, Plan(4, 1, 2, false, true)},
      {"room for exactly the lines before", 1, 3, 7, 100, Plan(7, 2, 3, false, true)},
      {"nothing fits", 1, 1, 2, 100, Plan(0, 0, 1, false, true)},
      {"no more lines than a line number counts", 1, 3, 100, 1, Plan(3, 1, 2, false, true)},
      {"no line at all may be added", 2, 2, 100, 0, Plan(0, 0, 1, false, true)},
      {"a block past the text's end stops at its last line", 3, 5, 100, 100, Plan(4, 1, 1, true, false)},
  };
  return cases;
}

TEST(BlockPlan, CopyTakesTheLinesThatFit) {
  for (const CopyCase& c : CopyCases())
    EXPECT_EQ(PlanCopy(Block(kThree, c.first, c.last), c.room, c.lineRoom), c.plan) << c.what;
}

struct MoveCase {
  const char* what;
  std::uint32_t first, last;
  MoveTarget target;
  std::uint32_t sourceRoom, targetRoom, lineRoom;
  Removal view;
  BlockPlan plan;
};

const std::vector<MoveCase>& MoveCases() {
  using enum MoveTarget;
  static const std::vector<MoveCase> cases = {
      {"to another buffer, the source's cursor below", 1, 2, OtherBuffer, 0, 100, 100, View(1, 3),
       Plan(7, 2, 2, false, false, 0, View(1, 3, 7, 0, 0, 2))},
      {"lines above the view's top move its top", 1, 2, OtherBuffer, 0, 100, 100, View(3, 4),
       Plan(7, 2, 2, false, false, 0, View(3, 4, 7, 7, 2, 0))},
      {"lines at and below the cursor leave the view", 2, 3, OtherBuffer, 2, 100, 100, View(1, 2),
       Plan(9, 2, 2, true, false, 5, View(1, 2))},
      // The last line's CR LF goes in after the lines before it have left the source.
      {"the lines before free the room for the CR LF", 2, 3, OtherBuffer, 0, 9, 100, View(1, 1),
       Plan(9, 2, 2, true, false, 5, View(1, 1))},
      {"no room for the CR LF in the source", 3, 3, OtherBuffer, 1, 100, 100, View(1, 1), Plan(0, 0, 1, false, true)},
      // The CR LF stays with the source even when the line then does not fit the target.
      {"the last line one byte short in the target", 3, 3, OtherBuffer, 2, 4, 100, View(1, 1),
       Plan(0, 0, 1, true, true, 0, View(1, 1))},
      {"the target counts no more lines", 1, 3, OtherBuffer, 100, 100, 1, View(1, 1),
       Plan(3, 1, 2, false, true, 0, View(1, 1))},
      {"within a buffer, each line in turn needs the room", 1, 2, AfterBlock, 3, 3, 0, View(1, 5),
       Plan(3, 1, 2, false, true, 0, View(1, 5, 3, 0, 0, 1))},
      {"within a buffer, the room is not summed", 1, 2, AfterBlock, 4, 4, 0, View(1, 5),
       Plan(7, 2, 2, false, false, 0, View(1, 5, 7, 0, 0, 2))},
      {"before the block nothing leaves the view", 2, 3, BeforeBlock, 7, 7, 0, View(1, 1),
       Plan(9, 2, 2, true, false, 5, View(1, 1))},
      {"before the block the CR LF takes two of the room", 2, 3, BeforeBlock, 6, 6, 0, View(1, 1),
       Plan(4, 1, 2, true, true, 0, View(1, 1))},
  };
  return cases;
}

TEST(BlockPlan, MoveTakesTheLinesThatFitAndCountsWhatLeavesTheView) {
  for (const MoveCase& c : MoveCases()) {
    const BlockLines block = Block(kThree, c.first, c.last);
    EXPECT_EQ(PlanMove(block, c.target, c.sourceRoom, c.targetRoom, c.lineRoom, c.view), c.plan) << c.what;
  }
}

struct DeleteCase {
  const char* what;
  std::string text;
  std::uint32_t first, last;
  Removal view;
  BlockPlan plan;
};

const std::vector<DeleteCase>& DeleteCases() {
  static const std::vector<DeleteCase> cases = {
      {"lines before the last go in one move", kThree, 1, 2, View(1, 3),
       Plan(7, 2, 2, false, false, 0, View(1, 3, 7, 0, 0, 2))},
      {"the last line stops the plan and gets a CR LF", kThree, 2, 3, View(1, 1),
       Plan(4, 1, 2, true, false, 0, View(1, 1))},
      {"a text of one line", "abc\x1A", 1, 1, View(1, 1), Plan(0, 0, 1, true, false, 0, View(1, 1))},
      {"the view counts the lines above its cursor only", kThree, 1, 3, View(1, 2),
       Plan(7, 2, 3, true, false, 0, View(1, 2, 3, 0, 0, 1))},
      {"and those above its top", kThree, 1, 2, View(2, 3), Plan(7, 2, 2, false, false, 0, View(2, 3, 7, 3, 1, 1))},
  };
  return cases;
}

TEST(BlockPlan, DeleteTakesEveryLineButTheLast) {
  for (const DeleteCase& c : DeleteCases())
    EXPECT_EQ(PlanDelete(Block(c.text, c.first, c.last), c.view), c.plan) << c.what;
}

}  // namespace
}  // namespace editor
