// Texts that the platform keeps for the user (recovery files, the old file while a save writes
// in place) go to a folder of the test run's own, never to the state folder in the home of
// whoever runs the tests. Tests that care where they go set XDG_STATE_HOME themselves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class OwnStateFolder : public testing::Environment {
  void SetUp() override {
    char name[] = "/tmp/plix-state-XXXXXX";
    if (!mkdtemp(name)) return;
    path_ = name;
    setenv("XDG_STATE_HOME", name, 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string path_;
};

const bool kInstalled = [] {
  testing::AddGlobalTestEnvironment(new OwnStateFolder);
  return true;
}();

}  // namespace
