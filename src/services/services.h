#pragma once
#include <cstdint>

#include "dos/computer.h"
#include "prompt/prompt.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "services/clock.h"
#include "services/config.h"
#include "services/criterr.h"

namespace services {

// What the file manager and the editor both use, built once for the program run in this
// order, each part from the ones before it.
struct Services {
  explicit Services(platform::Computer& computer)
      : computer(computer),
        console(computer),
        keyboard(console),
        prompt(console, keyboard),
        clock(computer, console),
        critErr(computer, console, clock),
        config(computer, settings) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  platform::Computer& computer;
  screen::Console console;
  screen::Keyboard keyboard;
  prompt::Prompt prompt;
  Clock clock;
  CritErr critErr;
  Settings settings;
  ConfigFile config;
};

}  // namespace services
