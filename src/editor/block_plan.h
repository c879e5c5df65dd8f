#pragma once
#include <cstdint>
#include <span>

namespace editor {

// A line from its start through its LF, or, for the last line, through the end marker.
struct LineSpan {
  std::uint32_t length = 0;
  bool last = false;
};
LineSpan LineAt(std::span<const std::uint8_t> text, std::uint32_t pos);

// Lines `first` to `last` of a text, line `first` starting at byte `start`.
struct BlockLines {
  std::span<const std::uint8_t> text;
  std::uint32_t start = 0, first = 0, last = 0;
};

// What taking lines out of a text does to a view of it, counted line by line in the numbering
// before: the bytes and lines above the view's top line and between it and the cursor line.
struct Removal {
  std::uint32_t topLine = 1, cursorLine = 1;      // the view's
  std::uint32_t beforeCursor = 0, beforeTop = 0;  // bytes
  std::uint32_t linesAboveTop = 0, linesBetween = 0;

  void Count(std::uint32_t line, std::uint32_t length);
  bool operator==(const Removal&) const = default;
};

// What a block command does, planned on the text before it changes, so that a block of any
// size is moved in one pass.
struct BlockPlan {
  std::uint32_t bytes = 0;       // the bytes taken
  std::uint32_t lines = 0;       // the lines taken
  std::uint32_t looked = 0;      // the lines looked at: those taken and one that did not fit
  std::uint32_t lastLength = 0;  // Alt-M: the text's last line among the bytes, with its CR LF; 0: not
  bool addCrLf = false;          // the text's last line gets a CR LF
  bool full = false;             // a line did not fit
  Removal removal;               // Alt-M and F9: what taking the lines does to the source's view
  bool operator==(const BlockPlan&) const = default;
};

// Alt-C: the lines that fit `room` bytes and `lineRoom` lines of the target, in order. A copied
// last line needs one byte more: its end marker becomes a CR, and an LF follows.
BlockPlan PlanCopy(const BlockLines& block, std::uint32_t room, std::uint32_t lineRoom);

// Where Alt-M puts the block: in another buffer, or before or after the block in its own.
enum class MoveTarget { OtherBuffer, BeforeBlock, AfterBlock };

// Alt-M: each line is inserted in the target and then removed from the source, so that
// between two buffers the target needs room (`targetRoom` bytes, `lineRoom` lines) for all of
// them, and within one buffer the source (`sourceRoom` bytes) for each in turn. The text's
// last line first gets a CR LF, which needs room in the source; it is added even when the
// line then does not fit. The removal counts what leaves a view of the source, unless the
// lines go before the block.
BlockPlan PlanMove(const BlockLines& block, MoveTarget target, std::uint32_t sourceRoom, std::uint32_t targetRoom,
                   std::uint32_t lineRoom, Removal view);

// F9: every line but the text's last, which stops the plan and gets a CR LF before it goes;
// the removal counts the lines before it.
BlockPlan PlanDelete(const BlockLines& block, Removal view);

}  // namespace editor
