// Reading a host folder's names: in slices of an ext4 folder's hash space, every name comes
// exactly once and in the order a plain listing gives.
#include "dos/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fixture_folder.h"

namespace {

std::vector<std::string> Listed(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::vector<std::string> Names(const platform::HostNames& block) {
  std::vector<std::string> names;
  for (const auto& e : block.entries()) names.emplace_back(block.Name(e));
  return names;
}

// Names of every length up to the host's limit, some alike.
void MakeFiles(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    std::string name = "f" + std::to_string(i);
    name += std::string(static_cast<std::size_t>(i % 240), static_cast<char>('a' + i % 26));
    close(open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

bool OnExt4(const std::string& path) {
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
}

TEST(HostListing, ALargeFolderGivesWhatAPlainListingGives) {
  testing_support::FixtureFolder f;
  MakeFiles(f.path(), 14'000);  // a folder's file of more than 512 KB: read in slices on ext4
  platform::HostNames block;
  ASSERT_EQ(platform::ReadHostFolder(f.path(), block), 0);
  EXPECT_EQ(Names(block), Listed(f.path()));
}

// Slices without a name of their own, and names on their edges: a name that ends a slice
// must not come again as the next one's first.
TEST(HostListing, AnyNumberOfSlicesGivesEveryNameOnce) {
  testing_support::FixtureFolder f;
  if (!OnExt4(f.path())) GTEST_SKIP() << "not ext4";
  MakeFiles(f.path(), 40);
  const std::vector<std::string> listed = Listed(f.path());
  for (unsigned slices : {1u, 2u, 3u, 7u, 40u, 64u, 500u}) {
    platform::HostNames block;
    ASSERT_EQ(platform::ReadHostFolderInSlices(f.path(), slices, block), 0) << slices;
    EXPECT_EQ(Names(block), listed) << slices;
  }
}

TEST(HostListing, AMissingFolderGivesItsError) {
  platform::HostNames block;
  EXPECT_EQ(platform::ReadHostFolder("/nonexistent/plix", block), ENOENT);
  EXPECT_EQ(block.size(), 0u);
}

}  // namespace
