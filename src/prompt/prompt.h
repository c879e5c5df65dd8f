#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "screen/console.h"
#include "screen/keyboard.h"

namespace prompt {

// What an input allows, set in one call before it: SetOptions({.width = 12, .upper = true}).
struct Options {
  int width = 0;
  std::uint8_t closer = ' ';
  bool upper = false;
  bool digits = false;
  bool upAllowed = false;
  char type = 'A';
};

// How the last input ended. Home ends as Escape; Page is PgDn or Ctrl-J; Full is auto-return.
enum class Ending { None, Return, Escape, Up, Down, Page, Full };

// The one-line input field at the cursor. Width and closer stay as set; type, upper, digits,
// up-allowed, auto-return and keep-column enabled hold for the next input only.
class Prompt {
 public:
  Prompt(screen::Console& console, screen::Keyboard& keyboard) : console_(console), keyboard_(keyboard) {}

  void SetPromptWidth(int width) { width_ = width; }
  // A character above 20h is shown right after the field while it is edited.
  void SetPromptCloser(std::uint8_t closer) { closer_ = closer; }
  // 'A' free text in the caller's bytes, 'K' a std::int16_t variable.
  void SetPromptType(char type) { type_ = type; }
  // 'Y' on, anything else off.
  void SetPromptUpper(char yes) { upper_ = yes == 'Y'; }
  void SetPromptDigits(char yes) { digits_ = yes == 'Y'; }
  void SetPromptUpAllowed(char yes) { upAllowed_ = yes == 'Y'; }
  void SetPromptAutoReturn() { autoReturn_ = true; }
  void SetOptions(const Options& options) {
    SetPromptWidth(options.width);
    SetPromptCloser(options.closer);
    SetPromptUpper(options.upper ? 'Y' : ' ');
    SetPromptDigits(options.digits ? 'Y' : ' ');
    SetPromptUpAllowed(options.upAllowed ? 'Y' : ' ');
    SetPromptType(options.type);
  }
  void EnableKeepColumn() { keepEnabled_ = true; }
  void DisarmKeepColumn() { keepArmed_ = false; }
  // The next input starts with the cursor in this screen column (1-based).
  void SetPromptStartColumn(int column);
  // Writes "[" at (row, column - 1), leaving the cursor at (row, column).
  void OpenBracket(int row, int column);
  void CloseBracket();

  // Edits the field at the cursor until an ending key.
  void PromptInput(void* buffer);
  // Edits `field` at (row, column) with keep-column enabled; Up puts `last` (as long as the
  // field) in it and edits again. Returns the ending, never Up.
  Ending InputWithRecall(int row, int column, const Options& options, std::span<std::uint8_t> field,
                         std::span<const std::uint8_t> last);
  // A one-letter answer at the cursor, the field closed by `closer`: true for Y, false for N
  // or Escape, nothing for any other letter.
  std::optional<bool> ReadYesNo(std::uint8_t closer);

  Ending ending() const { return ending_; }
  bool PromptEndedByUp() const { return ending_ == Ending::Up; }
  bool PromptEndedByDown() const { return ending_ == Ending::Down; }
  bool PromptEndedByEscape() const { return ending_ == Ending::Escape; }

 private:
  enum class Edit {
    Escape, Up, Down, Left, Right, Page, Insert, Delete, WordLeft, WordRight, Backspace, Return,
    ToLastText, ToStart, ClearToEnd, Refuse, Type
  };
  struct Input {
    Edit edit;
    std::uint8_t ch = 0;
  };

  std::uint8_t WaitByte();
  Input ReadInput();
  void Apply(const Input& input);
  void TypeChar(std::uint8_t c);
  bool Accepts(std::uint8_t c) const;
  bool WordStart(int pos) const;
  void MoveTo(int pos);
  void Redraw(int from);
  void DeleteAt();
  void EndVertical(Ending ending);
  void Finish();

  screen::Console& console_;
  screen::Keyboard& keyboard_;

  int width_ = 0;
  std::uint8_t closer_ = ' ';
  char type_ = ' ';
  bool upper_ = false, digits_ = false, upAllowed_ = false, autoReturn_ = false;
  bool keepEnabled_ = false, keepArmed_ = false;
  int keepColumn_ = 1;
  bool insert_ = false;
  Ending ending_ = Ending::None;
  std::pair<int, int> bracket_{1, 1};

  // The input in progress: the field is the caller's text, or the number as text.
  static constexpr int kNumberWidth = 40;
  void* buffer_ = nullptr;
  std::uint8_t* field_ = nullptr;
  int fieldWidth_ = 0;
  std::uint8_t numberText_[kNumberWidth] = {};
  int pos_ = 0;
};

}  // namespace prompt
