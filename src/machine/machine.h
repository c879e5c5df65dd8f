#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "machine/host_keys.h"
#include "machine/memory.h"

namespace platform {

enum class MachineKind { IbmMono, IbmColor, IbmEga, Z100 };

// Fixed places of the emulated machine.
namespace layout {
constexpr std::uint16_t kBiosData = 0x0040;
constexpr std::uint16_t kZ100ConsoleData = 0x0060;  // what interrupt vector FFh points at
constexpr std::uint16_t kFirstMcb = 0x0700;         // below it: vectors, BIOS and DOS data
constexpr std::uint16_t kHandlerCode = 0xF600;      // far addresses handed out for handlers
constexpr FarPtr kBiosIret{0xFF53, 0xF000};         // the BIOS's do-nothing handler
constexpr FarPtr kZ100TimeOfDay{0x0024, 0x0040};    // the Z-100 BIOS time-of-day entry
constexpr std::uint16_t kMonoText = 0xB000, kColorText = 0xB800, kZ100Plane = 0xE000;

// The video memory of the two machines (rows and columns 0-based): the IBM text segment of a
// display, a cell's character byte in it (its attribute follows), and a Z-100 plane's byte
// for one scan line of a cell (a text row takes 2 KB, a scan line 128 bytes).
constexpr std::uint16_t TextSegment(bool monochrome) { return monochrome ? kMonoText : kColorText; }
constexpr std::uint32_t TextCell(int row, int col) { return static_cast<std::uint32_t>(row * 80 + col) * 2; }
constexpr std::uint32_t Z100PlaneByte(int row, int scan, int col) {
  return static_cast<std::uint32_t>(row * 0x800 + scan * 0x80 + col);
}
}  // namespace layout

// Register values passed to and from a handler reached through a far address.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};
using FarHandler = std::function<void(Registers&)>;

struct MachineConfig {
  MachineKind kind = MachineKind::IbmEga;
  std::uint32_t conventionalKB = 640;
  std::uint8_t dosMajor = 3, dosMinor = 30;
  std::vector<std::string> environment;           // NAME=value strings for the program
  std::string programPath = "C:\\PLIX\\PLIX.EXE";  // the program's own file, in DOS form
  std::string shell = "/bin/sh";                  // the host's command interpreter
  bool strict = false;  // the MS-DOS behaviour exactly where Linux would otherwise differ (PLIX_STRICT)
  std::string lastFolderFile;                     // where the current folder is written at exit; "" for nowhere
};

// One tone as the speaker (or the Z-100 beeper, or the bell) played it.
struct Tone {
  enum class Source { Speaker, KeyboardBeep, Bell };
  struct Segment {
    double hz = 0;
    std::uint64_t ticks = 0;  // timer ticks the pitch lasted
  };
  Source source = Source::Speaker;
  std::uint64_t startTick = 0;
  std::vector<Segment> segments;
};

// Thrown by Terminate to unwind the program's stack; only the runner catches it.
struct ProgramEnded {
  int code;
};

// Thrown at a wait for a key when the program, asked to end, has been given Escape after
// Escape and still waits: the program catches it where it can end with its exit work.
struct EndUnheeded {};

// The emulated hardware: memory, ports, timer, keyboard, speaker and the interrupt vectors.
class Machine {
 public:
  Machine(const MachineConfig& config, Host& host);

  const MachineConfig& config() const { return config_; }
  MachineKind kind() const { return config_.kind; }
  bool IsZ100() const { return config_.kind == MachineKind::Z100; }
  bool Strict() const { return config_.strict; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Host& host() { return host_; }

  // Interrupt vectors and the handlers behind far addresses.
  FarPtr Vector(std::uint8_t n) const { return memory_.ReadFar(0, n * 4); }
  void SetVector(std::uint8_t n, FarPtr p) { memory_.WriteFar(0, n * 4, p); }
  FarPtr RegisterHandler(FarHandler handler);
  void SetHandlerAt(FarPtr at, FarHandler handler);
  // Calls the code at a far address; an address without a handler returns at once.
  void CallFar(FarPtr at, Registers& regs);

  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interruptsEnabled_; }

  // Delivers the timer ticks that are due; every BIOS and DOS service calls it.
  void Service();
  // A poll that found nothing: after a few in a row, give the host a chance to block until
  // the next tick (or a key), so that polling loops use no CPU.
  void IdlePoll(WaitKind kind);
  // Blocks until a key arrives or the next tick (or batch of ticks) is due, then delivers
  // due ticks.
  void WaitForKeyOrTick();
  std::uint64_t TicksDelivered() const { return ticksDelivered_; }
  // Nanoseconds on the machine's clock: the host's, run ahead by the waits skipped once the
  // program is asked to end.
  std::int64_t Elapsed() const { return host_.Elapsed() + skipped_; }
  // How often the program has waited for a key: the count tells one command from the next.
  std::uint64_t KeyWaits() const { return keyWaits_; }
  void AddTickObserver(std::function<void()> observer) { tickObservers_.push_back(std::move(observer)); }

  // Time of day as the system keeps it (set time moves it), and today's date.
  std::int64_t TimeOfDayNanos();
  LocalTime Now();
  void SetTimeOfDay(std::int64_t nanosOfDay);

  // Keyboard: key events in, as each machine's keyboard delivers them.
  void PushKey(const HostKey& key);
  void PushIbmKey(PcKeyEvent e) { ibmKeys_.push_back({e}); }
  void PushZ100Bytes(std::string_view bytes);
  bool KeyAvailable() const;
  std::optional<PcKeyEvent> TakeIbmKey();
  std::optional<std::uint8_t> TakeZ100Byte();
  // The character the host typed for the key (or Z-100 byte) last taken, 0 for a key that is
  // none: a program can tell a character of the code page from a look-alike typed for it.
  char32_t TypedCharacter() const { return typed_; }
  // A character that code page 437 lacks has no key on either machine and is dropped, unless
  // a program asks for such characters: while it does, each comes as a key that no keyboard
  // has (the IBM PC's character 0 with scan code 0, the Z-100's ESC and "?"), which
  // TypedCharacter names.
  void TakeUnshownCharacters(bool on) { unshownWanted_ = on; }

  // Ports.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  std::uint8_t CrtcRegister(int index) const { return crtc_[index & 31]; }
  std::uint8_t VideoControl() const { return videoControl_; }

  // Sounds.
  void StartTone(Tone::Source source, double hz);
  void StopTone();
  const std::vector<Tone>& tones() const { return tones_; }

  // Everything the program sent to the console driver (MS-DOS console output).
  std::string& consoleLog() { return consoleLog_; }
  const std::string& consoleLog() const { return consoleLog_; }

  [[noreturn]] void Terminate(int code);

  // The host asks the program to end (the signal that asked, or SIGHUP for the terminal's
  // hang-up); the first request counts. From then on no key typed reaches the program, queued
  // or not, every wait for a key gets Escape, which leaves every question, and time passes
  // without waiting (tones, pauses): the program saves what would be lost and ends at once.
  void RequestEnd(int signal);
  int EndRequested() const { return endRequest_; }
  // Lines for the user that the host shows once the program's screen is gone.
  std::vector<std::string>& farewell() { return farewell_; }
  const std::vector<std::string>& farewell() const { return farewell_; }

 private:
  std::uint64_t TicksAt(std::int64_t elapsed) const;
  std::int64_t TickTime(std::uint64_t tick) const;
  std::uint64_t KeyWaitBatch() const;
  bool DeliverDueTicks();  // false when none was due
  void WaitUntil(WaitKind kind, std::int64_t until);
  void QueueKey(const HostKey& key);
  void DeliverTick();
  void SpeakerChanged();

  MachineConfig config_;
  Host& host_;
  Memory memory_;
  LocalTime start_;
  std::int64_t timeOffset_ = 0;

  std::map<std::uint32_t, FarHandler> handlers_;
  std::uint16_t nextHandlerOffset_ = 0;
  bool interruptsEnabled_ = true;
  bool inTick_ = false;
  std::uint64_t ticksDelivered_ = 0;
  int idlePolls_ = 0;
  std::int64_t tickPhase_ = 0;  // the timer runs this far ahead of the host's clock
  bool tickPhaseSet_ = false;
  bool keyTakenSinceWait_ = false;
  std::uint64_t keyWaits_ = 0;
  std::vector<std::function<void()>> tickObservers_;

  // Queued keys with the characters typed for them; `unshown`: a character the code page lacks.
  struct QueuedKey {
    PcKeyEvent event;
    char32_t typed = 0;
    bool unshown = false;
  };
  struct QueuedByte {
    std::uint8_t byte;
    char32_t typed = 0;
    bool unshown = false;
  };
  template <typename Queue>
  bool Takes(Queue& queue);
  std::deque<QueuedKey> ibmKeys_;
  std::deque<QueuedByte> z100Bytes_;
  char32_t typed_ = 0;
  bool unshownWanted_ = false;

  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t crtcIndex_ = 0;
  bool retraceBit_ = false;
  std::uint8_t videoControl_ = 0;

  std::uint8_t port61_ = 0;
  std::uint16_t divisor_ = 0;
  bool divisorHighNext_ = false;
  bool toneOn_ = false;
  std::uint64_t segmentStart_ = 0;
  std::vector<Tone> tones_;

  std::string consoleLog_;
  int endRequest_ = 0;
  int endEscapes_ = 0;        // Escapes given since the request
  std::int64_t skipped_ = 0;  // waited for without waiting, since the request
  std::vector<std::string> farewell_;
};

// RAII: interrupts disabled for a scope.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& m) : m_(m), was_(m.InterruptsEnabled()) { m_.DisableInterrupts(); }
  ~InterruptsOff() {
    if (was_) m_.EnableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& m_;
  bool was_;
};

}  // namespace platform
