#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "machine/host_keys.h"

namespace platform {

// Turns the byte stream of an xterm-like terminal (xterm, tmux, screen, rxvt,
// the Linux console; UTF-8) into keys. Input may be split anywhere between
// Feed calls.
class TermKeyDecoder {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t n);
  std::optional<HostKey> Next();  // next complete key, if any
  bool Pending() const;           // bytes held back (a lone ESC or an unfinished sequence)
  // Called when no byte arrived for a while (about 25 ms) during Pending(): a
  // held ESC is the Escape key, ESC and one more byte is Alt with that key, and
  // anything longer is an unfinished sequence and dropped.
  void Timeout();

 private:
  std::vector<std::uint8_t> held_;
  std::deque<HostKey> keys_;
};

}  // namespace platform
