// A printer that is a FIFO: opening and writing it never wait for a reader; without one the
// printer is not ready, and a reader that comes gets the jobs in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "machine/printer.h"
#include "support/fixture_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(PrinterFifo, WithoutAReaderItIsNotReadyAndNeverWaits) {
  testing_support::FixtureFolder f;
  const std::string fifo = f.path() + "/lp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto printer = platform::MakeHostPrinter(fifo);
  std::atomic<bool> done = false;
  bool tookJob = false, tookMore = true;
  std::thread writer([&] {
    tookJob = printer->Write('a') && printer->Write('b') && printer->Write(0x0C);  // the job is handed over
    tookMore = printer->Write('c');
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(10ms);
  const bool blocked = !done;
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // frees a blocked writer, if any
  writer.join();
  ASSERT_FALSE(blocked) << "the printer waited for a reader";
  EXPECT_TRUE(tookJob);
  EXPECT_FALSE(tookMore) << "a printer whose last job has not gone is not ready";

  printer->Idle();  // with a reader the job goes out
  EXPECT_TRUE(printer->Write('d'));
  EXPECT_TRUE(printer->Write(0x0C));
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "ab\x0c" "d\x0c");
  close(reader);
}

}  // namespace
