#include "machine/machine.h"

#include <algorithm>

#include "machine/bios_data.h"
#include "machine/calendar.h"
#include "machine/cp437.h"

namespace platform {
namespace {

constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // the IBM BIOS's count at midnight
constexpr unsigned __int128 kPitHz = 1193180;
constexpr int kIdlePollLimit = 16;     // polls in a row that still return at once
constexpr std::uint64_t kMaxCatchUp = 36;  // ticks delivered at once after a stall
// While the program only waits for a key, ticks are delivered in batches whose first tick
// is late by less than this, so that an idle program rarely wakes the host.
constexpr std::int64_t kMaxBatchDelay = 250'000'000;
// Escapes given to a program asked to end before it is taken to be stuck at a question.
constexpr int kEndEscapes = 16;

std::uint32_t TicksForTimeOfDay(std::int64_t nanos) {
  return static_cast<std::uint32_t>(static_cast<unsigned __int128>(nanos) * kPitHz /
                                    (65536ull * 1'000'000'000ull));
}

}  // namespace

Machine::Machine(const MachineConfig& config, Host& host) : config_(config), host_(host) {
  start_ = host_.StartTime();
  for (int n = 0; n < 256; ++n) SetVector(static_cast<std::uint8_t>(n), layout::kBiosIret);
  InitBiosData(*this);
}

FarPtr Machine::RegisterHandler(FarHandler handler) {
  const FarPtr at{nextHandlerOffset_, layout::kHandlerCode};
  nextHandlerOffset_ = static_cast<std::uint16_t>(nextHandlerOffset_ + 16);
  SetHandlerAt(at, std::move(handler));
  return at;
}

void Machine::SetHandlerAt(FarPtr at, FarHandler handler) {
  handlers_[Memory::Linear(at.segment, at.offset)] = std::move(handler);
}

void Machine::CallFar(FarPtr at, Registers& regs) {
  auto it = handlers_.find(Memory::Linear(at.segment, at.offset));
  if (it != handlers_.end()) it->second(regs);
}

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
  Service();
}

std::uint64_t Machine::TicksAt(std::int64_t elapsed) const {
  elapsed += tickPhase_;
  if (IsZ100()) return static_cast<std::uint64_t>(elapsed / 10'000'000);
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed) * kPitHz /
                                    (65536ull * 1'000'000'000ull));
}

std::int64_t Machine::TickTime(std::uint64_t tick) const {
  if (IsZ100()) return static_cast<std::int64_t>(tick) * 10'000'000 - tickPhase_;
  const unsigned __int128 num = static_cast<unsigned __int128>(tick) * 65536ull * 1'000'000'000ull;
  return static_cast<std::int64_t>((num + kPitHz - 1) / kPitHz) - tickPhase_;
}

void Machine::Service() {
  if (DeliverDueTicks()) host_.Present(*this);
}

bool Machine::DeliverDueTicks() {
  if (inTick_ || !interruptsEnabled_) return false;
  const std::uint64_t due = TicksAt(Elapsed());
  if (due <= ticksDelivered_) return false;
  if (due - ticksDelivered_ > kMaxCatchUp) ticksDelivered_ = due - 1;
  while (ticksDelivered_ < due) {
    ++ticksDelivered_;
    DeliverTick();
  }
  idlePolls_ = 0;
  return true;
}

void Machine::DeliverTick() {
  inTick_ = true;
  interruptsEnabled_ = false;
  Registers regs;
  if (IsZ100()) {
    for (auto& observer : tickObservers_) observer();
    CallFar(Vector(0x51), regs);
  } else {
    std::uint32_t count = memory_.Read32(layout::kBiosData, bda::kTickCount) + 1;
    if (count >= kTicksPerDay) {
      count = 0;
      memory_.Write8(layout::kBiosData, bda::kMidnight, 1);
      ++start_.day;  // rolled over below in Now()
    }
    memory_.Write32(layout::kBiosData, bda::kTickCount, count);
    for (auto& observer : tickObservers_) observer();
    CallFar(Vector(0x1C), regs);
  }
  interruptsEnabled_ = true;
  inTick_ = false;
}

void Machine::IdlePoll(WaitKind kind) {
  if (++idlePolls_ < kIdlePollLimit) return;
  idlePolls_ = 0;
  if (kind == WaitKind::Key) {
    WaitForKeyOrTick();
    return;
  }
  WaitUntil(kind, TickTime(ticksDelivered_ + 1));
  Service();
}

// Once the program is asked to end, nothing is waited for: the time passes at once.
void Machine::WaitUntil(WaitKind kind, std::int64_t until) {
  if (endRequest_ == 0) {
    host_.Wait(*this, kind, until);
  } else {
    skipped_ += std::max<std::int64_t>(0, until - Elapsed());
  }
}

void Machine::WaitForKeyOrTick() {
  ++keyWaits_;
  if (!tickPhaseSet_) {
    // The timer's phase at power-on is arbitrary: the first tick falls due now, so that the
    // first screen the program waits on shows what the tick draws (the clock) at once.
    tickPhaseSet_ = true;
    Service();
    tickPhase_ = std::max<std::int64_t>(0, TickTime(ticksDelivered_ + 1) - Elapsed());
    Service();
  }
  if (endRequest_ != 0 && !KeyAvailable()) {
    if (++endEscapes_ > kEndEscapes) throw EndUnheeded{};
    QueueKey(HostKey{HostKeyType::Escape});
  }
  host_.Present(*this);
  // After a key the next tick comes on time (it may start a tone the key asked for), and
  // so does every tick while the speaker sounds; otherwise the program only waits, and the
  // ticks come in batches.
  const std::uint64_t batch = keyTakenSinceWait_ || toneOn_ ? 1 : KeyWaitBatch();
  keyTakenSinceWait_ = false;
  WaitUntil(WaitKind::Key, TickTime(ticksDelivered_ + batch));
  // What the ticks drew is shown when the program waits again, which an idle one does at once.
  DeliverDueTicks();
}

std::uint64_t Machine::KeyWaitBatch() const {
  const std::int64_t period = TickTime(2) - TickTime(1);
  return 1 + static_cast<std::uint64_t>((kMaxBatchDelay - 1) / period);
}

std::int64_t Machine::TimeOfDayNanos() {
  if (!IsZ100()) {
    const std::uint64_t count = memory_.Read32(layout::kBiosData, bda::kTickCount);
    return static_cast<std::int64_t>(static_cast<unsigned __int128>(count) * 65536ull *
                                     1'000'000'000ull / kPitHz);
  }
  const std::int64_t t = start_.nanosOfDay + Elapsed() + timeOffset_;
  return ((t % kNanosPerDay) + kNanosPerDay) % kNanosPerDay;
}

void Machine::SetTimeOfDay(std::int64_t nanosOfDay) {
  if (!IsZ100()) {
    memory_.Write32(layout::kBiosData, bda::kTickCount, TicksForTimeOfDay(nanosOfDay));
    return;
  }
  timeOffset_ += nanosOfDay - TimeOfDayNanos();
}

LocalTime Machine::Now() {
  LocalTime now = start_;
  if (IsZ100()) {
    const std::int64_t t = start_.nanosOfDay + Elapsed() + timeOffset_;
    now.day += static_cast<int>(t >= 0 ? t / kNanosPerDay : -1);
  }
  now.nanosOfDay = TimeOfDayNanos();
  NormalizeDate(now);
  return now;
}

void Machine::RequestEnd(int signal) {
  if (endRequest_ != 0) return;
  endRequest_ = signal;
  ibmKeys_.clear();
  z100Bytes_.clear();
}

void Machine::PushKey(const HostKey& key) {
  if (endRequest_ == 0) QueueKey(key);
}

void Machine::QueueKey(const HostKey& key) {
  const bool character = key.type == HostKeyType::Char && !key.alt;
  const char32_t typed = character ? key.ch : 0;
  if (character && key.ch >= 0xA0 && !UnicodeToCp437(key.ch)) {
    if (IsZ100()) {
      z100Bytes_.push_back({0x1B, typed, true});
      z100Bytes_.push_back({'?', typed, true});
    } else {
      ibmKeys_.push_back({{0, 0}, typed, true});
    }
  } else if (IsZ100()) {
    for (char c : ToZ100Bytes(key)) z100Bytes_.push_back({static_cast<std::uint8_t>(c), typed});
  } else if (auto e = ToIbmKey(key)) {
    ibmKeys_.push_back({*e, typed});
  }
}

void Machine::PushZ100Bytes(std::string_view bytes) {
  for (char c : bytes) z100Bytes_.push_back({static_cast<std::uint8_t>(c)});
}

bool Machine::KeyAvailable() const {
  auto deliverable = [this](const auto& queued) { return unshownWanted_ || !queued.unshown; };
  return IsZ100() ? std::any_of(z100Bytes_.begin(), z100Bytes_.end(), deliverable)
                  : std::any_of(ibmKeys_.begin(), ibmKeys_.end(), deliverable);
}

// Drops the unshown characters no one asks for from the queue's front; whether a key is left.
template <typename Queue>
bool Machine::Takes(Queue& queue) {
  while (!queue.empty() && queue.front().unshown && !unshownWanted_) queue.pop_front();
  if (queue.empty()) return false;
  typed_ = queue.front().typed;
  idlePolls_ = 0;
  keyTakenSinceWait_ = true;
  return true;
}

std::optional<PcKeyEvent> Machine::TakeIbmKey() {
  if (!Takes(ibmKeys_)) return std::nullopt;
  const PcKeyEvent e = ibmKeys_.front().event;
  ibmKeys_.pop_front();
  return e;
}

std::optional<std::uint8_t> Machine::TakeZ100Byte() {
  if (!Takes(z100Bytes_)) return std::nullopt;
  const std::uint8_t b = z100Bytes_.front().byte;
  z100Bytes_.pop_front();
  return b;
}

std::uint8_t Machine::In(std::uint16_t port) {
  switch (port) {
    case 0x3B5:
    case 0x3D5:
    case 0xDD:
      return crtc_[crtcIndex_ & 31];
    case 0x3DA:
      // The colour adapter's retrace status flips on every read, so a wait for a change of
      // bit 0 ends at once.
      retraceBit_ = !retraceBit_;
      return retraceBit_ ? 0x09 : 0x00;
    case 0x61:
      return port61_;
    case 0xF5:
      return 0;  // the Z-100 keyboard controller is never busy
    default:
      return 0xFF;
  }
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3B4:
    case 0x3D4:
    case 0xDC:
      crtcIndex_ = value;
      break;
    case 0x3B5:
    case 0x3D5:
    case 0xDD:
      crtc_[crtcIndex_ & 31] = value;
      break;
    case 0xD8:
      videoControl_ = value;
      break;
    case 0x43:
      if ((value & 0xC0) == 0x80) divisorHighNext_ = false;  // channel 2: low byte next
      break;
    case 0x42:
      if (divisorHighNext_) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        divisorHighNext_ = false;
        SpeakerChanged();
      } else {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        divisorHighNext_ = true;
      }
      break;
    case 0x61:
      port61_ = value;
      SpeakerChanged();
      break;
    case 0xF5:
      if (value == 0x07) {
        StartTone(Tone::Source::KeyboardBeep, 1000);
        StopTone();
      }
      break;
    default:
      break;
  }
}

// The speaker sounds while both gate bits of port 61h are set, at the pitch of channel 2.
void Machine::SpeakerChanged() {
  const bool on = (port61_ & 3) == 3;
  if (!on) {
    if (toneOn_) StopTone();
    return;
  }
  const double hz = 1193180.0 / (divisor_ == 0 ? 65536 : divisor_);
  if (!toneOn_) {
    StartTone(Tone::Source::Speaker, hz);
  } else if (auto& segment = tones_.back().segments.back(); segment.hz != hz) {
    // A pitch that was replaced before a tick passed was never heard.
    if (ticksDelivered_ == segmentStart_) {
      segment.hz = hz;
      return;
    }
    segment.ticks = ticksDelivered_ - segmentStart_;
    tones_.back().segments.push_back({hz, 0});
    segmentStart_ = ticksDelivered_;
  }
}

void Machine::StartTone(Tone::Source source, double hz) {
  if (toneOn_) StopTone();
  tones_.push_back({source, ticksDelivered_, {{hz, 0}}});
  segmentStart_ = ticksDelivered_;
  toneOn_ = true;
  host_.Bell();
}

void Machine::StopTone() {
  if (!toneOn_) return;
  tones_.back().segments.back().ticks = ticksDelivered_ - segmentStart_;
  toneOn_ = false;
}

void Machine::Terminate(int code) {
  host_.Terminated(*this, code);
  throw ProgramEnded{code};
}

}  // namespace platform
