// The timer ticks while the program waits for a key: the first one at the first wait, then
// batches that lose no tick and are never late by a quarter of a second or more, except
// after a key and while the speaker sounds, when every tick comes on time.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "support/still_host.h"

namespace {

using platform::Machine;
using platform::MachineKind;

constexpr std::int64_t kMs = 1'000'000;

// A host whose clock moves only when the machine waits: each wait lasts until its deadline.
class SleepingHost : public testing_support::StillHost {
 public:
  std::int64_t Elapsed() override { return now; }
  void Wait(Machine&, platform::WaitKind, std::int64_t until) override {
    now = std::max(now, until);
    ++wakeUps;
  }
  std::int64_t now = 0;
  int wakeUps = 0;
};

platform::MachineConfig Config(MachineKind kind) {
  platform::MachineConfig config;
  config.kind = kind;
  return config;
}

struct Rig {
  explicit Rig(MachineKind kind) : machine(Config(kind), host) {
    // Each tick notes when it came.
    machine.AddTickObserver([this] { tickTimes.push_back(host.now); });
  }
  double TickSeconds() const { return machine.IsZ100() ? 0.01 : 65536.0 / 1193180.0; }
  SleepingHost host;
  Machine machine;
  std::vector<std::int64_t> tickTimes;
};

TEST(MachineTicks, TheFirstTickComesAtTheFirstWaitForAKey) {
  for (MachineKind kind : {MachineKind::IbmEga, MachineKind::Z100}) {
    Rig rig(kind);
    rig.host.now = 4 * kMs;  // the program drew its first screen meanwhile
    rig.machine.Service();
    EXPECT_EQ(rig.machine.TicksDelivered(), 0u);
    rig.machine.WaitForKeyOrTick();
    ASSERT_GE(rig.tickTimes.size(), 1u);
    EXPECT_EQ(rig.tickTimes[0], 4 * kMs);
  }
}

// Ten idle seconds: every tick delivered, none a quarter of a second late or more, and few
// wake-ups; on the IBM the BIOS's count (the clock's time of day) keeps up exactly.
TEST(MachineTicks, IdleTicksComeInBatchesWithoutLosingAny) {
  for (MachineKind kind : {MachineKind::IbmEga, MachineKind::Z100}) {
    Rig rig(kind);
    const int wakeUpsBefore = rig.host.wakeUps;
    while (rig.host.now < 10'000 * kMs) rig.machine.WaitForKeyOrTick();
    const double seconds = static_cast<double>(rig.host.now) / 1e9;
    EXPECT_EQ(rig.machine.TicksDelivered(), 1 + static_cast<std::uint64_t>(seconds / rig.TickSeconds() + 1e-6));
    EXPECT_LE(rig.host.wakeUps - wakeUpsBefore, 50);
    for (std::size_t i = 0; i < rig.tickTimes.size(); ++i) {
      const double due = static_cast<double>(i) * rig.TickSeconds();
      ASSERT_LT(static_cast<double>(rig.tickTimes[i]) / 1e9 - due, 0.25) << i;
      ASSERT_GE(static_cast<double>(rig.tickTimes[i]) / 1e9 - due, -1e-6) << i;
    }
    if (kind != MachineKind::Z100) {
      EXPECT_EQ(rig.machine.memory().Read32(0x40, 0x6C), rig.machine.TicksDelivered());  // from 0 at midnight
    }
  }
}

TEST(MachineTicks, AfterAKeyAndWhileTheSpeakerSoundsEveryTickComesOnTime) {
  Rig rig(MachineKind::IbmEga);
  rig.machine.WaitForKeyOrTick();
  for (int i = 0; i < 20; ++i) rig.machine.WaitForKeyOrTick();  // idle: in batches by now
  rig.machine.PushIbmKey({'a', 0x1E});
  ASSERT_TRUE(rig.machine.TakeIbmKey());
  const std::uint64_t before = rig.machine.TicksDelivered();
  rig.machine.WaitForKeyOrTick();
  EXPECT_EQ(rig.machine.TicksDelivered(), before + 1);

  rig.machine.Out(0x43, 0xB6);  // a tone on channel 2, the speaker gate open
  rig.machine.Out(0x42, 0x00);
  rig.machine.Out(0x42, 0x09);
  rig.machine.Out(0x61, 0x03);
  for (int i = 1; i <= 3; ++i) {
    rig.machine.WaitForKeyOrTick();
    EXPECT_EQ(rig.machine.TicksDelivered(), before + 1 + i);
  }
  rig.machine.Out(0x61, 0x00);
  rig.machine.WaitForKeyOrTick();
  EXPECT_GT(rig.machine.TicksDelivered(), before + 5);  // silent again: a batch
}

}  // namespace
