#pragma once
#include <functional>

namespace testing_support {

// Runs a test's body where file permissions apply to it: as it is for an ordinary user; as
// root, in a forked child that has given up root for good (user and group nobody), whose
// checks are reported back as the test's own, with their files and lines. The body makes
// what it needs itself (a folder root made is not the child's to change).
void RunUnprivileged(const std::function<void()>& body);

}  // namespace testing_support
