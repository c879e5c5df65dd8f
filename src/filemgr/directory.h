#pragma once
#include <cstdint>
#include <string>

#include "filemgr/clock.h"
#include "filemgr/config.h"
#include "screen/console.h"

namespace filemgr {

// The directory screen: frame and header, entry area, bottom panel and status field.
class DirectoryScreen {
 public:
  DirectoryScreen(screen::Console& console, Clock& clock, const Settings& settings, const std::uint8_t* reverseOn,
                  const std::uint8_t* reverseOff)
      : console_(console), clock_(clock), settings_(settings), reverseOn_(reverseOn), reverseOff_(reverseOff) {}

  void DrawFrame();
  void ShowHeaderValues();
  void ShowTotals();
  void ShowDate();
  void DrawPage();
  void ClearEntryArea();
  void DrawBottomPanel();
  void ShowInfoLine();
  void ClearStatusField();
  void IdleStatusField();
  void ShowStatus(const char* text);

  static void FormatUnsigned(std::uint32_t value, int width, std::uint8_t* buffer);
  void PrintUnsigned(std::uint32_t value);

  std::uint32_t FreeMemoryBytes = 0;
  int EntryCount = 0;
  int DirCount = 0;
  std::uint32_t TotalBytes = 0;

 private:
  void ClearRow(int row, int col, int count);

  screen::Console& console_;
  Clock& clock_;
  const Settings& settings_;
  const std::uint8_t* reverseOn_;
  const std::uint8_t* reverseOff_;
};

}  // namespace filemgr
