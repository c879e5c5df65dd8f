#pragma once

namespace testing_support {

// Prints the screens of the test machines that are running, as a failed check does.
void PrintLiveScreens();

}  // namespace testing_support
