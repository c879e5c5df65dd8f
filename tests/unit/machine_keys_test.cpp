// The keyboard queue of both machines: the character typed for each key, and the characters
// code page 437 lacks, which reach the program only while it asks for them.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/still_host.h"

namespace {

using platform::HostKey;
using platform::HostKeyType;
using platform::Machine;
using platform::MachineKind;

HostKey Char(char32_t c) { return HostKey{HostKeyType::Char, c}; }

platform::MachineConfig Config(MachineKind kind) {
  platform::MachineConfig config;
  config.kind = kind;
  return config;
}

TEST(MachineKeys, EachKeyNamesTheCharacterTypedForIt) {
  testing_support::StillHost host;
  Machine machine(Config(MachineKind::IbmEga), host);
  for (const char32_t c : {U'a', U'\u00E9', U'\u263A', U'\u03B2'}) machine.PushKey(Char(c));
  machine.PushKey(HostKey{HostKeyType::Enter});
  const struct {
    std::uint8_t ch;
    char32_t typed;
  } expected[] = {{'a', U'a'}, {0x82, U'\u00E9'}, {0x01, U'\u263A'}, {0xE1, U'\u03B2'}, {0x0D, 0}};
  for (const auto& e : expected) {
    const auto key = machine.TakeIbmKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ch, e.ch);
    EXPECT_EQ(machine.TypedCharacter(), e.typed);
  }
}

TEST(MachineKeys, ACharacterTheCodePageLacksComesOnlyWhenAskedFor) {
  for (const MachineKind kind : {MachineKind::IbmEga, MachineKind::Z100}) {
    testing_support::StillHost host;
    Machine machine(Config(kind), host);
    auto next = [&]() -> int {
      if (kind == MachineKind::Z100) {
        const auto byte = machine.TakeZ100Byte();
        return byte ? *byte : -1;
      }
      const auto key = machine.TakeIbmKey();
      return key ? key->ch | key->scan << 8 : -1;
    };
    machine.PushKey(Char(U'\U0001F600'));
    EXPECT_FALSE(machine.KeyAvailable());
    machine.PushKey(Char(U'x'));
    EXPECT_EQ(next(), 'x' | (kind == MachineKind::Z100 ? 0 : 0x2D << 8)) << "dropped unasked";

    machine.PushKey(Char(U'\u4E2D'));
    machine.TakeUnshownCharacters(true);
    EXPECT_TRUE(machine.KeyAvailable());
    if (kind == MachineKind::Z100) {
      EXPECT_EQ(next(), 0x1B);
      EXPECT_EQ(next(), '?');
    } else {
      EXPECT_EQ(next(), 0);
    }
    EXPECT_EQ(machine.TypedCharacter(), U'\u4E2D');
    EXPECT_EQ(next(), -1);
  }
}

}  // namespace
