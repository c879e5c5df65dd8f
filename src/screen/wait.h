#pragma once

#include "machine/bios.h"

namespace screen {

class Console;

// Returns when at least `ticks` timer ticks (18.2 a second) have passed.
void WaitTicks(platform::Bios& bios, int ticks);
// Returns after about `seconds` seconds; 60 or more is taken as 3.
void Pause(Console& console, int seconds);

}  // namespace screen
