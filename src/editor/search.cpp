// Alt-S, F10 and Alt-R. The search runs forward from the cursor, wraps from the end of the
// text to its start and stops where it began; a-z match their capitals. A global replacement
// goes through the text once with the rest of the text held at the end of the buffer's room,
// so that each occurrence moves only the bytes up to the next one.
#include "editor/search.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {
using platform::Memory;

constexpr int kPromptRow = 25, kLabelColumn = 2, kFieldRight = 35;
constexpr int kSearchField = 10, kReplaceField = 11;
constexpr int kColumnField = 65, kLineField = 70;
constexpr std::uint32_t kMaxColumn = 0xFFFF;

std::uint8_t Upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b; }

// The search text with a-z as capitals.
struct Pattern {
  std::array<std::uint8_t, kPromptTextParagraphs * 16> bytes{};
  std::uint32_t length = 0;
};

// A byte of the text with the number and start of its line.
struct Place {
  std::uint32_t line = 1, lineStart = 0, pos = 0;
};

// Where the circle began (it moves with replacements before it), whether the scan has stood
// there once, and whether it has gone on from the text's end to its start.
struct Circle {
  std::uint32_t startPos = 0;
  bool firstVisit = false, wrapped = false;
};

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
void AfterReplacement(Circle& circle, std::uint32_t pos, std::uint32_t removed, std::uint32_t inserted) {
  if (circle.startPos >= pos + removed) {
    circle.startPos = circle.startPos - removed + inserted;
  } else if (circle.startPos > pos) {
    circle.startPos = pos + inserted;
  }
}

std::span<const std::uint8_t> RecordText(const Memory& memory, const EditBuffer& record) {
  const std::span<const std::uint8_t> bytes = TextOf(memory, record);
  return bytes.first(bytes.size() - 1);
}

enum class PromptEnd { Accepted, Cancelled, Back };
enum class Answer { Local, Global, Skip, Escape };

// One Alt-S, F10 or Alt-R.
struct Run {
  Pattern pattern;
  Circle circle;
  Place last;
  std::uint32_t found = 0, replaced = 0;
  bool global = false;
};

void PreparePrompts(EditSession& s) {
  WholeScreen(s);
  s.message.ShowEditMessage("");
  // The line indicator shows the document's line while a text is typed.
  const EditBuffer& r = s.Active();
  for (EditBuffer* record : {&s.pool.searchRecord(), &s.pool.replaceRecord()}) {
    record->topLine = static_cast<std::uint16_t>(r.topLine + r.cursorRow - 1);
    record->lineCount = r.lineCount;
  }
}

PromptEnd EditPrompt(EditSession& s, EditBuffer& record, const char* label, int left) {
  screen::Console& console = s.services.console;
  Memory& memory = s.services.computer.machine.memory();
  for (;;) {
    WholeScreen(s);
    console.SetCursor(kPromptRow, kLabelColumn);
    console.WriteString(label);
    console.SetWindow(kPromptRow, left, kPromptRow, kFieldRight);
    console.SetShowControls(true);
    console.SetCursor(kPromptRow, left);
    console.WriteText(TextOf(memory, record).data(), record.size);
    // What the other prompt showed there goes.
    console.EraseToEndOfLine();
    const LineExit exit = s.engine.editLine(record);
    console.SetShowControls(s.settings.enhancedVideo != 0);
    switch (exit) {
      case LineExit::EscapeKey:
      case LineExit::TextTop: return PromptEnd::Cancelled;
      case LineExit::Split: {
        // Return put CR LF at the cursor; the text is what stands around it.
        const std::uint32_t at = Memory::Linear(record.base, record.cursorIndex);
        memory.Move(at, at + 2, record.size - record.cursorIndex - 2u);
        record.size -= 2;
        return PromptEnd::Accepted;
      }
      case LineExit::LineUp:
        if (&record == &s.pool.replaceRecord()) return PromptEnd::Back;
        break;
      default: break;
    }
    s.services.clock.RefusalBeep();
  }
}

// The empty texts that neither search nor replace.
bool Refused(EditSession& s) {
  const char* message = nullptr;
  if (s.pool.searchRecord().size <= 1) {
    message = "No Search Text";
  } else if (s.Active().size <= 1) {
    message = "Can't Search Empty Buffer";
  }
  if (message == nullptr) return false;
  s.message.ShowEditMessage(message);
  s.services.clock.RefusalBeep();
  return true;
}

Pattern PatternOf(const Memory& memory, const EditBuffer& record) {
  Pattern pattern;
  const std::span<const std::uint8_t> text = RecordText(memory, record);
  pattern.length = static_cast<std::uint32_t>(std::min(text.size(), pattern.bytes.size()));
  for (std::uint32_t i = 0; i < pattern.length; ++i) pattern.bytes[i] = Upper(text[i]);
  return pattern;
}

Answer AskReplace(EditSession& s) {
  screen::Console& console = s.services.console;
  prompt::Prompt& prompt = s.services.prompt;
  const EditBuffer& r = s.Active();
  for (;;) {
    WholeScreen(s);
    const std::int32_t column = r.cursorColumn + 1, line = r.topLine + r.cursorRow - 1;
    console.SetCursor(kPromptRow, kColumnField);
    screen::WriteNumberRight(console, &column, screen::NumberType::I, 3, false);
    console.SetCursor(kPromptRow, kLineField);
    screen::WriteNumberRight(console, &line, screen::NumberType::I, 5, false);
    console.SetCursor(kPromptRow, kLabelColumn);
    console.WriteString("Local, Global, or Skip: ");
    std::uint8_t answer = ' ';
    prompt.SetOptions({.width = 1, .upper = true});
    prompt.SetPromptAutoReturn();
    prompt.PromptInput(&answer);
    if (prompt.PromptEndedByEscape()) return Answer::Escape;
    if (answer == 'L') return Answer::Local;
    if (answer == 'G') return Answer::Global;
    if (answer == 'S') return Answer::Skip;
    s.services.clock.RefusalBeep();
  }
}

// The occurrence under the cursor in reverse video.
void ShowOccurrence(EditSession& s, std::uint32_t pos, std::uint32_t length) {
  screen::Console& console = s.services.console;
  const EditWindow window = EnterActiveWindow(s);
  const EditBuffer& r = s.Active();
  console.SetCursor(window.top + r.cursorRow - 1, window.left + r.cursorColumn - r.scrollColumn);
  console.WriteReverseCode(true);
  console.WriteText(s.pool.text(s.ActiveBuffer()).data() + pos, length);
  console.WriteReverseCode(false);
}

void NoRoom(EditSession& s) {
  s.message.ShowEditMessage(kMemoryFull);
  s.message.ErrorTone();
  s.message.ErrorTone();
  s.message.Pause(3);
}

// G: the occurrence in view and every one after it, as the loop would replace them one by one,
// in one pass; the window ends as the loop would leave it. True when memory ran out first.
bool ReplaceAllFrom(EditSession& s, Run& run) {
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.Active();
  const EditWindow window = ActiveRect(s);
  Memory& memory = s.services.computer.machine.memory();
  std::uint8_t* text = memory.At(Memory::Linear(r.base, 0));
  const std::span<const std::uint8_t> replacement = RecordText(memory, s.pool.replaceRecord());
  const std::uint32_t room = std::uint32_t{r.capacity} * 16, m = run.pattern.length;
  const auto k = static_cast<std::uint32_t>(replacement.size());
  std::uint32_t size = r.size;

  // The rest of the text waits at the end of the room; the gap travels with the replacements.
  std::uint32_t gap = run.last.pos, back = room - (size - gap);
  std::memmove(text + back, text + gap, size - gap);

  std::uint32_t top = r.topLine, scroll = r.scrollColumn, column = r.cursorColumn;
  std::uint32_t walkLine = 0, walkPos = 0, walkColumn = 0;
  const auto span = static_cast<std::uint32_t>(window.right - window.left);
  Place at = run.last;
  bool moved = false, full = false;
  for (;;) {
    if (std::uint64_t{size} - m + k > room) {
      full = true;
      break;
    }
    if (at.pos >= gap) {
      std::memmove(text + gap, text + back, at.pos - gap);
      back += at.pos - gap;
    } else {
      back -= gap - at.pos;
      std::memmove(text + back, text + at.pos, gap - at.pos);
    }
    gap = at.pos;
    back += m;
    std::memcpy(text + gap, replacement.data(), k);
    gap += k;
    size = size - m + k;
    ++run.replaced;
    AfterReplacement(run.circle, at.pos, m, k);

    const GapText now{text, gap, text + back, size};
    const std::optional<Place> next = FindNext(now, run.pattern, {at.line, at.lineStart, at.pos + k}, run.circle);
    if (!next) break;
    ++run.found;
    at = *next;
    moved = true;
    // Where BringLineIntoView would put the window for it.
    if (walkLine != at.line || walkPos > at.pos) {
      walkLine = at.line;
      walkPos = at.lineStart;
      walkColumn = 0;
    }
    while (walkPos < at.pos) walkColumn = NextColumn(walkColumn, now[walkPos++]);
    std::uint32_t last = walkColumn;
    for (std::uint32_t i = at.pos; i + 1 < at.pos + m; ++i) last = NextColumn(last, now[i]);
    top = TopLineToShow(top, at.line, window.height());
    scroll = ScrollToShow(ScrollToShow(scroll, std::min(last, kMaxColumn), span), std::min(walkColumn, kMaxColumn), span);
    column = std::min(walkColumn, kMaxColumn);
  }
  std::memmove(text + gap, text + back, size - gap);
  r.size = size;
  if (run.replaced != 0) r.modified = 1;
  if (moved) {
    r.topLine = static_cast<std::uint16_t>(top);
    r.topLinePos = s.pool.lineStartOf(b, top);
    r.cursorRow = static_cast<std::uint16_t>(at.line - top + 1);
    r.cursorLinePos = at.lineStart;
    r.cursorColumn = static_cast<std::uint16_t>(column);
    r.scrollColumn = static_cast<std::uint16_t>(scroll);
    SetShownIndex(s, r);
  }
  return full;
}

}  // namespace

EditContinue Search(EditSession& s) {
  PreparePrompts(s);
  if (EditPrompt(s, s.pool.searchRecord(), "Search: ", kSearchField) != PromptEnd::Accepted) {
    s.message.ShowEditMessage("");
    return EditContinue::EditRefresh;
  }
  return RepeatSearch(s);
}

EditContinue RepeatSearch(EditSession& s) {
  if (Refused(s)) return EditContinue::EditRefresh;
  const Memory& memory = s.services.computer.machine.memory();
  const EditBuffer& r = s.Active();
  const std::span<const std::uint8_t> text = s.pool.text(s.ActiveBuffer());
  const Pattern pattern = PatternOf(memory, s.pool.searchRecord());
  // From one byte after the cursor, so that repeated F10 steps through the occurrences.
  const std::uint32_t cursor = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, r.size - 1);
  const bool atLineEnd = text[cursor] == kCr || cursor == r.size - 1;
  Circle circle{atLineEnd ? cursor : cursor + 1};
  s.message.ShowEditMessage("Searching");
  const std::optional<Place> found =
      FindNext(PlainText{text}, pattern, {r.topLine + r.cursorRow - 1u, r.cursorLinePos, circle.startPos}, circle);
  if (!found) {
    s.message.ShowEditMessage("Not Found");
    s.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  s.message.ShowEditMessage("Found");
  BringLineIntoView(s, found->line, found->pos - found->lineStart, pattern.length - 1);
  return EditContinue::EditRefresh;
}

EditContinue Replace(EditSession& s) {
  BufferPool& pool = s.pool;
  for (;;) {
    PreparePrompts(s);
    if (EditPrompt(s, pool.searchRecord(), "Search: ", kSearchField) != PromptEnd::Accepted) {
      s.message.ShowEditMessage("");
      return EditContinue::EditRefresh;
    }
    const PromptEnd end = EditPrompt(s, pool.replaceRecord(), "Replace: ", kReplaceField);
    if (end == PromptEnd::Back) continue;
    if (end == PromptEnd::Cancelled) {
      s.message.ShowEditMessage("");
      return EditContinue::EditRefresh;
    }
    break;
  }
  if (Refused(s)) return EditContinue::EditRefresh;

  const Memory& memory = s.services.computer.machine.memory();
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.Active();
  const std::uint32_t replacementSource = Memory::Linear(pool.replaceRecord().base, 0);
  const auto replacementLength = static_cast<std::uint32_t>(RecordText(memory, pool.replaceRecord()).size());
  Run run;
  run.pattern = PatternOf(memory, pool.searchRecord());
  const std::uint32_t m = run.pattern.length;
  // An occurrence at the cursor is offered first.
  run.circle.startPos = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, r.size - 1);
  Place from{r.topLine + r.cursorRow - 1u, r.cursorLinePos, run.circle.startPos};
  bool full = false;
  for (;;) {
    s.message.ShowEditMessage("Searching");
    const std::optional<Place> found = FindNext(PlainText{pool.text(b)}, run.pattern, from, run.circle);
    if (!found) break;
    ++run.found;
    run.last = *found;
    BringLineIntoView(s, found->line, found->pos - found->lineStart, m - 1);
    ShowOccurrence(s, found->pos, m);
    const Answer answer = AskReplace(s);
    if (answer == Answer::Escape) break;
    if (answer == Answer::Skip) {
      Redraw(s);
      from = {found->line, found->lineStart, found->pos + 1};
      continue;
    }
    if (answer == Answer::Global) {
      run.global = true;
      full = ReplaceAllFrom(s, run);
      break;
    }
    if (std::uint64_t{r.size} - m + replacementLength > std::uint32_t{r.capacity} * 16) {
      full = true;
      break;
    }
    pool.deleteText(b, found->pos, m);
    pool.insertText(b, found->pos, replacementSource, replacementLength);
    r.modified = 1;
    Redraw(s);
    ++run.replaced;
    AfterReplacement(run.circle, found->pos, m, replacementLength);
    // After the inserted text, so that a replacement holding the search text is not found again.
    from = {found->line, found->lineStart, found->pos + replacementLength};
  }
  if (full) NoRoom(s);

  if (run.found == 0) {
    s.message.ShowEditMessage("Not Found");
    s.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  s.message.ShowEditMessage("");
  WholeScreen(s);
  std::string summary;
  if (!run.global) summary += std::to_string(run.found) + " Found, ";
  summary += std::to_string(run.replaced) + " Replaced";
  s.services.console.SetCursor(kPromptRow, kLabelColumn);
  s.services.console.WriteReversed(summary);
  Redraw(s);
  return EditContinue::EditRefresh;
}

}  // namespace editor
