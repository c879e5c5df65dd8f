#include "dos/dos.h"

#include <sys/stat.h>

#include <string>

#include "machine/bios_data.h"
#include "machine/calendar.h"
#include "machine/machine.h"

namespace platform {
namespace {
constexpr std::size_t kMaxEnvironment = 32 * 1024;  // MS-DOS's limit for one block
constexpr std::uint16_t kPspEnvironment = 0x2C;
}

Dos::Dos(Machine& machine, Bios& bios, std::unique_ptr<PrinterDevice> printer)
    : machine_(machine),
      bios_(bios),
      printer_(std::move(printer)),
      arena_(machine.memory(), layout::kFirstMcb, static_cast<std::uint16_t>(machine.config().conventionalKB * 64)) {
  BuildProgramBlocks();
  machine_.AddTickObserver([this] { printer_->Idle(); });
}

// The environment block first, then the program's block with all the rest, as MS-DOS loads
// a program that asks for the most memory.
void Dos::BuildProgramBlocks() {
  const MachineConfig& cfg = machine_.config();
  std::string env;
  const std::string tail = cfg.dosMajor >= 3 ? std::string("\x01\x00", 2) + cfg.programPath + '\0' : "";
  for (const std::string& var : cfg.environment) {
    if (env.size() + var.size() + 2 + tail.size() > kMaxEnvironment) {
      environmentLeftOut_.push_back(var);
      continue;
    }
    env += var;
    env += '\0';
  }
  if (env.empty()) env += '\0';  // an empty block still ends with an empty string
  env += '\0';
  env += tail;

  Memory& mem = machine_.memory();
  const auto envParas = static_cast<std::uint16_t>((env.size() + 15) / 16);
  // Owner 8 (MS-DOS itself) until the program segment prefix is known: owner 0 means free.
  constexpr std::uint16_t kSystemOwner = 8;
  const Arena::Result envBlock = arena_.Allocate(envParas, kSystemOwner);
  const Arena::Result all = arena_.Allocate(0xFFFF, kSystemOwner);
  const Arena::Result prog = arena_.Allocate(all.largest, kSystemOwner);
  psp_ = prog.segment;
  for (std::size_t i = 0; i < env.size(); ++i)
    mem.Write8(envBlock.segment, i, static_cast<std::uint8_t>(env[i]));
  // Both blocks belong to the program.
  mem.Write16(static_cast<std::uint16_t>(envBlock.segment - 1), 1, psp_);
  mem.Write16(static_cast<std::uint16_t>(psp_ - 1), 1, psp_);

  mem.Write8(psp_, 0, 0xCD);  // INT 20h
  mem.Write8(psp_, 1, 0x20);
  mem.Write16(psp_, 2, static_cast<std::uint16_t>(cfg.conventionalKB * 64));
  mem.Write16(psp_, kPspEnvironment, envBlock.segment);
  for (std::uint16_t fcb : {0x5C, 0x6C})
    for (std::uint16_t i = 1; i < 12; ++i) mem.Write8(psp_, fcb + i, ' ');
  mem.Write8(psp_, 0x80, 0);
  mem.Write8(psp_, 0x81, 0x0D);
}

bool Dos::PrinterOutput(std::uint8_t byte) {
  machine_.Service();
  // A byte the printer does not take is a device error for the critical-error handler; a
  // printer that stays unreachable for a few seconds is given up on, so output never hangs.
  // Until output pauses for as long, each further byte is offered once only: the rest of a
  // job does not wait a few seconds a byte.
  constexpr std::int64_t kGiveUp = 3 * kNanosPerSecond;
  constexpr std::uint8_t kNotReady = 2, kDeviceError = 0x80, kWrite = 0x01, kRetry = 1;
  const std::int64_t start = machine_.Elapsed();
  if (printerGivenUpAt_ && start - *printerGivenUpAt_ < kGiveUp) {
    if (!printer_->Write(byte)) {
      printerGivenUpAt_ = start;
      return false;
    }
    printerGivenUpAt_.reset();
    return true;
  }
  printerGivenUpAt_.reset();
  while (!printer_->Write(byte)) {
    Registers regs;
    regs.ax = (kDeviceError | kWrite) << 8;
    regs.di = kNotReady;
    machine_.CallFar(machine_.Vector(0x24), regs);
    if ((regs.ax & 0xFF) != kRetry || machine_.Elapsed() - start >= kGiveUp) {
      printerGivenUpAt_ = machine_.Elapsed();
      return false;
    }
    machine_.IdlePoll(WaitKind::Time);
  }
  return true;
}

bool Dos::PrinterWritesTo(const std::string& hostPath) const {
  const std::string out = printer_->OutputFile();
  struct stat a {}, b {};
  return !out.empty() && stat(out.c_str(), &a) == 0 && stat(hostPath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void Dos::DirectConsoleOutput(std::uint8_t byte) {
  machine_.Service();
  bios_.ConsoleOutput(byte);
}

std::optional<std::uint8_t> Dos::DirectConsoleInput() {
  machine_.Service();
  if (machine_.IsZ100()) {
    if (auto b = machine_.TakeZ100Byte()) return b;
  } else {
    // An extended key comes as 00h and then its scan code.
    if (pendingScan_) {
      const std::uint8_t scan = *pendingScan_;
      pendingScan_.reset();
      return scan;
    }
    if (auto key = machine_.TakeIbmKey()) {
      if (key->ch == 0) pendingScan_ = key->scan;
      return key->ch;
    }
  }
  machine_.IdlePoll(WaitKind::Key);
  return std::nullopt;
}

DosDate Dos::GetDate() {
  machine_.Service();
  const LocalTime now = machine_.Now();
  return {static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.month),
          static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(DayOfWeek(now.year, now.month, now.day))};
}

TimeOfDay Dos::GetTime() {
  machine_.Service();
  const std::int64_t centis = machine_.TimeOfDayNanos() / 10'000'000;
  machine_.IdlePoll(WaitKind::Time);
  return {static_cast<std::uint8_t>(centis / 360000), static_cast<std::uint8_t>(centis / 6000 % 60),
          static_cast<std::uint8_t>(centis / 100 % 60), static_cast<std::uint8_t>(centis % 100)};
}

bool Dos::SetTime(const TimeOfDay& t) {
  machine_.Service();
  if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.hundredths > 99) return false;
  machine_.SetTimeOfDay(((t.hours * 60 + t.minutes) * 60 + t.seconds) * kNanosPerSecond +
                        std::int64_t{t.hundredths} * 10'000'000);
  return true;
}

std::pair<std::uint8_t, std::uint8_t> Dos::Version() {
  machine_.Service();
  return {machine_.config().dosMajor, machine_.config().dosMinor};
}

void Dos::SetVector(std::uint8_t n, FarPtr handler) {
  machine_.Service();
  machine_.SetVector(n, handler);
}

FarPtr Dos::GetVector(std::uint8_t n) {
  machine_.Service();
  return machine_.Vector(n);
}

Arena::Result Dos::Allocate(std::uint16_t paragraphs) {
  machine_.Service();
  return arena_.Allocate(paragraphs, psp_);
}

std::uint16_t Dos::Free(std::uint16_t segment) {
  machine_.Service();
  return arena_.Free(segment);
}

Arena::Result Dos::Resize(std::uint16_t segment, std::uint16_t paragraphs) {
  machine_.Service();
  return arena_.Resize(segment, paragraphs);
}

void Dos::Terminate(std::uint8_t code) {
  printer_->Close();
  machine_.Terminate(code);
}

}  // namespace platform
