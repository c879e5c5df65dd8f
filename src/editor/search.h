#pragma once
#include <cstdint>

#include "editor/pool.h"

namespace editor {

class Editor;
enum class EditContinue;

// Alt-S, F10 and Alt-R: a circular search of the active text that ignores the case of a-z,
// and the replacement of what it finds. Both texts are kept for the whole run.
class SearchCommands {
 public:
  explicit SearchCommands(Editor& editor) : e_(editor) {}

  EditContinue Search();
  EditContinue RepeatSearch();
  EditContinue Replace();

 private:
  enum class PromptEnd { Accepted, Cancelled, Back };
  struct Run;
  PromptEnd EditPrompt(EditBuffer& record, const char* label, int left);
  void PreparePrompts();
  bool Refused();
  enum class Answer { Local, Global, Skip, Escape };
  Answer AskReplace();
  void ShowOccurrence(std::uint32_t pos, std::uint32_t length);
  void NoRoom();
  bool ReplaceAllFrom(Run& run);

  Editor& e_;
};

}  // namespace editor
