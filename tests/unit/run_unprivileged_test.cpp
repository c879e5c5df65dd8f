// Test bodies run where file permissions apply, with their checks reported as the test's own.
#include "support/run_unprivileged.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/fixture_folder.h"

namespace {

using testing_support::FixtureFolder;
using testing_support::RunUnprivileged;

TEST(RunUnprivileged, FilePermissionsApplyInTheBody) {
  RunUnprivileged([] {
    EXPECT_NE(geteuid(), 0u);
    FixtureFolder f;
    f.File("secret.txt", 0, "secret");
    const std::string path = f.path() + "/secret.txt";
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    errno = 0;
    EXPECT_EQ(open(path.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
  });
}

void FailsGently() {
  RunUnprivileged([] { ADD_FAILURE() << "a failure in the body"; });
}

void FailsFatally() {
  RunUnprivileged([] {
    ASSERT_TRUE(false) << "a fatal failure in the body";
    ADD_FAILURE() << "not reached";
  });
}

void EndsWithoutReporting() {
  RunUnprivileged([] { _exit(3); });
}

TEST(RunUnprivileged, ReportsTheBodysFailuresAsTheTestsOwn) {
  EXPECT_NONFATAL_FAILURE(FailsGently(), "a failure in the body");
  EXPECT_FATAL_FAILURE(FailsFatally(), "a fatal failure in the body");
}

TEST(RunUnprivileged, AChildThatEndsBeforeItReportsFailsTheTest) {
  if (geteuid() != 0) GTEST_SKIP() << "the body runs in the test's own process";
  EXPECT_NONFATAL_FAILURE(EndsWithoutReporting(), "ended with exit code 3");
}

}  // namespace
