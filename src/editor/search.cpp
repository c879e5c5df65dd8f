// Alt-S, F10 and Alt-R. The search runs forward from the cursor, wraps from the end of the
// text to its start and stops where it began; a-z match their capitals. A global replacement
// goes through the text once with the rest of the text held at the end of the buffer's room,
// so that each occurrence moves only the bytes up to the next one.
#include "editor/search.h"

#include <cstring>
#include <optional>
#include <string>

#include "editor/search_scan.h"
#include "editor/windows.h"
#include "screen/format.h"

namespace editor {
namespace {
using platform::Memory;

constexpr int kPromptRow = 25, kLabelColumn = 2, kFieldRight = 35;
constexpr int kSearchField = 10, kReplaceField = 11;
constexpr int kColumnField = 65, kLineField = 70;
constexpr std::uint32_t kMaxColumn = 0xFFFF;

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

// Both prompts, the replacement's Up going back to the search text's; false when cancelled.
bool AskTexts(EditSession& s) {
  for (;;) {
    PreparePrompts(s);
    if (EditPrompt(s, s.pool.searchRecord(), "Search: ", kSearchField) != PromptEnd::Accepted) break;
    const PromptEnd end = EditPrompt(s, s.pool.replaceRecord(), "Replace: ", kReplaceField);
    if (end == PromptEnd::Accepted) return true;
    if (end == PromptEnd::Cancelled) break;
  }
  s.message.ShowEditMessage("");
  return false;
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

// A text with a gap that travels with the replacements: the bytes before `gap` stand in
// place, the rest wait at the end of the room from `back` on, so that each replacement moves
// only the bytes between it and the one before.
struct GapBuffer {
  std::uint8_t* text;
  std::uint32_t size, room, gap, back;

  GapBuffer(std::uint8_t* bytes, std::uint32_t length, std::uint32_t roomBytes, std::uint32_t from)
      : text(bytes), size(length), room(roomBytes), gap(from), back(roomBytes - (length - from)) {
    std::memmove(text + back, text + gap, size - gap);
  }
  // The `removed` bytes at `pos` become `inserted`.
  void Replace(std::uint32_t pos, std::uint32_t removed, std::span<const std::uint8_t> inserted) {
    if (pos >= gap) {
      std::memmove(text + gap, text + back, pos - gap);
      back += pos - gap;
    } else {
      back -= gap - pos;
      std::memmove(text + back, text + pos, gap - pos);
    }
    const auto k = static_cast<std::uint32_t>(inserted.size());
    gap = pos;
    back += removed;
    std::memcpy(text + gap, inserted.data(), k);
    gap += k;
    size = size - removed + k;
  }
  GapText Text() const { return {text, gap, text + back, size}; }
  // The text in one piece again; returns its size.
  std::uint32_t Close() {
    std::memmove(text + gap, text + back, size - gap);
    return size;
  }
};

// Where BringLineIntoView would put the window for each occurrence in turn, the columns of a
// line walked once however many occurrences it holds.
struct WindowFollow {
  std::uint32_t top, scroll, column;
  std::uint32_t walkLine = 0, walkPos = 0, walkColumn = 0;

  void To(const GapText& text, Place at, std::uint32_t length, const EditWindow& window) {
    if (walkLine != at.line || walkPos > at.pos) {
      walkLine = at.line;
      walkPos = at.lineStart;
      walkColumn = 0;
    }
    while (walkPos < at.pos) walkColumn = NextColumn(walkColumn, text[walkPos++]);
    std::uint32_t last = walkColumn;
    for (std::uint32_t i = at.pos; i + 1 < at.pos + length; ++i) last = NextColumn(last, text[i]);
    const auto span = static_cast<std::uint32_t>(window.right - window.left);
    top = TopLineToShow(top, at.line, window.height());
    scroll =
        ScrollToShow(ScrollToShow(scroll, std::min(last, kMaxColumn), span), std::min(walkColumn, kMaxColumn), span);
    column = std::min(walkColumn, kMaxColumn);
  }
};

// G: the occurrence in view and every one after it, as the loop would replace them one by one,
// in one pass; the window ends as the loop would leave it. True when memory ran out first.
// The scan is compiled into the loop: a call for each occurrence would cost a tenth of G.
[[gnu::flatten]] bool ReplaceAllFrom(EditSession& s, Run& run) {
  EditBuffer& r = s.Active();
  const EditWindow window = ActiveRect(s);
  Memory& memory = s.services.computer.machine.memory();
  const std::span<const std::uint8_t> replacement = RecordText(memory, s.pool.replaceRecord());
  const std::uint32_t m = run.pattern.length;
  const auto k = static_cast<std::uint32_t>(replacement.size());
  GapBuffer buffer(memory.At(Memory::Linear(r.base, 0)), r.size, std::uint32_t{r.capacity} * 16, run.last.pos);
  WindowFollow follow{r.topLine, r.scrollColumn, r.cursorColumn};
  Place at = run.last;
  bool moved = false, full = false;
  for (;;) {
    if (!ReplacementFits(buffer.size, m, k, buffer.room)) {
      full = true;
      break;
    }
    buffer.Replace(at.pos, m, replacement);
    ++run.replaced;
    const GapText now = buffer.Text();
    const std::optional<Place> next = NextReplacement(now, run.pattern, at, k, run.circle);
    if (!next) break;
    ++run.found;
    at = *next;
    moved = true;
    follow.To(now, at, m, window);
  }
  r.size = buffer.Close();
  if (run.replaced != 0) r.modified = 1;
  if (moved) {
    r.topLine = static_cast<std::uint16_t>(follow.top);
    r.topLinePos = s.pool.lineStartOf(s.ActiveBuffer(), follow.top);
    r.cursorRow = static_cast<std::uint16_t>(at.line - follow.top + 1);
    r.cursorLinePos = at.lineStart;
    r.cursorColumn = static_cast<std::uint16_t>(follow.column);
    r.scrollColumn = static_cast<std::uint16_t>(follow.scroll);
    SetShownIndex(s, r);
  }
  return full;
}

// "n Found, n Replaced", or after G "n Replaced", on the status row.
void ShowSummary(EditSession& s, const Run& run) {
  s.message.ShowEditMessage("");
  WholeScreen(s);
  std::string summary;
  if (!run.global) summary += std::to_string(run.found) + " Found, ";
  summary += std::to_string(run.replaced) + " Replaced";
  s.services.console.SetCursor(kPromptRow, kLabelColumn);
  s.services.console.WriteReversed(summary);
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
  const Pattern pattern = PatternOf(RecordText(memory, s.pool.searchRecord()));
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
  if (!AskTexts(s) || Refused(s)) return EditContinue::EditRefresh;
  BufferPool& pool = s.pool;
  const Memory& memory = s.services.computer.machine.memory();
  const int b = s.ActiveBuffer();
  EditBuffer& r = s.Active();
  const std::uint32_t replacementSource = Memory::Linear(pool.replaceRecord().base, 0);
  const auto k = static_cast<std::uint32_t>(RecordText(memory, pool.replaceRecord()).size());
  Run run;
  run.pattern = PatternOf(RecordText(memory, pool.searchRecord()));
  const std::uint32_t m = run.pattern.length;
  // An occurrence at the cursor is offered first.
  run.circle.startPos = std::min<std::uint32_t>(r.cursorLinePos + r.cursorIndex, r.size - 1);
  s.message.ShowEditMessage("Searching");
  std::optional<Place> found =
      FindNext(PlainText{pool.text(b)}, run.pattern,
               {r.topLine + r.cursorRow - 1u, r.cursorLinePos, run.circle.startPos}, run.circle);
  bool full = false;
  while (found) {
    ++run.found;
    run.last = *found;
    BringLineIntoView(s, found->line, found->pos - found->lineStart, m - 1);
    ShowOccurrence(s, found->pos, m);
    const Answer answer = AskReplace(s);
    if (answer == Answer::Escape) break;
    if (answer == Answer::Skip) {
      Redraw(s);
      s.message.ShowEditMessage("Searching");
      found =
          FindNext(PlainText{pool.text(b)}, run.pattern, {found->line, found->lineStart, found->pos + 1}, run.circle);
      continue;
    }
    if (answer == Answer::Global) {
      run.global = true;
      full = ReplaceAllFrom(s, run);
      break;
    }
    if (!ReplacementFits(r.size, m, k, std::uint32_t{r.capacity} * 16)) {
      full = true;
      break;
    }
    pool.deleteText(b, found->pos, m);
    pool.insertText(b, found->pos, replacementSource, k);
    r.modified = 1;
    Redraw(s);
    ++run.replaced;
    s.message.ShowEditMessage("Searching");
    found = NextReplacement(PlainText{pool.text(b)}, run.pattern, *found, k, run.circle);
  }
  if (full) NoRoom(s);
  if (run.found == 0) {
    s.message.ShowEditMessage("Not Found");
    s.services.clock.RefusalBeep();
    return EditContinue::EditRefresh;
  }
  ShowSummary(s, run);
  Redraw(s);
  return EditContinue::EditRefresh;
}

}  // namespace editor
