#pragma once
#include <functional>
#include <memory>

#include "screen/console.h"
#include "support/screen_text.h"
#include "test_machine/test_machine.h"

namespace testing_support {

// Runs `body` with a console on a fresh test machine, to its end, and hands back the machine
// for reading its screen.
inline std::unique_ptr<platform::TestMachine> RunConsole(platform::MachineKind kind,
                                                         std::function<void(screen::Console&)> body) {
  platform::TestMachineOptions options;
  options.kind = kind;
  auto tm = std::make_unique<platform::TestMachine>(options, [body](platform::Computer& c) {
    screen::Console console(c);
    body(console);
  });
  tm->Run();
  return tm;
}

}  // namespace testing_support
