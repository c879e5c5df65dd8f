#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "editor/pool.h"

namespace editor {

// The scan of a text for the search text: pure functions of the bytes, for Alt-S, F10 and
// Alt-R. The search ignores the case of a-z and goes round the text once.

constexpr std::uint8_t Upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b; }

// The search text with a-z as capitals.
struct Pattern {
  std::array<std::uint8_t, kPromptTextParagraphs * 16> bytes{};
  std::uint32_t length = 0;
};
Pattern PatternOf(std::span<const std::uint8_t> text);

// A byte of the text with the number and start of its line.
struct Place {
  std::uint32_t line = 1, lineStart = 0, pos = 0;
  bool operator==(const Place&) const = default;
};

// Where the circle began (it moves with replacements before it), whether the scan has stood
// there once, and whether it has gone on from the text's end to its start.
struct Circle {
  std::uint32_t startPos = 0;
  bool firstVisit = false, wrapped = false;
};

// A text in one piece, its end marker last.
struct PlainText {
  std::span<const std::uint8_t> bytes;
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
  std::uint8_t operator[](std::uint32_t i) const { return bytes[i]; }
};

// A text being replaced: the bytes before `gap` at `front`, the rest at `back`.
struct GapText {
  const std::uint8_t* front;
  std::uint32_t gap;
  const std::uint8_t* back;
  std::uint32_t length;
  std::uint32_t size() const { return length; }
  std::uint8_t operator[](std::uint32_t i) const { return i < gap ? front[i] : back[i - gap]; }
};

// The next occurrence from `from` on. A line ends at its CR (the last at the end marker), so
// an occurrence never spans two lines; lines are numbered by their LFs, as the editor counts
// them.
template <class Text>
std::optional<Place> FindNext(const Text& text, const Pattern& pattern, Place from, Circle& circle) {
  const std::uint32_t end = text.size() - 1, m = pattern.length;
  std::uint32_t line = from.line, lineStart = from.lineStart, begin = from.pos;
  for (;;) {
    std::uint32_t lineEnd = begin, lfs = 0;
    for (; lineEnd < end && text[lineEnd] != kCr; ++lineEnd) lfs += text[lineEnd] == kLf;
    bool belowStart = false;
    if (begin == circle.startPos) {
      if (circle.firstVisit) return std::nullopt;
      circle.firstVisit = true;
    } else if (circle.wrapped && begin > circle.startPos) {
      return std::nullopt;
    } else if (begin < circle.startPos && circle.startPos <= lineEnd) {
      belowStart = true;
    }
    for (std::uint32_t p = begin; p + m <= lineEnd && (!belowStart || p < circle.startPos); ++p) {
      if (Upper(text[p]) != pattern.bytes[0]) continue;
      std::uint32_t i = 1;
      while (i < m && Upper(text[p + i]) == pattern.bytes[i]) ++i;
      if (i < m) continue;
      Place found{line, lineStart, p};
      for (std::uint32_t j = begin; lfs != 0 && j < p; ++j)
        if (text[j] == kLf) found = {found.line + 1, j + 1, p};
      return found;
    }
    if (belowStart) return std::nullopt;
    std::uint32_t next = lineEnd;
    while (next < end && text[next] != kLf) ++next;
    if (next >= end) {
      // A second time round, the whole text has been searched: the start lay where no line
      // begins (after a CR without its LF).
      if (circle.wrapped) return std::nullopt;
      line = 1;
      lineStart = begin = 0;
      circle.wrapped = true;
    } else {
      line += lfs + 1;
      lineStart = begin = next + 1;
    }
  }
}

// The start of the circle moves with the text before it; inside a replaced occurrence it
// comes to the end of the replacement.
constexpr void AfterReplacement(Circle& circle, std::uint32_t pos, std::uint32_t removed, std::uint32_t inserted) {
  if (circle.startPos >= pos + removed) {
    circle.startPos = circle.startPos - removed + inserted;
  } else if (circle.startPos > pos) {
    circle.startPos = pos + inserted;
  }
}

// Where the replacement goes on after the occurrence at `at` became `inserted` bytes of
// `text`: the circle follows the text, and the next occurrence is looked for after the
// inserted bytes, so that a replacement holding the search text is not found again.
template <class Text>
std::optional<Place> NextReplacement(const Text& text, const Pattern& pattern, Place at, std::uint32_t inserted,
                                     Circle& circle) {
  AfterReplacement(circle, at.pos, pattern.length, inserted);
  return FindNext(text, pattern, {at.line, at.lineStart, at.pos + inserted}, circle);
}

// Whether a text of `size` bytes in `room` bytes can have `removed` of them replaced by
// `inserted`.
constexpr bool ReplacementFits(std::uint32_t size, std::uint32_t removed, std::uint32_t inserted, std::uint32_t room) {
  return std::uint64_t{size} - removed + inserted <= room;
}

}  // namespace editor
