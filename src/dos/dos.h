#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/arena.h"
#include "machine/bios.h"
#include "machine/machine.h"
#include "machine/printer.h"

namespace platform {

struct DosDate {
  std::uint16_t year = 1980;
  std::uint8_t month = 1, day = 1, dayOfWeek = 0;
};

// The MS-DOS services (interrupt 21h) that the program uses, with the program segment
// prefix and the environment block that MS-DOS builds when it loads the program.
class Dos {
 public:
  Dos(Machine& machine, Bios& bios, std::unique_ptr<PrinterDevice> printer);

  // The program segment prefix of the running program (what the program finds in DS at entry).
  std::uint16_t ProgramPsp() const { return psp_; }

  bool PrinterOutput(std::uint8_t byte);                 // 05h; false: the printer gave up
  // Whether the printer's output goes to this host file (the same device and inode).
  bool PrinterWritesTo(const std::string& hostPath) const;
  void DirectConsoleOutput(std::uint8_t byte);           // 06h, DL below FFh
  std::optional<std::uint8_t> DirectConsoleInput();      // 06h, DL = FFh: never waits
  DosDate GetDate();                                     // 2Ah
  TimeOfDay GetTime();                                   // 2Ch
  bool SetTime(const TimeOfDay& t);                      // 2Dh; false for an invalid time
  std::pair<std::uint8_t, std::uint8_t> Version();       // 30h: major, minor
  void SetVector(std::uint8_t n, FarPtr handler);        // 25h
  FarPtr GetVector(std::uint8_t n);                      // 35h
  [[nodiscard]] Arena::Result Allocate(std::uint16_t paragraphs);      // 48h
  [[nodiscard]] std::uint16_t Free(std::uint16_t segment);             // 49h: 0 or an error code
  [[nodiscard]] Arena::Result Resize(std::uint16_t segment, std::uint16_t paragraphs);  // 4Ah
  [[noreturn]] void Terminate(std::uint8_t code);        // 4Ch
  // 29h: parses a file name at `text` into the file control block at `fcb` (option bit 0:
  // skip leading separators); returns where parsing stopped and AL (1 when wildcards).
  std::pair<FarPtr, std::uint8_t> ParseFileName(FarPtr text, FarPtr fcb, std::uint8_t options);

  Arena& arena() { return arena_; }
  // The environment strings that did not fit the block; a child still gets them.
  const std::vector<std::string>& EnvironmentLeftOut() const { return environmentLeftOut_; }

 private:
  void BuildProgramBlocks();

  Machine& machine_;
  Bios& bios_;
  std::unique_ptr<PrinterDevice> printer_;
  std::optional<std::int64_t> printerGivenUpAt_;  // when the printer last failed a byte after its retries
  Arena arena_;
  std::uint16_t psp_ = 0;
  std::optional<std::uint8_t> pendingScan_;
  std::vector<std::string> environmentLeftOut_;
};

}  // namespace platform
