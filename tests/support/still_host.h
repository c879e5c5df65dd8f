#pragma once
#include "machine/host.h"
#include "machine/machine.h"

namespace testing_support {

// A host whose clock stands still: no ticks, no waits, no child programs.
class StillHost : public platform::Host {
 public:
  platform::LocalTime StartTime() override { return {2026, 12, 23, 0}; }
  std::int64_t Elapsed() override { return 0; }
  void Wait(platform::Machine&, platform::WaitKind, std::int64_t) override {}
  void Present(platform::Machine&) override {}
  void Bell() override {}
  void Terminated(platform::Machine&, int) override {}
  platform::ChildOutcome RunChild(platform::Machine&, const platform::ChildProgram&) override {
    return platform::ChildOutcome::Failed;
  }
};

}  // namespace testing_support
