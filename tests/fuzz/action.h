#pragma once
#include <optional>
#include <string>
#include <vector>

#include "machine/host_keys.h"

namespace fuzz {

// One step of a fuzz run: keys for the program, or something the host does between keys.
struct Action {
  enum class Kind { Key, Paste, AddFile, AddFolder, Remove, Rename, Unreadable, Eject, Inject, Printer, Child, Advance };
  Kind kind = Kind::Key;
  std::vector<platform::HostKey> keys;  // Key: one; Paste: several at once
  std::string path, to;                 // relative to the world's root
  long n = 0;  // AddFile: size; Eject: 1 out, 0 in; Printer: 1 offline; Child: outcome; Advance: milliseconds
  int drive = 0, op = 0, err = 0, times = 0;  // Inject
};

// One line of text, tab-separated, and back.
std::string ToText(const Action& action);
std::optional<Action> FromText(const std::string& line);

}  // namespace fuzz
