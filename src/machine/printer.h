#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The device behind MS-DOS printer output.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // False when the byte could not be delivered (a device error).
  virtual bool Write(std::uint8_t byte) = 0;
  // Called on every timer tick: a printer may hand over a job that has gone quiet.
  virtual void Idle() {}
  // The program ends: hand over what is left.
  virtual void Close() {}
  // The host file the output is appended to, when it goes to one.
  virtual std::string OutputFile() const { return ""; }
};

// Keeps every byte, for tests; an offline printer takes none.
class MemoryPrinter : public PrinterDevice {
 public:
  bool Write(std::uint8_t byte) override {
    if (offline) return false;
    bytes.push_back(static_cast<char>(byte));
    return true;
  }
  std::string bytes;
  bool offline = false;
};

// The host's printer as the setting names it: a file, "|command" (a job is piped to the
// command's input), or empty for the system's spooler (lp, else lpr) when one is installed,
// else a file in the user's data folder. A job is handed over at a form feed, after two
// seconds without output, and at exit.
std::unique_ptr<PrinterDevice> MakeHostPrinter(const std::string& setting);

}  // namespace platform
