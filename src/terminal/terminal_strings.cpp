/*
 * Turns the terminfo capabilities of the current terminal into plain byte strings, so that writing
 * them later needs no further lookup or parameter expansion. TerminfoStrings collects them in one
 * pass: fixed strings come through Capability, parameterised ones through Table, which expands
 * them for a range of values. Curses must have set up the terminal before the first lookup.
 */
#include "terminal/terminal_strings.h"

#include <curses.h>

#include <cstring>

namespace platform {
namespace {

std::string WithoutPadding(const char* s) {
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is no string
  // capability; both give an empty string.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (; *s; ++s) {
    // A "$<" with no ">" after it is kept as text. Otherwise s lands on the ">" and the loop's ++s
    // steps past it.
    if (s[0] == '$' && s[1] == '<' && std::strchr(s, '>')) {
      s = std::strchr(s, '>');
      continue;
    }
    out += *s;
  }
  return out;
}

// `name` with the parameters, for each value from 0 to `count` - 1 (or as given by `args`).
template <typename Args>
std::vector<std::string> Table(const char* name, int count, Args args) {
  const char* s = tigetstr(name);
  std::vector<std::string> out(static_cast<std::size_t>(count));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return out;
  for (int i = 0; i < count; ++i) {
    const auto [a, b] = args(i);
    out[static_cast<std::size_t>(i)] = WithoutPadding(tiparm(s, a, b));
  }
  return out;
}

}  // namespace

std::string Capability(const char* name) { return WithoutPadding(tigetstr(name)); }

TerminalStrings TerminfoStrings() {
  using S = TerminalStrings;
  S s;
  const auto one = [](int i) { return std::pair{i, 0}; };
  // Index 85, for example, gives row 1, column 5.
  s.cup = Table("cup", S::kRows * S::kCols, [](int i) { return std::pair{i / S::kCols, i % S::kCols}; });
  s.hpa = Table("hpa", S::kCols, one);
  s.vpa = Table("vpa", S::kRows, one);
  // One entry more than there are columns, so that distance 80 is a valid index.
  s.cuf = Table("cuf", S::kCols + 1, one);
  s.ech = Table("ech", S::kCols + 1, one);
  s.ich = Table("ich", S::kMaxShift + 1, one);
  s.dch = Table("dch", S::kMaxShift + 1, one);
  // The one-step forms stand in for a count of one, as curses does.
  if (s.cuf[1].empty() || Capability("cuf1").size() < s.cuf[1].size()) s.cuf[1] = Capability("cuf1");
  if (s.ich[1].empty()) s.ich[1] = Capability("ich1");
  if (s.dch[1].empty()) s.dch[1] = Capability("dch1");
  s.cub1 = Capability("cub1");
  s.cuu1 = Capability("cuu1");
  s.cr = Capability("cr");
  s.el = Capability("el");
  s.sgr0 = Capability("sgr0");
  s.bold = Capability("bold");
  s.smul = Capability("smul");
  s.rev = Capability("rev");
  s.op = Capability("op");
  s.smacs = Capability("smacs");
  s.rmacs = Capability("rmacs");
  s.rmam = Capability("rmam");
  s.smam = Capability("smam");
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  for (int c = 0; c < 16; ++c) {
    if (setaf != nullptr && setaf != reinterpret_cast<char*>(-1)) s.setaf[c] = WithoutPadding(tiparm(setaf, c));
    if (setab != nullptr && setab != reinterpret_cast<char*>(-1)) s.setab[c] = WithoutPadding(tiparm(setab, c));
  }
  s.bce = tigetflag("bce") > 0;
  // tigetflag gives -1 for a name that is no boolean capability, hence the comparisons with 0.
  // With am but not xenl the cursor wraps as soon as the last column is written.
  s.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  return s;
}

}  // namespace platform
