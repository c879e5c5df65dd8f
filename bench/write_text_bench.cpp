// One 80-character WriteText run on each machine.
#include <benchmark/benchmark.h>

#include "dos/computer.h"
#include "screen/console.h"

#include "support/still_host.h"

namespace {

// The machine, console and text are set up once, outside the timed loop, so only the cursor move
// and the write are measured.
void WriteRun(benchmark::State& state, platform::MachineKind kind) {
  testing_support::StillHost host;
  platform::MachineConfig config;
  config.kind = kind;
  platform::Computer computer(config, host, std::make_unique<platform::MemoryPrinter>(), platform::DriveSetup{});
  screen::Console console(computer);
  console.DetectMachine();
  char text[80];
  // The letters start over after Z, so index 26 is A again; no terminator is stored, as the length
  // is passed with the text.
  for (int i = 0; i < 80; ++i) text[i] = static_cast<char>('A' + i % 26);
  for (auto _ : state) {
    // Each pass starts at the same position, wherever the last one left the cursor.
    console.SetCursor(5, 1);
    console.WriteText(text, 80);
    // Keeps the compiler from dropping stores to memory that nothing here reads back.
    benchmark::ClobberMemory();
  }
}

void BM_WriteTextIbmMono(benchmark::State& s) { WriteRun(s, platform::MachineKind::IbmMono); }
void BM_WriteTextIbmColor(benchmark::State& s) { WriteRun(s, platform::MachineKind::IbmColor); }
void BM_WriteTextIbmEga(benchmark::State& s) { WriteRun(s, platform::MachineKind::IbmEga); }
void BM_WriteTextZ100(benchmark::State& s) { WriteRun(s, platform::MachineKind::Z100); }

BENCHMARK(BM_WriteTextIbmMono);
BENCHMARK(BM_WriteTextIbmColor);
BENCHMARK(BM_WriteTextIbmEga);
BENCHMARK(BM_WriteTextZ100);

}  // namespace

BENCHMARK_MAIN();
