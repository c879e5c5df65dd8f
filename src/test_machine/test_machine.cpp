#include "test_machine/test_machine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "machine/cp437.h"

namespace platform {
namespace {
// Thrown by HandToTest to unwind the program's stack when the machine is destroyed; the thread
// function in Run catches it.
struct Shutdown {};

std::mutex liveMutex;
std::vector<const TestMachine*> live;
}  // namespace

std::vector<const TestMachine*> TestMachine::Live() {
  std::lock_guard lock(liveMutex);
  return live;
}

TestMachine::TestMachine(TestMachineOptions options, Program program)
    : options_(std::move(options)), program_(std::move(program)) {
  MachineConfig config;
  config.kind = options_.kind;
  config.conventionalKB = options_.conventionalKB;
  config.dosMajor = options_.dosMajor;
  config.dosMinor = options_.dosMinor;
  config.environment = options_.environment;
  config.programPath = options_.programPath;
  config.shell = options_.shell;
  config.strict = options_.strict;
  config.lastFolderFile = options_.lastFolderFile;
  std::unique_ptr<PrinterDevice> printer;
  if (options_.hostPrinter.empty()) {
    auto memory = std::make_unique<MemoryPrinter>();
    printer_ = memory.get();
    printer = std::move(memory);
  } else {
    printer = MakeHostPrinter(options_.hostPrinter);
  }
  computer_ = std::make_unique<Computer>(config, static_cast<Host&>(*this), std::move(printer), options_.drives);
  std::lock_guard lock(liveMutex);
  live.push_back(this);
}

// Leaves the live list first, then wakes a program blocked in HandToTest, which throws Shutdown so
// that the thread can be joined. Destroying a std::thread that is still joinable would terminate
// the process.
TestMachine::~TestMachine() {
  {
    std::lock_guard lock(liveMutex);
    std::erase(live, this);
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    programTurn_ = true;
  }
  turn_.notify_all();
  thread_.join();
}

void TestMachine::Run() {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  programTurn_ = true;
  if (!thread_.joinable()) {
    thread_ = std::thread([this] {
      {
        std::unique_lock threadLock(mutex_);
        // programTurn_ is already true here, but taking the mutex holds the thread back until Run
        // sleeps on turn_.
        turn_.wait(threadLock, [this] { return programTurn_; });
      }
      try {
        RunProgram(*computer_, program_);
      } catch (const Shutdown&) {
      }
      std::lock_guard endLock(mutex_);
      ended_ = true;
      programTurn_ = false;
      turn_.notify_all();
    });
  }
  turn_.notify_all();
  turn_.wait(lock, [this] { return !programTurn_; });
}

// Runs on the program's thread.
void TestMachine::Wait(Machine& machine, WaitKind kind, std::int64_t until) {
  if (kind == WaitKind::Time) {
    // No real sleep: the clock jumps to `until`, and a time already past leaves it alone.
    now_ = std::max(now_, until);
    return;
  }
  if (machine.KeyAvailable()) return;
  // During Advance the program gets its timeouts one by one: with the target at 2 s and `until` at
  // 0.5 s, now_ becomes 0.5 s and the program goes on. Once the target is reached, the test gets
  // the turn.
  if (target_ > now_) {
    now_ = std::min(until, target_);
    return;
  }
  HandToTest();
}

ChildOutcome TestMachine::RunChild(Machine&, const ChildProgram& child) {
  children_.push_back(child);
  switch (options_.child) {
    case TestMachineOptions::Child::Pretend: return ChildOutcome::Ran;
    case TestMachineOptions::Child::NotFound: return ChildOutcome::NotFound;
    case TestMachineOptions::Child::NoMemory: return ChildOutcome::NoMemory;
    case TestMachineOptions::Child::Failed: return ChildOutcome::Failed;
    case TestMachineOptions::Child::Run: break;
  }
  std::vector<char*> argv;
  // These pointers borrow the strings of `child`, so they hold only during this call; posix_spawn
  // wants them non-const and ended by a null.
  for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = child.environment;
  std::vector<char*> env;
  for (std::string& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, child.hostFolder.c_str());
  pid_t pid;
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return ChildOutcome::Failed;
  int status = 0;
  // Blocks in real time while virtual time stands still. The exit status is not passed on: a child
  // that was started counts as Ran whatever it returned.
  waitpid(pid, &status, 0);
  return ChildOutcome::Ran;
}

void TestMachine::HandToTest() {
  std::unique_lock lock(mutex_);
  programTurn_ = false;
  turn_.notify_all();
  turn_.wait(lock, [this] { return programTurn_; });
  if (shutdown_) throw Shutdown{};
}

void TestMachine::Type(std::string_view text) {
  for (char c : text) {
    HostKey key;
    switch (c) {
      case '\r': key.type = HostKeyType::Enter; break;
      case '\x1b': key.type = HostKeyType::Escape; break;
      case '\b': key.type = HostKeyType::Backspace; break;
      case '\t': key.type = HostKeyType::Tab; break;
      default: key.ch = static_cast<unsigned char>(c); break;
    }
    computer_->machine.PushKey(key);
  }
  Run();
}

void TestMachine::Press(const HostKey& key) {
  computer_->machine.PushKey(key);
  Run();
}

void TestMachine::PressIbm(PcKeyEvent event) {
  computer_->machine.PushIbmKey(event);
  Run();
}

void TestMachine::PressZ100(std::string_view bytes) {
  computer_->machine.PushZ100Bytes(bytes);
  Run();
}

void TestMachine::Advance(double seconds) {
  target_ = now_ + static_cast<std::int64_t>(seconds * 1e9);
  Run();
  // Covers a program that ended before the target; a Time wait may also have moved now_ beyond it,
  // which is kept.
  now_ = std::max(now_, target_);
}

void TestMachine::RequestEnd(int signal) {
  computer_->machine.RequestEnd(signal);
  Run();
}

std::string TestMachine::Row(int row) const {
  const ScreenSnapshot shot = Screen();
  std::string text;
  for (int c = 0; c < 80; ++c) {
    // `row` counts from 1, the snapshot from 0. A character outside ASCII takes several bytes, so
    // the text can be longer than 80 bytes.
    AppendUtf8(text, Cp437ToUnicode(shot.at(row - 1, c).ch));
  }
  return text;
}

}  // namespace platform
