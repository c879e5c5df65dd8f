#include "services/config.h"

#include <cstring>
#include <string>

#include "services/program_memory.h"

namespace services {

static_assert(ConfigFile::kImageSize <= image::kConfigBuffer.size, "PLIX.CFG does not fit its buffer");

namespace {

// Stores the low byte first and moves the caller's pointer on, so calls in a row lay out
// consecutive fields: 0x0102 becomes 02 01.
void PutWord(std::uint8_t*& p, std::uint16_t v) {
  *p++ = static_cast<std::uint8_t>(v);
  *p++ = static_cast<std::uint8_t>(v >> 8);
}
std::uint16_t GetWord(const std::uint8_t*& p) {
  const auto v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
  p += 2;
  return v;
}

// With the ending zero this fills the 80 bytes of configPath exactly.
constexpr std::size_t kMaxConfigPath = 79;

}  // namespace

// The order here is the file format, and FromBytes must match it. Six words, three bytes and ten
// keys of 31 bytes make 12 + 3 + 310 = 325, which is kSize; a new field changes all three.
void Settings::ToBytes(std::uint8_t* out) const {
  for (std::uint16_t c : {directoryColor, executableColor, otherFileColor, statusTextColor, graphicsColor,
                          backgroundColor})
    PutWord(out, c);
  *out++ = dirSort;
  *out++ = dirShow;
  *out++ = execWait;
  for (const MacroKey& key : macroKeys) {
    out = std::copy(key.prefix.begin(), key.prefix.end(), out);
    *out++ = key.fnExtMode;
    out = std::copy(key.suffix.begin(), key.suffix.end(), out);
  }
}

void Settings::FromBytes(const std::uint8_t* in) {
  for (std::uint16_t* c : {&directoryColor, &executableColor, &otherFileColor, &statusTextColor, &graphicsColor,
                           &backgroundColor})
    *c = GetWord(in);
  dirSort = *in++;
  dirShow = *in++;
  execWait = *in++;
  for (MacroKey& key : macroKeys) {
    // Within a key's 31 bytes the prefix takes 0 to 14, the mode byte 15 and the suffix 16 to 30.
    std::copy(in, in + 15, key.prefix.begin());
    key.fnExtMode = in[15];
    std::copy(in + 16, in + 31, key.suffix.begin());
    in += 31;
  }
}

// One byte and seven words make the 15 bytes of kSize; FromBytes reads them in the same order.
void EditorSettings::ToBytes(std::uint8_t* out) const {
  *out++ = enhancedVideo;
  for (std::uint16_t v : {editForegroundColor, editBackgroundColor, editGraphicsColor, editStatusLineColor,
                          editHiliteColor, verticalSplit, horizontalSplit})
    PutWord(out, v);
}

void EditorSettings::FromBytes(const std::uint8_t* in) {
  enhancedVideo = *in++;
  for (std::uint16_t* v : {&editForegroundColor, &editBackgroundColor, &editGraphicsColor, &editStatusLineColor,
                           &editHiliteColor, &verticalSplit, &horizontalSplit})
    *v = GetWord(in);
}

ConfigFile::ConfigFile(platform::Computer& computer, Settings& settings) : computer_(computer), settings_(settings) {
  // Starting from defaults means that a missing or short file still leaves a complete image to
  // decode and to save.
  Settings{}.ToBytes(ConfigImage.data());
  EditorSettings{}.ToBytes(ConfigImage.data() + Settings::kSize);
}

bool ConfigFile::findEnvironmentVariable(std::uint16_t psp, const char* name, std::string& value) const {
  const platform::Memory& mem = computer_.machine.memory();
  // The word at 2Ch of the program segment prefix is the environment's segment.
  const std::uint16_t env = mem.Read16(psp, 0x2C);
  // The block's size stands in its memory control block, the paragraph before it; nothing
  // beyond it is read, however long the strings in it are.
  const std::uint32_t size = std::uint32_t{mem.Read16(static_cast<std::uint16_t>(env - 1), 3)} * 16;
  const auto at = [&](std::uint32_t i) { return mem.Read8(env, i); };
  const std::size_t n = std::strlen(name);
  for (std::uint32_t start = 0; start < size;) {
    std::size_t i = 0;
    while (i < n && start + i < size && at(start + i) == static_cast<std::uint8_t>(name[i])) ++i;
    // The search goes on from where the comparison stopped, not past it. The name holds no zero
    // byte, so a string shorter than it, such as PLI, stops the comparison on its own terminator,
    // which is then still found.
    std::uint32_t p = static_cast<std::uint32_t>(start + i);
    if (i == n) {
      value.clear();
      for (; p < size && at(p) != 0; ++p) value += static_cast<char>(at(p));
      // A value that runs to the block's end without a terminator counts as not defined, though
      // the text read so far is left in the caller's string.
      return p < size;
    }
    while (p < size && at(p) != 0) ++p;
    // A second zero after a string's terminator ends the environment.
    if (p + 1 >= size || at(p + 1) == 0) return false;
    start = p + 1;
  }
  return false;
}

void ConfigFile::loadSettings(std::uint16_t psp) {
  if (configLoaded) return;
  // Set before the attempt, so a failed load is not tried again.
  configLoaded = true;
  std::string path;
  if (computer_.dos.Version().first >= 3) {
    // After the environment's last string: an empty string, a count, the program's own path.
    const platform::Memory& mem = computer_.machine.memory();
    const std::uint16_t env = mem.Read16(psp, 0x2C);
    std::uint16_t p = 0;
    while (!(mem.Read8(env, p) == 0 && mem.Read8(env, p + 1) == 0)) ++p;
    std::string program;
    // p is on the last string's terminator; the empty string is at p + 1, the count word at p + 2,
    // and the path starts at p + 4.
    for (std::uint16_t q = static_cast<std::uint16_t>(p + 4); mem.Read8(env, q) != 0; ++q)
      program += static_cast<char>(mem.Read8(env, q));
    // Keeps everything up to the last backslash: C:\UTIL\X.EXE gives C:\UTIL\PLIX.CFG. Without a
    // backslash, rfind's npos + 1 wraps to 0 and the bare file name remains.
    path = program.substr(0, program.rfind('\\') + 1) + "PLIX.CFG";
  } else {
    std::string value;
    if (!findEnvironmentVariable(psp, "PLIX=", value)) return;
    // A: becomes A:\PLIX.CFG, and an empty value gives the root of the current drive.
    path = value + (!value.empty() && value.back() == '\\' ? "" : "\\") + "PLIX.CFG";
  }
  if (path.size() > kMaxConfigPath) return;  // no room for it: the defaults stay and cannot be saved
  std::memcpy(configPath, path.c_str(), path.size() + 1);
  // Known even if the open below fails, so that a first save can create the file.
  configPathKnown = true;

  platform::DosFiles& files = computer_.files;
  const platform::DosResult<std::uint16_t> file = files.Open(configPath, 0);
  if (!file.ok()) return;
  const platform::FarPtr buffer{image::kConfigBuffer.offset, psp};
  const platform::DosResult<std::uint16_t> read = files.Read(file.value, buffer, kImageSize);
  (void)files.Close(file.value);
  const platform::Memory& mem = computer_.machine.memory();
  // Copies just the bytes that were read: a file of 325 bytes leaves the editor's defaults in
  // place.
  for (std::uint16_t i = 0; i < read.value && i < kImageSize; ++i)
    ConfigImage[i] = mem.Read8(psp, image::kConfigBuffer.offset + i);
  settings_.FromBytes(ConfigImage.data());
}

void ConfigFile::saveSettings() {
  // Replaces the first 325 bytes only; the editor's part is written as it stands in the image.
  settings_.ToBytes(ConfigImage.data());
  writeConfigFile();
}

void ConfigFile::writeConfigFile() {
  platform::DosFiles& files = computer_.files;
  // Written beside the old file, which is replaced only by a complete new one.
  const platform::DosResult<std::uint16_t> file = files.CreateReplacement(configPath);
  if (!file.ok()) return;
  const std::uint16_t psp = computer_.dos.ProgramPsp();
  platform::Memory& mem = computer_.machine.memory();
  for (std::uint16_t i = 0; i < kImageSize; ++i)
    mem.Write8(psp, image::kConfigBuffer.offset + i, ConfigImage[i]);
  const platform::DosResult<std::uint16_t> written = files.Write(file.value, {image::kConfigBuffer.offset, psp}, kImageSize);
  // A full disk can give a successful call with fewer bytes written, so the count is checked too
  // before the old file is replaced.
  if (written.ok() && written.value == kImageSize)
    (void)files.CommitReplacement(file.value);
  else
    (void)files.Close(file.value);
}

}  // namespace services
