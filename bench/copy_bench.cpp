// Copying a 256 MiB file with the C command, beside dd with 64 KB blocks (and with blocks of
// 65,535 bytes, the most one MS-DOS read or write moves) and cp, on the same file in the page
// cache.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filemgr/main.h"
#include "test_machine/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Each round copies big.dat once by each method, and the shortest time of each becomes its
// throughput. main fills the file, reads it once through cat, then runs CopyWithPlix and three
// shell commands in turn. Every copy is deleted before the next one starts, so each run creates
// its target anew and BIG.DAT is the only entry when the test machine reads the folder.
constexpr std::uintmax_t kSize = 256ull << 20;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The time includes the shell that std::system starts. A failure is reported, and the time is
// returned all the same.
double RunCommand(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Seconds(start);
}

double CopyWithPlix(const std::string& folder) {
  platform::TestMachineOptions options;
  options.drives.drives[2] = folder;
  platform::TestMachine tm(options, filemgr::ProgramMain);
  tm.Run();  // BIG.DAT is the only entry, and selected
  const auto start = Clock::now();
  tm.Type("c");
  tm.Type("COPY.DAT\r");
  // Taken before cmp runs, so checking the copy stays out of the time.
  const double seconds = Seconds(start);
  if (std::system(("cmp -s '" + folder + "/big.dat' '" + folder + "/copy.dat'").c_str()) != 0)
    std::fprintf(stderr, "the copy differs from the file\n");
  fs::remove(folder + "/copy.dat");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  char name[] = "/tmp/plix-copy-bench-XXXXXX";
  const std::string folder = mkdtemp(name);
  {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    std::ofstream out(folder + "/big.dat", std::ios::binary);
    // kSize is a whole number of blocks, 256 of 1 MiB, so the file ends at exactly 256 MiB.
    for (std::uintmax_t n = 0; n < kSize; n += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const std::string big = folder + "/big.dat", other = folder + "/other.dat";
  RunCommand("cat '" + big + "' > /dev/null");  // into the page cache
  double plix = 1e9, dd = 1e9, ddOdd = 1e9, cp = 1e9;
  for (int r = 0; r < rounds; ++r) {
    plix = std::min(plix, CopyWithPlix(folder));
    dd = std::min(dd, RunCommand("dd if='" + big + "' of='" + other + "' bs=64K status=none"));
    fs::remove(other);
    ddOdd = std::min(ddOdd, RunCommand("dd if='" + big + "' of='" + other + "' bs=65535 status=none"));
    fs::remove(other);
    cp = std::min(cp, RunCommand("cp '" + big + "' '" + other + "'"));
    fs::remove(other);
  }
  const double mib = static_cast<double>(kSize) / (1 << 20);
  std::printf("copy of 256 MiB (best of %d): plix %.0f MiB/s, dd bs=64K %.0f MiB/s, dd bs=65535 %.0f MiB/s, cp %.0f MiB/s\n",
              rounds, mib / plix, mib / dd, mib / ddOdd, mib / cp);
  // Speed is inverse to time, so the dd time goes on top: 0.1 s for dd and 0.2 s for plix give 50
  // %.
  std::printf("plix / dd bs=64K = %.0f %%, plix / dd bs=65535 = %.0f %%\n", 100.0 * dd / plix, 100.0 * ddOdd / plix);
  fs::remove_all(folder);
  return 0;
}
