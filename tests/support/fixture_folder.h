#pragma once
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// A local date and time as the host's clock counts it.
inline std::time_t LocalTimeT(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// A temporary host folder with files and folders made for one test, removed afterwards.
class FixtureFolder {
 public:
  FixtureFolder() {
    char name[] = "/tmp/plix-fixture-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~FixtureFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;

  const std::string& path() const { return path_; }

  // A file of `size` bytes (sparse beyond its text), optionally with a local modification time.
  void File(const std::string& name, std::uintmax_t size = 0, std::string text = "") {
    const std::string full = path_ + "/" + name;
    std::ofstream(full, std::ios::binary) << text;
    if (size > text.size()) std::filesystem::resize_file(full, size);
  }
  void Folder(const std::string& name) { std::filesystem::create_directories(path_ + "/" + name); }
  // Sets the modification time to a local date and time.
  void Stamp(const std::string& name, int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const std::time_t t = LocalTimeT(year, month, day, hour, minute, second);
    const timeval times[2] = {{t, 0}, {t, 0}};
    utimes((path_ + "/" + name).c_str(), times);
  }

 private:
  std::string path_;
};

}  // namespace testing_support
