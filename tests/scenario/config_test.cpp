// PLIX.CFG: where it is found, what a short or long file sets, and the bytes saved.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/config.h"
#include "support/plix_in_folder.h"

namespace {

using namespace testing_support;

// Binary mode keeps the zero bytes of the settings file. A file that can't be opened gives an
// empty string, so check the size before the contents.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Config, WithoutAFileTheDefaultsHold) {
  FixtureFolder f;
  f.File("a.com");
  f.File("b.txt");
  f.Folder("d");
  auto tm = StartIn(f, "");
  EXPECT_EQ(tm->Attr(2, 5), 0x03);          // status text
  EXPECT_EQ(tm->Attr(1, 2), 0x04);          // graphics
  EXPECT_EQ(tm->Attr(8, 6), 0x20);          // A.COM, executable, under the selection bar
  EXPECT_EQ(tm->Attr(9, 5), 0x07);          // B.TXT
  EXPECT_EQ(tm->Attr(10, 5), 0x06);         // D, a directory
}

TEST(Config, AFifteenByteFileSetsTheColoursAndFlagsOnly) {
  FixtureFolder f;
  f.File("zz.txt");
  f.File("aa.txt");
  f.Folder("plix");
  // Seven little-endian 16-bit values and one closing byte: 7 * 2 + 1 = 15. The sixth value, 1, is
  // the high nibble of the expected attributes; the fourth (5), fifth (9) and third (13) are low
  // nibbles, giving 0x15, 0x19 and 0x1D below.
  const unsigned char bytes[15] = {1, 0, 2, 0, 13, 0, 5, 0, 9, 0, 1, 0, 2, 0, 0};
  f.File("plix/plix.cfg", 0, std::string(reinterpret_cast<const char*>(bytes), 15));
  auto tm = StartIn(f, "");
  EXPECT_EQ(tm->Attr(2, 5), 0x15);
  EXPECT_EQ(tm->Attr(1, 2), 0x19);
  EXPECT_EQ(EntryFields(*tm), (std::vector<std::string>{"PLIX     <D>", "AA       TXT", "ZZ       TXT"}));
  EXPECT_EQ(tm->Attr(10, 5), 0x1D);
}

TEST(Config, OnlyTheFirst340BytesOfALongFileCount) {
  FixtureFolder f;
  services::Settings s;
  s.statusTextColor = 5;
  WriteConfig(f, s);
  std::ofstream(f.path() + "/plix/plix.cfg", std::ios::binary | std::ios::app) << std::string(60, '\x09');
  auto tm = StartIn(f, "");
  EXPECT_EQ(tm->Attr(2, 5), 0x05);
}

// A program that only loads and saves the settings.
void SaveDefaults(platform::Computer& c) {
  services::Settings settings;
  services::ConfigFile config(c, settings);
  config.loadSettings(c.dos.ProgramPsp());
  config.saveSettings();
}

TEST(Config, SavingTheDefaultsWritesTheDocumentedBytes) {
  FixtureFolder f;
  f.Folder("plix");
  platform::TestMachineOptions options;
  options.drives.drives[2] = f.path();
  platform::TestMachine tm(options, SaveDefaults);
  tm.Run();
  const std::string file = ReadFile(f.path() + "/plix/plix.cfg");
  ASSERT_EQ(file.size(), 340u);
  EXPECT_EQ(file.substr(0, 15), std::string("\x06\0\x02\0\x07\0\x03\0\x04\0\0\0\0\0\x01", 15));
  // Ten records of 31 bytes follow the first 15, ending at 15 + 31 * 10 = 325, where the last 15
  // bytes begin.
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(file.substr(15 + 31 * k, 31), std::string(15, ' ') + '\0' + std::string(15, ' ')) << k;
  EXPECT_EQ(file.substr(325), std::string("\x00\x02\x00\x00\x00\x03\x00\x07\x00\x0E\x00\x29\x00\x0D\x00", 15));
}

TEST(Config, OnMsDos2ThePlixVariableNamesTheFolder) {
  FixtureFolder f;
  f.Folder("cfg");
  f.Folder("work");
  services::Settings s;
  s.statusTextColor = 14;
  WriteConfig(f, s);
  std::rename((f.path() + "/plix/plix.cfg").c_str(), (f.path() + "/cfg/plix.cfg").c_str());
  platform::TestMachineOptions options;
  options.dosMajor = 2;
  options.dosMinor = 11;
  options.environment = {"PATH=C:\\", "PLIX=C:\\CFG"};
  options.drives.drives[2] = f.path();
  options.drives.currentDirectory = "WORK";
  auto tm = StartPlix(options);
  EXPECT_EQ(tm->Attr(2, 5), 0x0E);
}

TEST(Config, OnMsDos2WithoutThePlixVariableTheDefaultsHold) {
  FixtureFolder f;
  services::Settings s;
  s.statusTextColor = 14;
  WriteConfig(f, s);
  platform::TestMachineOptions options;
  options.dosMajor = 2;
  options.drives.drives[2] = f.path();
  auto tm = StartPlix(options);
  EXPECT_EQ(tm->Attr(2, 5), 0x03);
}

}  // namespace
