/*
 * Runs a one-line input field on the console, from drawing it to the key that ends it. PromptInput
 * shows the field and then loops: ReadInput turns key bytes into an edit, and Apply changes the
 * text, moves the cursor or sets `ending_`, which stops the loop. Throughout, `pos_` and the
 * console cursor must move together, because redrawing starts wherever the cursor stands. Finish
 * stores a number, blanks the closer and clears the options that hold for one input, so callers
 * set those again before each PromptInput.
 */
#include "prompt/prompt.h"

#include <algorithm>
#include <optional>

#include "screen/format.h"

namespace prompt {
namespace {
constexpr int kEscPolls = 10;  // an ESC with nothing after it in these polls is the Escape key

bool IsWordChar(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

// Both flags are needed: PromptInput uses the column only when keep-column is enabled and armed.
// EnableKeepColumn alone relies on an earlier Up or Down having armed it.
void Prompt::SetPromptStartColumn(int column) {
  keepEnabled_ = keepArmed_ = true;
  keepColumn_ = column;
}

void Prompt::OpenBracket(int row, int column) {
  bracket_ = {row, column - 1};
  console_.SetCursor(row, column - 1);
  console_.WriteChar('[');
}

// Only the latest bracket is remembered, so a second OpenBracket before this leaves the first on
// the screen.
void Prompt::CloseBracket() {
  console_.SetCursor(bracket_.first, bracket_.second);
  console_.WriteChar(' ');
}

// Text is edited directly in the caller's bytes, at least `width_` of them, so changes remain even
// after Escape. A number is edited as text in `numberText_` and reaches the caller's variable in
// Finish, whatever the ending.
void Prompt::PromptInput(void* buffer) {
  buffer_ = buffer;
  if (type_ == 'K') {
    // The number's text must fit in `numberText_`: a width of 60 is cut to 40.
    fieldWidth_ = std::min(width_, kNumberWidth);
    screen::NumberToText(buffer, screen::NumberType::K, fieldWidth_, numberText_);
    field_ = numberText_;
  } else {
    fieldWidth_ = width_;
    field_ = static_cast<std::uint8_t*>(buffer);
  }
  // Control bytes, such as the zeros of a fresh buffer, become spaces in the caller's field too;
  // the searches for the end of the text look for spaces only.
  std::replace_if(field_, field_ + fieldWidth_, [](std::uint8_t c) { return c < 0x20; }, ' ');

  pos_ = 0;
  console_.SaveCursor();
  console_.WriteText(field_, static_cast<std::size_t>(fieldWidth_));
  if (closer_ > 0x20) console_.WriteChar(closer_);
  console_.RestoreCursor();
  // For a field at column 10 with width 12, a kept column of 15 gives position 5, and 40 gives 12,
  // the end. A column left of the field leaves the cursor at its start.
  if (keepEnabled_ && keepArmed_) {
    const auto [row, col] = console_.GetCursor();
    if (keepColumn_ >= col) {
      pos_ = std::min(keepColumn_ - col, fieldWidth_);
      console_.SetCursor(row, col + pos_);
    }
  }
  ending_ = Ending::None;
  // The column serves one input; Up, Down or SetPromptStartColumn must arm it again.
  keepArmed_ = false;
  // Insert mode carries over from the previous input only with keep-column enabled; otherwise
  // editing starts in overtype mode.
  if (keepEnabled_ && insert_) {
    console_.CursorInsert();
  } else {
    insert_ = false;
    console_.CursorNormal();
  }

  while (ending_ == Ending::None) Apply(ReadInput());
  Finish();
}

Ending Prompt::InputWithRecall(int row, int column, const Options& options, std::span<std::uint8_t> field,
                               std::span<const std::uint8_t> last) {
  // Finish clears keep-column and most options, so each round sets them again. Up ends a round
  // only if `options.upAllowed` is set; otherwise it beeps. `field` must hold at least
  // `options.width` bytes.
  for (;;) {
    EnableKeepColumn();
    SetOptions(options);
    console_.SetCursor(row, column);
    PromptInput(field.data());
    if (ending_ != Ending::Up) return ending_;
    std::copy(last.begin(), last.end(), field.begin());
  }
}

std::optional<bool> Prompt::ReadYesNo(std::uint8_t closer) {
  std::uint8_t answer = ' ';
  SetOptions({.width = 1, .closer = closer, .upper = true});
  PromptInput(&answer);
  // Escape is tested first, since a Y may have been typed before it. Return on the untouched blank
  // gives no answer.
  if (ending_ == Ending::Escape || answer == 'N') return false;
  if (answer == 'Y') return true;
  return std::nullopt;
}

// Polls without a limit, so a 00h byte holds the input until its scan code arrives.
std::uint8_t Prompt::WaitByte() {
  for (;;)
    if (const auto c = keyboard_.PollKey()) return *c;
}

// Decodes one key: the IBM PC's 00h and scan code, the Z-100's ESC sequences, or a character.
Prompt::Input Prompt::ReadInput() {
  const std::uint8_t c = WaitByte();
  switch (c) {
    case 0x00:
      switch (WaitByte()) {
        case 0x47: return {Edit::Escape};  // Home
        case 0x48: return {Edit::Up};
        case 0x50: return {Edit::Down};
        case 0x4B: return {Edit::Left};
        case 0x4D: return {Edit::Right};
        case 0x51: return {Edit::Page};
        case 0x52: return {Edit::Insert};
        case 0x53: return {Edit::Delete};
        default: return {Edit::Refuse};
      }
    // The Escape key and the start of a sequence send the same byte; only a byte following within
    // the polls tells them apart.
    case 0x1B: {
      std::optional<std::uint8_t> next;
      for (int i = 0; i < kEscPolls && !next; ++i) next = keyboard_.PollKey();
      if (!next) return {Edit::Escape};
      switch (*next) {
        case 'H': return {Edit::Escape};  // Home
        case 'A': return {Edit::Up};
        case 'B': return {Edit::Down};
        case 'D': return {Edit::Left};
        case 'C': return {Edit::Right};
        case '@': return {Edit::Insert};
        case 'N': return {Edit::Delete};
        default:
          // Drops the third byte of the longer sequences (ESC 0 and a letter).
          keyboard_.PollKey();
          return {Edit::Refuse};
      }
    }
    // Control letters arrive as their place in the alphabet: 02h is Ctrl-B, 06h Ctrl-F, 0Eh
    // Ctrl-N, 13h Ctrl-S and 18h Ctrl-X.
    case 0x02: return {Edit::WordLeft};
    case 0x06: return {Edit::WordRight};
    case 0x08: return {Edit::Backspace};
    case 0x0A: return {Edit::Page};
    case 0x0D: return {Edit::Return};
    case 0x0E: return {Edit::ToLastText};
    case 0x13: return {Edit::ToStart};
    case 0x18: return {Edit::ClearToEnd};
    case 0x7F: return {Edit::Delete};
    default: return c >= 0x20 && c <= 0x7E ? Input{Edit::Type, c} : Input{Edit::Refuse};
  }
}

// Keeps `pos_` within 0 to `fieldWidth_`. The last value is the cell behind the field, where there
// is nothing to delete or overwrite.
void Prompt::Apply(const Input& input) {
  switch (input.edit) {
    case Edit::Escape: ending_ = Ending::Escape; break;
    case Edit::Up:
      if (upAllowed_) {
        EndVertical(Ending::Up);
      } else {
        console_.Beep();
      }
      break;
    case Edit::Down: EndVertical(Ending::Down); break;
    case Edit::Left:
      if (pos_ == 0) {
        console_.Beep();
      } else {
        --pos_;
        console_.CursorLeft();
      }
      break;
    case Edit::Right:
      if (pos_ == fieldWidth_) {
        console_.Beep();
      } else {
        console_.CursorRight();
        ++pos_;
        // Stepping over the last character ends an auto-return input just as typing there does;
        // WordRight and ToLastText do not.
        if (autoReturn_ && pos_ == fieldWidth_) ending_ = Ending::Full;
      }
      break;
    case Edit::Page: ending_ = Ending::Page; break;
    case Edit::Insert:
      insert_ = !insert_;
      if (insert_) {
        console_.CursorInsert();
      } else {
        console_.CursorNormal();
      }
      break;
    case Edit::Delete:
      if (pos_ == fieldWidth_) {
        console_.Beep();
      } else {
        DeleteAt();
      }
      break;
    case Edit::WordLeft:
      // Moves at least one cell, then stops at a word start or the field's start: in "AB CD" from
      // 5 to 3, then to 0.
      while (pos_ > 0) {
        --pos_;
        console_.CursorLeft();
        if (WordStart(pos_)) break;
      }
      break;
    case Edit::WordRight:
      while (pos_ < fieldWidth_) {
        ++pos_;
        console_.CursorRight();
        // The bound comes first because WordStart reads `field_[pos_]`, which lies outside the
        // field at the end.
        if (pos_ < fieldWidth_ && WordStart(pos_)) break;
      }
      break;
    case Edit::Backspace:
      if (pos_ == 0) {
        console_.Beep();
      } else {
        // The cursor steps back first, as DeleteAt redraws from where it stands.
        console_.CursorLeft();
        --pos_;
        DeleteAt();
      }
      break;
    case Edit::Return: ending_ = Ending::Return; break;
    case Edit::ToLastText: {
      int end = fieldWidth_;
      while (end > 0 && field_[end - 1] == ' ') --end;
      MoveTo(end);
      break;
    }
    case Edit::ToStart: MoveTo(0); break;
    case Edit::ClearToEnd:
      std::fill(field_ + pos_, field_ + fieldWidth_, ' ');
      Redraw(pos_);
      break;
    case Edit::Refuse: console_.Beep(); break;
    case Edit::Type: TypeChar(input.ch); break;
  }
}

void Prompt::TypeChar(std::uint8_t c) {
  if (pos_ == fieldWidth_ || !Accepts(c)) {
    console_.Beep();
    return;
  }
  if (upper_ && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 0x20);
  if (insert_) {
    // Shifts the rest right and drops the last character: X at position 1 turns ABCD into AXBC.
    // Copying backward keeps the overlapping bytes intact.
    std::copy_backward(field_ + pos_, field_ + fieldWidth_ - 1, field_ + fieldWidth_);
    field_[pos_] = c;
    Redraw(pos_);
    // Redraw puts the cursor back, so it must be moved on here; in overtype mode WriteChar
    // advances it.
    console_.CursorRight();
  } else {
    field_[pos_] = c;
    console_.WriteChar(c);
  }
  ++pos_;
  if (autoReturn_ && pos_ == fieldWidth_) ending_ = Ending::Full;
}

bool Prompt::Accepts(std::uint8_t c) const {
  const bool number = type_ == 'K';
  // A number takes its sign only in front, and only one.
  const bool signAhead = insert_ && field_[0] == '-';
  // Free text takes a point and a minus anywhere, even when limited to digits.
  if (c == '.') return !number;
  if (c == '-') return !number || (pos_ == 0 && !signAhead);
  if (!digits_) return true;
  if (c < '0' || c > '9') return false;
  // Digits may not go in front of a sign, nor after a gap.
  return pos_ == 0 ? !signAhead : field_[pos_ - 1] > 0x20;
}

bool Prompt::WordStart(int pos) const {
  return IsWordChar(field_[pos]) && (pos == 0 || !IsWordChar(field_[pos - 1]));
}

// At most one of the loops runs; both keep the cursor in step with `pos_`.
void Prompt::MoveTo(int pos) {
  for (; pos_ > pos; --pos_) console_.CursorLeft();
  for (; pos_ < pos; ++pos_) console_.CursorRight();
}

// Writes at the cursor, so the cursor must already stand at `from`.
void Prompt::Redraw(int from) {
  console_.SaveCursor();
  console_.WriteText(field_ + from, static_cast<std::size_t>(fieldWidth_ - from));
  console_.RestoreCursor();
}

// Needs `pos_` below `fieldWidth_`: at position 1, ABCD becomes "ACD ".
void Prompt::DeleteAt() {
  std::copy(field_ + pos_ + 1, field_ + fieldWidth_, field_ + pos_);
  field_[fieldWidth_ - 1] = ' ';
  Redraw(pos_);
}

// Up and Down step between fields; with keep-column the next field starts in this column.
void Prompt::EndVertical(Ending ending) {
  ending_ = ending;
  // The column must be read now, before Finish moves the cursor to the field's end.
  if (keepEnabled_) {
    keepArmed_ = true;
    keepColumn_ = console_.GetCursor().second;
  }
}

void Prompt::Finish() {
  console_.CursorNormal();
  if (type_ == 'K') {
    MoveTo(0);
    screen::TextToNumber(field_, fieldWidth_, screen::NumberType::K, buffer_);
    // Shows the number as stored, not as typed. Rotating the trailing spaces to the front aligns
    // it right: "42   " becomes "   42".
    screen::NumberToText(buffer_, screen::NumberType::K, fieldWidth_, field_);
    int end = fieldWidth_;
    while (end > 0 && field_[end - 1] == ' ') --end;
    std::rotate(field_, field_ + end, field_ + fieldWidth_);
    console_.WriteText(field_, static_cast<std::size_t>(fieldWidth_));
  } else {
    MoveTo(fieldWidth_);
  }
  // Both branches leave the cursor just behind the field, where the closer stands.
  if (closer_ > 0x20) {
    console_.SaveCursor();
    console_.WriteChar(' ');
    console_.RestoreCursor();
  }
  // `insert_`, `keepArmed_` and `keepColumn_` are left alone, for the next input to pick up.
  type_ = ' ';
  upper_ = digits_ = upAllowed_ = autoReturn_ = keepEnabled_ = false;
}

}  // namespace prompt
