#pragma once
#include <cstdint>
#include <string>

#include "filemgr/clock.h"
#include "filemgr/config.h"
#include "filemgr/directory_table.h"
#include "filemgr/selection_state.h"
#include "screen/console.h"
#include "screen/keyboard.h"

namespace filemgr {

// The directory screen: frame and header, entry area, bottom panel, status field and help.
class DirectoryScreen {
 public:
  DirectoryScreen(screen::Console& console, screen::Keyboard& keyboard, Clock& clock, const Settings& settings,
                  DirectoryTable& table, SelectionState& selection, const std::uint8_t* reverseOn,
                  const std::uint8_t* reverseOff)
      : console_(console),
        keyboard_(keyboard),
        clock_(clock),
        settings_(settings),
        table_(table),
        selection_(selection),
        reverseOn_(reverseOn),
        reverseOff_(reverseOff) {}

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
  void ShowHelp();

  static void FormatUnsigned(std::uint32_t value, int width, std::uint8_t* buffer);
  void PrintUnsigned(std::uint32_t value);
  // The selected name, or the tagged count and " Tagged File(s)", after "Copy " or
  // " Confirm Deleting: ".
  void WriteSubject(int tagged);
  // The screen position of a page position 1-60.
  static int RowOf(int pos) { return 8 + (pos - 1) % 15; }
  static int ColumnOf(int pos) { return 5 + 20 * ((pos - 1) / 15); }

  std::uint32_t FreeMemoryBytes = 0;

 private:
  void ClearRow(int row, int col, int count);
  void WriteReversed(const char* text);

  screen::Console& console_;
  screen::Keyboard& keyboard_;
  Clock& clock_;
  const Settings& settings_;
  DirectoryTable& table_;
  SelectionState& selection_;
  const std::uint8_t* reverseOn_;
  const std::uint8_t* reverseOff_;
};

}  // namespace filemgr
