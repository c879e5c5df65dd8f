#pragma once
#include <functional>
#include <memory>

#include "platform/test_machine.h"
#include "screen/console.h"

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

// The characters of a row (1-based), columns from..to, as raw code page 437 bytes.
inline std::string Chars(const platform::TestMachine& tm, int row, int from = 1, int to = 80) {
  const platform::ScreenSnapshot shot = tm.Screen();
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(shot.at(row - 1, c - 1).ch);
  return s;
}

}  // namespace testing_support
