#pragma once
#include <memory>

#include "filemgr/main.h"
#include "test_machine/test_machine.h"

namespace testing_support {

// The whole program on a test machine, started and waiting for its first key.
inline std::unique_ptr<platform::TestMachine> StartPlix(platform::TestMachineOptions options = {}) {
  auto tm = std::make_unique<platform::TestMachine>(options, filemgr::ProgramMain);
  tm->Run();
  return tm;
}

inline std::unique_ptr<platform::TestMachine> StartPlix(platform::MachineKind kind) {
  platform::TestMachineOptions options;
  options.kind = kind;
  return StartPlix(options);
}

// The status field (row 24, columns 55-79).
inline std::string StatusField(const platform::TestMachine& tm) {
  std::string s;
  const auto shot = tm.Screen();
  for (int c = 54; c < 79; ++c) s += static_cast<char>(shot.at(23, c).ch);
  return s;
}

}  // namespace testing_support
