#pragma once

#include "editor/pool.h"
#include "services/services.h"

namespace editor {

// The message field of the status row: the editor's messages, prompts and questions.
constexpr int kMessageColumn = 2, kMessageWidth = 33;

// The message field, the tones, and the yes/no questions asked in the field.
class MessageLine final : public EditFeedback {
 public:
  explicit MessageLine(services::Services& services) : services_(services) {}

  // An empty text clears the field.
  void ShowEditMessage(const char* text) override;
  void ErrorTone() override;
  void Pause(int seconds) override;
  // Asks until Y (true), N or Escape (false); a warning sounds the error tone once and stands
  // in reverse video.
  bool AskYesNo(const char* question, bool warning);

 private:
  services::Services& services_;
};

}  // namespace editor
