// Reading a host folder of 100,000 entries as the directory screen does: find first and the
// first 480 find next (the table holds 480), and, for comparison, to the end of the folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "dos/dos_files.h"

#include "support/still_host.h"

namespace {

constexpr int kEntries = 100'000;
constexpr int kScreenEntries = 480;

// C: is a temporary folder holding ALIASED (names that all need an alias, with one base) and
// PLAIN (names that are DOS names already), 100,000 empty files each.
struct BigFolders {
  BigFolders() {
    char name[] = "/tmp/plix-bench-XXXXXX";
    root = mkdtemp(name);
    for (const char* sub : {"aliased", "plain"}) std::filesystem::create_directory(root + "/" + sub);
    char file[64];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(file, sizeof file, "/aliased/report_%06d.txt", i);
      close(open((root + file).c_str(), O_CREAT | O_WRONLY, 0644));
      std::snprintf(file, sizeof file, "/plain/f%07d.txt", i);
      close(open((root + file).c_str(), O_CREAT | O_WRONLY, 0644));
    }
    machine = std::make_unique<platform::Machine>(platform::MachineConfig{}, host);
    NewFiles();
  }
  void NewFiles() {
    platform::DriveSetup setup;
    setup.drives = {{2, root}};
    files = std::make_unique<platform::DosFiles>(*machine, setup);
    files->SetTransferArea({0, 0x2000});
  }
  ~BigFolders() {
    files.reset();
    std::filesystem::remove_all(root);
  }
  std::string root;
  testing_support::StillHost host;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<platform::DosFiles> files;
};

BigFolders* folders = nullptr;

void Read(benchmark::State& state, const char* pattern, int limit) {
  platform::DosFiles& files = *folders->files;
  for (auto _ : state) {
    int n = 0;
    for (std::uint16_t err = files.FindFirst(pattern, platform::dosattr::kDirectory); err == 0 && ++n < limit;
         err = files.FindNext()) {
    }
    if (n != std::min(limit, kEntries + 2)) state.SkipWithError("wrong number of entries");
  }
}

// The first read of the folder: nothing kept from an earlier one.
void BM_ScreenReadAliasedFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    folders->NewFiles();
    state.ResumeTiming();
    int n = 0;
    for (std::uint16_t err = folders->files->FindFirst("C:\\ALIASED\\*.*", platform::dosattr::kDirectory);
         err == 0 && ++n <= kScreenEntries; err = folders->files->FindNext()) {
    }
    if (n != kScreenEntries + 1) state.SkipWithError("wrong number of entries");
  }
}

void BM_ScreenReadAliased(benchmark::State& s) { Read(s, "C:\\ALIASED\\*.*", kScreenEntries + 1); }
void BM_ScreenReadPlain(benchmark::State& s) { Read(s, "C:\\PLAIN\\*.*", kScreenEntries + 1); }
void BM_WholeReadAliased(benchmark::State& s) { Read(s, "C:\\ALIASED\\*.*", kEntries + 3); }

// An open of the last name in the big folder after it has been read: the kept table answers.
void BM_OpenInReadFolder(benchmark::State& state) {
  platform::DosFiles& files = *folders->files;
  std::string last;
  for (std::uint16_t err = files.FindFirst("C:\\ALIASED\\*.*", platform::dosattr::kDirectory); err == 0;
       err = files.FindNext())
    last = platform::SearchRecord::ReadFrom(folders->machine->memory(), {0, 0x2000}).name;
  const std::string path = "C:\\ALIASED\\" + last;
  for (auto _ : state) {
    const auto h = files.Open(path.c_str(), 0);
    if (!h.ok()) state.SkipWithError("not found");
    (void)files.Close(h.value);
  }
}

BENCHMARK(BM_ScreenReadAliasedFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenReadAliased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeReadAliased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenInReadFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BigFolders big;
  folders = &big;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
