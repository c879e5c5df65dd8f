#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen_snapshot.h"

namespace platform {

// Reads the emulated screen again and again as cheaply as can be: the bytes a snapshot is
// made of (the display controller, the visible video memory, the Z-100 console driver's
// cursor and 25th-line flag) are compared with those of the last read, and on the Z-100 only
// the cells whose plane bytes changed are matched against the font again.
class ScreenReader {
 public:
  // False when nothing the screen is made of changed since the last read.
  bool Update(const Machine& machine);
  const ScreenSnapshot& snapshot() const { return shot_; }
  // The next Update reads everything and reports a change.
  void Forget() { inputs_.clear(); }

 private:
  std::vector<std::uint8_t> inputs_, next_;
  std::array<ScreenSnapshot::Cell, 2000> planeCells_{};
  ScreenSnapshot shot_;
};

}  // namespace platform
