#pragma once
#include <array>
#include <optional>
#include <string>

#include "editor/block_mark.h"
#include "editor/line.h"
#include "editor/message_line.h"
#include "editor/pool.h"
#include "editor/text_form.h"
#include "editor/windows.h"
#include "services/config.h"
#include "services/services.h"

namespace editor {

// Where the editor's loop goes on after a command.
enum class EditContinue { EditFullRedraw, EditRefresh, EditKeys, EditorExit };

// A buffer's file as it was when the text was read or last written, under the name it had
// then: a save asks before it replaces a file that has changed since.
struct FileOnDisk {
  std::string name;
  platform::FileStamp stamp;
};

// What every command of the editor works on: the shared services, the editor's settings, the
// message line, the marked block, the four texts in their pool, the line engine and the
// windows. It lives for the whole program run, so windows, buffers and views come back as
// they were left.
struct EditSession {
  explicit EditSession(services::Services& services)
      : services(services),
        message(services),
        pool(services.computer, mark, message),
        engine(services.console, services.keyboard) {
    forms.fill(NewForm());
  }
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  int ActiveBuffer() const { return windows.windowBuffer[windows.activeWindow]; }
  EditBuffer& Active() { return pool.buffer(ActiveBuffer()); }
  bool MarkIn(int b) const { return mark.markBuffer == b; }
  // The form of a text that comes from no file.
  TextForm NewForm() const { return NewTextForm(services.computer.machine.Strict()); }

  services::Services& services;
  services::EditorSettings settings;
  MessageLine message;
  BlockMark mark;
  BufferPool pool;
  LineEngine engine;
  Windows windows;
  std::array<std::optional<FileOnDisk>, kBufferCount + 1> onDisk{};
  // How each buffer's file holds its text: as it was read, or a new text's form.
  std::array<TextForm, kBufferCount + 1> forms{};
  bool settingsEdited = false;  // the status page: an edit pass since the settings were last saved
  bool leftDiscarding = false;  // the user last left with Alt-X
};

}  // namespace editor
