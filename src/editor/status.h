#pragma once

namespace editor {

class Editor;
enum class EditContinue;

// Alt-K (the status and configuration page), Alt-H and F7 (help), Alt-P (printing).
class StatusCommands {
 public:
  explicit StatusCommands(Editor& editor) : e_(editor) {}

  EditContinue StatusPage();
  EditContinue Help();
  EditContinue Print();

 private:
  void DrawPage();
  void DrawFooter();
  void EditFields();
  bool EditEnhancedVideo();
  void SetPageColours();

  Editor& e_;
  bool changed_ = false;  // an edit pass since the last save; kept when the page is left
};

}  // namespace editor
