// A failed check in a test prints the screens of the test machines it has running, so that a
// wrong row is seen with the rest of the screen around it.
#include "support/screen_on_failure.h"

#include <gtest/gtest.h>

#include <iostream>

#include "test_machine/test_machine.h"

namespace testing_support {

void PrintLiveScreens() {
  for (const platform::TestMachine* tm : platform::TestMachine::Live()) {
    std::cout << "The screen:\n";
    for (int row = 1; row <= 25; ++row) std::cout << '|' << tm->Row(row) << "|\n";
  }
}

namespace {

class ScreenOnFailure : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) PrintLiveScreens();
  }
};

const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ScreenOnFailure);
  return true;
}();

}  // namespace
}  // namespace testing_support
