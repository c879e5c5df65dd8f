#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Machine;

// Local calendar date and time of day.
struct LocalTime {
  int year = 1980, month = 1, day = 1;
  std::int64_t nanosOfDay = 0;
};

// What the machine is waiting for when it gives the host a chance to block.
enum class WaitKind {
  Key,   // the program waits for a key
  Time,  // the program waits for time to pass (a pause, a tick)
};

// A program that the emulated program loads and runs (MS-DOS function 4Bh), as the host
// is to run it.
struct ChildProgram {
  // What the program passed.
  std::string dosPath;
  std::string tail;  // the tail's characters (its count is their number)
  std::array<std::uint8_t, 16> fcb1{}, fcb2{};
  std::vector<std::string> environment;  // the copy of the environment's strings
  // How the host runs it: argv[0] is the host file; for the command interpreter with
  // "/C line" it is {shell, "-c", line}.
  std::vector<std::string> argv;
  std::string hostFolder;  // the host folder of the current DOS directory
};

// How a child run went.
enum class ChildOutcome { Ran, NotFound, NoMemory, Failed };

// The outside world behind the emulated machine: the terminal front end for users, the test
// machine for tests.
class Host {
 public:
  virtual ~Host() = default;
  // Local date and time when the machine starts.
  virtual LocalTime StartTime() = 0;
  // Nanoseconds since the machine started (monotonic).
  virtual std::int64_t Elapsed() = 0;
  // Blocks until keys may have arrived (pushed into the machine) or until `until` (on the
  // Elapsed clock) has come.
  virtual void Wait(Machine& machine, WaitKind kind, std::int64_t until) = 0;
  // The screen may have changed: show it (at most once a tick, and before a key wait).
  virtual void Present(Machine& machine) = 0;
  // A tone or the bell started.
  virtual void Bell() = 0;
  // Runs a child program with the terminal (or whatever the host has) given to it; returns
  // once it has ended.
  virtual ChildOutcome RunChild(Machine& machine, const ChildProgram& child) = 0;
  // The program has terminated with this code.
  virtual void Terminated(Machine& machine, int code) = 0;
};

}  // namespace platform
