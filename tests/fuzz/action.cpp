/*
 * Writes an Action as one line of text and reads it back, so that a fuzz run can be logged, saved
 * and replayed. The first field is the kind's word and the others depend on the kind. ToText and
 * FromText must agree on the fields and their order, as KeyText and KeyFrom must on the spelling
 * of a key. An unknown word, too few fields, a bad key or an unparsable number gives nullopt
 * rather than a partial action.
 */
#include "fuzz/action.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fuzz {
namespace {

// Indexed by Action::Kind, so the order must follow that enum; a new kind needs its word at the
// same position.
constexpr const char* kKinds[] = {"key",        "paste", "file",   "folder",  "remove", "rename",
                                  "unreadable", "eject", "inject", "printer", "child",  "advance"};

// Indexed by HostKeyType, so the order must follow that enum. Char and F keep the positions right,
// though KeyText spells those keys in its own way.
constexpr const char* kKeyNames[] = {"Char", "Enter", "Backspace", "Tab",  "Escape", "F",  "Insert", "Delete",
                                     "Home", "End",   "PgUp",      "PgDn", "Up",     "Down", "Left", "Right"};

// A key as a readable word: 'x' or U+00E9 for a character, Enter, F5..., after S-, C- and A-
// for Shift, Ctrl and Alt.
std::string KeyText(const platform::HostKey& k) {
  std::string s = std::string(k.shift ? "S-" : "") + (k.ctrl ? "C-" : "") + (k.alt ? "A-" : "");
  if (k.type == platform::HostKeyType::F) return s + "F" + std::to_string(k.f);
  if (k.type != platform::HostKeyType::Char) return s + kKeyNames[static_cast<int>(k.type)];
  // Space, control and non-ASCII characters go out as code points instead, so a tab typed as a key
  // (U+0009) cannot split the line's fields.
  if (k.ch > 0x20 && k.ch < 0x7F) return s + "'" + static_cast<char>(k.ch) + "'";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(k.ch));
  return s + code;
}

// Reverses KeyText: C-A-'x' loses C- and A-, which set ctrl and alt, and the rest gives the
// character x. The result is nullopt when the rest has no known form.
std::optional<platform::HostKey> KeyFrom(std::string text) {
  platform::HostKey k;
  // The prefixes may come in any order. A quoted character begins with its quote, so 'S' is not
  // taken for Shift.
  for (;;) {
    if (text.starts_with("S-")) k.shift = true;
    else if (text.starts_with("C-")) k.ctrl = true;
    else if (text.starts_with("A-") && text.size() > 2) k.alt = true;
    else break;
    text.erase(0, 2);
  }
  // Testing the length and both ends, rather than searching for a closing quote, lets ''' stand
  // for the quote character itself.
  if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') {
    k.ch = static_cast<unsigned char>(text[1]);
    return k;
  }
  if (text.starts_with("U+")) {
    k.ch = static_cast<char32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
    return k;
  }
  if (text.size() > 1 && text[0] == 'F' && std::isdigit(static_cast<unsigned char>(text[1]))) {
    k.type = platform::HostKeyType::F;
    k.f = std::atoi(text.c_str() + 1);
    return k;
  }
  for (int i = 1; i < static_cast<int>(std::size(kKeyNames)); ++i)
    if (text == kKeyNames[i]) {
      k.type = static_cast<platform::HostKeyType>(i);
      return k;
    }
  return std::nullopt;
}

// An empty line gives no parts, and a trailing separator adds no empty one: "remove" followed by a
// tab gives one part, which FromText rejects as too short.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

}  // namespace

// A file B/X.TXT of size 512 becomes the fields file, B/X.TXT and 512.
std::string ToText(const Action& a) {
  std::string s = kKinds[static_cast<int>(a.kind)];
  switch (a.kind) {
    case Action::Kind::Key:
    case Action::Kind::Paste:
      for (const platform::HostKey& k : a.keys) s += "\t" + KeyText(k);
      break;
    case Action::Kind::AddFile: s += "\t" + a.path + "\t" + std::to_string(a.n); break;
    case Action::Kind::Rename: s += "\t" + a.path + "\t" + a.to; break;
    case Action::Kind::AddFolder:
    case Action::Kind::Remove:
    case Action::Kind::Unreadable: s += "\t" + a.path; break;
    case Action::Kind::Inject:
      s += "\t" + std::to_string(a.drive) + "\t" + std::to_string(a.op) + "\t" + std::to_string(a.err) + "\t" +
           std::to_string(a.times);
      break;
    case Action::Kind::Eject:
    case Action::Kind::Printer:
    case Action::Kind::Child:
    case Action::Kind::Advance: s += "\t" + std::to_string(a.n); break;
  }
  return s;
}

std::optional<Action> FromText(const std::string& line) {
  const std::vector<std::string> f = Split(line, '\t');
  if (f.empty()) return std::nullopt;
  Action a;
  int kind = -1;
  for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
    if (f[0] == kKinds[i]) kind = i;
  if (kind < 0) return std::nullopt;
  a.kind = static_cast<Action::Kind>(kind);
  // Counts the kind's word too, so a file with its path and size needs 3.
  auto need = [&f](std::size_t n) { return f.size() >= n; };
  try {
    switch (a.kind) {
      case Action::Kind::Key:
      case Action::Kind::Paste:
        for (std::size_t i = 1; i < f.size(); ++i) {
          const auto k = KeyFrom(f[i]);
          if (!k) return std::nullopt;
          a.keys.push_back(*k);
        }
        if (a.keys.empty()) return std::nullopt;
        break;
      case Action::Kind::AddFile:
        if (!need(3)) return std::nullopt;
        a.path = f[1];
        a.n = std::stol(f[2]);
        break;
      case Action::Kind::Rename:
        if (!need(3)) return std::nullopt;
        a.path = f[1];
        a.to = f[2];
        break;
      case Action::Kind::AddFolder:
      case Action::Kind::Remove:
      case Action::Kind::Unreadable:
        if (!need(2)) return std::nullopt;
        a.path = f[1];
        break;
      case Action::Kind::Inject:
        if (!need(5)) return std::nullopt;
        a.drive = std::stoi(f[1]);
        a.op = std::stoi(f[2]);
        a.err = std::stoi(f[3]);
        a.times = std::stoi(f[4]);
        break;
      case Action::Kind::Eject:
      case Action::Kind::Printer:
      case Action::Kind::Child:
      case Action::Kind::Advance:
        if (!need(2)) return std::nullopt;
        a.n = std::stol(f[1]);
        break;
    }
  } catch (const std::exception&) {
    // std::stoi and std::stol throw on text that is no number and on a number out of range.
    return std::nullopt;
  }
  return a;
}

}  // namespace fuzz
