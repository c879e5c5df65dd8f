#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "filemgr/continuation.h"
#include "filemgr/directory_table.h"
#include "filemgr/selection_state.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "services/clock.h"
#include "services/config.h"

namespace filemgr {

// The directory screen: frame and header, entry area, bottom panel, status field and help.
class DirectoryScreen {
 public:
  DirectoryScreen(screen::Console& console, screen::Keyboard& keyboard, services::Clock& clock,
                  const services::Settings& settings, DirectoryTable& table, SelectionState& selection)
      : console_(console),
        keyboard_(keyboard),
        clock_(clock),
        settings_(settings),
        table_(table),
        selection_(selection) {}

  void DrawFrame();
  void ShowHeaderValues();
  // The file totals, or the tagged totals while any entry is tagged (or when asked for).
  void ShowTotals(bool tagged = false);
  void ShowDate();
  void DrawPage();
  void DrawEntry(const DirEntry& entry, bool highlighted);
  void ClearEntryArea();
  void DrawBottomPanel();
  void DrawPromptBox();
  void ShowInfoLine();
  void ClearStatusField();
  void IdleStatusField();
  void ShowStatus(const char* text);
  // The status text with the refusal beep; the command loop goes on at its top.
  Continue Refuse(const char* status);
  // Row 24 inside the frame blanked, the cursor at column 3.
  void BlankProgressLine();
  // A reversed message at the cursor on row 24, the error tone and a three-second pause.
  void ShowLineError(std::string_view message);
  void ShowHelp();

  static void FormatUnsigned(std::uint64_t value, int width, std::uint8_t* buffer);
  void PrintUnsigned(std::uint64_t value);
  // The selected name, or the tagged count and " Tagged File(s)", after "Copy " or
  // " Confirm Deleting: ".
  void WriteSubject(int tagged);
  // The screen position of a page position 1-60.
  static int RowOf(int pos) { return 8 + (pos - 1) % 15; }
  static int ColumnOf(int pos) { return 5 + 20 * ((pos - 1) / 15); }

  std::uint32_t FreeMemoryBytes = 0;

 private:
  void ClearRow(int row, int col, int count);
  void ShowPageNumber();
  void WriteInfoLine();

  screen::Console& console_;
  screen::Keyboard& keyboard_;
  services::Clock& clock_;
  const services::Settings& settings_;
  DirectoryTable& table_;
  SelectionState& selection_;
  bool statusIdle_ = false;  // the field shows its idle look, not a message or a prompt
};

}  // namespace filemgr
