// The screen reader sees every change a snapshot would show, and only those: after each
// change its screen is the snapshot's, whatever it skipped reading again.
#include "machine/screen_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "machine/bios_data.h"
#include "machine/font.h"
#include "support/still_host.h"

namespace {

using platform::Machine;
using platform::MachineKind;
namespace layout = platform::layout;

struct Change {
  const char* name;
  std::optional<bool> reported;  // what Update says, where it matters
  std::function<void(Machine&)> apply;
};

void DrawZ100Glyph(Machine& m, int row, int col, std::uint8_t ch, std::uint8_t mask = 0) {
  for (int s = 0; s < 9; ++s)
    m.memory().Write8(layout::kZ100Plane, static_cast<std::uint16_t>(row * 0x800 + s * 0x80 + col),
                      static_cast<std::uint8_t>(platform::kFont8x9[ch * 9 + s] ^ mask));
}

void SetStart(Machine& m, int cell) {
  m.Out(0x3D4, 12);
  m.Out(0x3D5, static_cast<std::uint8_t>(cell >> 8));
  m.Out(0x3D4, 13);
  m.Out(0x3D5, static_cast<std::uint8_t>(cell));
}

void Check(MachineKind kind, const std::vector<Change>& changes) {
  testing_support::StillHost host;
  platform::MachineConfig config;
  config.kind = kind;
  Machine m(config, host);
  platform::ScreenReader reader;
  ASSERT_TRUE(reader.Update(m));
  EXPECT_EQ(reader.snapshot(), platform::TakeSnapshot(m));
  for (const Change& change : changes) {
    change.apply(m);
    const bool reported = reader.Update(m);
    if (change.reported) {
      EXPECT_EQ(reported, *change.reported) << change.name;
    }
    EXPECT_EQ(reader.snapshot(), platform::TakeSnapshot(m)) << change.name;
  }
  reader.Forget();
  EXPECT_TRUE(reader.Update(m));
}

TEST(ScreenReader, Z100CellsCursorAndTheTwentyFifthLine) {
  Check(MachineKind::Z100,
        {
            {"nothing", false, [](Machine&) {}},
            {"a glyph", true, [](Machine& m) { DrawZ100Glyph(m, 3, 10, 'A'); }},
            {"the same glyph again", false, [](Machine& m) { DrawZ100Glyph(m, 3, 10, 'A'); }},
            {"an inverse glyph on row 25 while it is off", std::nullopt, [](Machine& m) { DrawZ100Glyph(m, 24, 0, 'Z', 0xFF); }},
            {"row 25 on", true,
             [](Machine& m) { m.memory().Write8(layout::kZ100ConsoleData, platform::z100::kLine25Enabled, 1); }},
            {"one scan line of a cell", true, [](Machine& m) { m.memory().Write8(layout::kZ100Plane, 0x800 * 3 + 0x80 * 8 + 10, 0xFF); }},
            {"the plane outside the glyphs", false, [](Machine& m) { m.memory().Write8(layout::kZ100Plane, 0x80 * 2 + 0x50, 0xFF); }},
            {"the cursor", true, [](Machine& m) { m.memory().Write8(layout::kZ100ConsoleData, platform::z100::kCursor, 7); }},
        });
}

TEST(ScreenReader, IbmTextFromTheStartAddressAcrossTheSegmentsEnd) {
  const auto put = [](int offset, std::uint8_t ch) {
    return [=](Machine& m) { m.memory().Write8(layout::kColorText, static_cast<std::uint16_t>(offset), ch); };
  };
  Check(MachineKind::IbmColor, {
                                   {"a cell", true, put(2 * 85, 'Q')},
                                   {"past the page", false, put(4000, 'Q')},
                                   {"start near the segment's end", true, [](Machine& m) { SetStart(m, 0x7FF0); }},
                                   {"a cell that wrapped to offset 0", true, put(0, 'W')},
                                   {"a cell at the segment's end", true, put(0xFFFE, 'E')},
                                   {"below the page that wrapped", false, put(4000 - 32, 'R')},
                               });
}

}  // namespace
