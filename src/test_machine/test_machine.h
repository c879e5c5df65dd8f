#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/computer.h"
#include "machine/screen_snapshot.h"

namespace platform {

struct TestMachineOptions {
  MachineKind kind = MachineKind::IbmColor;
  std::uint32_t conventionalKB = 640;
  std::uint8_t dosMajor = 3, dosMinor = 30;
  std::vector<std::string> environment;
  std::string programPath = "C:\\PLIX\\PLIX.EXE";
  LocalTime start{2026, 12, 23, 10LL * 3600 * 1'000'000'000};
  DriveSetup drives;  // no folders: every drive is without a medium or invalid
  std::string shell = "/bin/sh";
  bool strict = false;  // as PLIX_STRICT=1
  std::string lastFolderFile;  // as --last-dir names it
  // What a child program run does: run the host command for real (its output discarded),
  // or only pretend, or fail to load.
  enum class Child { Run, Pretend, NotFound, NoMemory, Failed } child = Child::Pretend;
  // The host printer as PLIX_PRINTER names one; empty: the output is kept for PrinterBytes.
  std::string hostPrinter;
};

// A headless machine for tests: deterministic, with virtual time. The program runs on a
// thread of its own, but only ever while the test waits, so the two never run at once.
class TestMachine : private Host {
 public:
  using Program = std::function<void(Computer&)>;
  TestMachine(TestMachineOptions options, Program program);
  ~TestMachine() override;
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Runs the program until it waits for a key with none queued, or ends.
  void Run();
  // Queues keys: each character of `text` as typed (\r Return, \x1b Escape, \b Backspace,
  // \t Tab), then runs.
  void Type(std::string_view text);
  void Press(const HostKey& key);
  // Raw key events as each machine's keyboard delivers them, then runs.
  void PressIbm(PcKeyEvent event);
  void PressZ100(std::string_view bytes);
  // Lets virtual time pass while the program waits for keys.
  void Advance(double seconds);
  // Asks the program to end, as a signal does on a terminal (keys queued are dropped), then runs.
  void RequestEnd(int signal);

  ScreenSnapshot Screen() const { return TakeSnapshot(computer_->machine); }
  // Row 1-25 as UTF-8 text of 80 characters.
  std::string Row(int row) const;
  std::uint8_t Attr(int row, int col) const { return Screen().at(row - 1, col - 1).attr; }
  const std::vector<Tone>& Tones() const { return computer_->machine.tones(); }
  const std::string& PrinterBytes() const { return printer_->bytes; }
  void SetPrinterOffline(bool offline) {
    if (printer_) printer_->offline = offline;
  }
  const std::string& ConsoleBytes() const { return computer_->machine.consoleLog(); }
  std::optional<int> ExitCode() const { return exitCode_; }
  // Every child program the program ran, in order.
  const std::vector<ChildProgram>& Children() const { return children_; }
  void SetChildOutcome(TestMachineOptions::Child outcome) { options_.child = outcome; }
  bool Ended() const { return ended_; }
  Computer& computer() { return *computer_; }
  const Computer& computer() const { return *computer_; }
  // Virtual seconds since the machine started.
  double Seconds() const { return static_cast<double>(now_) / 1e9; }

  // The test machines that exist now, oldest first: a failing test shows their screens.
  static std::vector<const TestMachine*> Live();

  static HostKey Key(HostKeyType type) { return HostKey{type}; }
  static HostKey Alt(char letter) { return HostKey{HostKeyType::Char, static_cast<char32_t>(letter), 0, false, false, true}; }
  static HostKey F(int n) { return HostKey{HostKeyType::F, 0, n}; }

 private:
  // Host
  LocalTime StartTime() override { return options_.start; }
  std::int64_t Elapsed() override { return now_; }
  void Wait(Machine& machine, WaitKind kind, std::int64_t until) override;
  void Present(Machine&) override {}
  void Bell() override {}
  void Terminated(Machine&, int code) override { exitCode_ = code; }
  ChildOutcome RunChild(Machine& machine, const ChildProgram& child) override;

  void HandToTest();

  TestMachineOptions options_;
  Program program_;
  MemoryPrinter* printer_ = nullptr;
  std::unique_ptr<Computer> computer_;
  std::int64_t now_ = 0;
  std::int64_t target_ = 0;
  std::optional<int> exitCode_;
  std::vector<ChildProgram> children_;

  std::mutex mutex_;
  std::condition_variable turn_;
  bool programTurn_ = false;
  bool ended_ = false;
  bool shutdown_ = false;
  std::thread thread_;
};

}  // namespace platform
