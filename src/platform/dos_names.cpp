/*
 * Translates between host file names and the 8.3 names that DOS programs see. Toward DOS,
 * AssignDosNames takes a whole folder at once, since whether a name needs an alias depends on its
 * neighbours: a first pass finds the plain names and their clashes, a second numbers aliases for
 * the rest. From DOS, NormalizeDosName cuts a component to size, IsValidDosName judges it and
 * HostNameFor spells it for the host. Patterns and names are compared in a common 11-character
 * form. No state is kept between calls.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/cp437.h"

namespace platform {
namespace {

// ASCII only and independent of the locale, so the bytes of a UTF-8 sequence pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters that a shown name keeps (after upper-casing).
bool Usable(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

bool AllUsable(std::string_view s) { return std::all_of(s.begin(), s.end(), Usable); }

// An upper-cased host name that can be shown as it is.
bool IsPlain(std::string_view n) {
  if (n.empty() || n.front() == '-') return false;
  // Only the first dot splits; a second one fails the extension check, as Usable refuses dots:
  // A.B.C is not plain, nor is FOO. with its empty extension.
  const std::size_t dot = n.find('.');
  const std::string_view base = n.substr(0, dot);
  if (base.empty() || base.size() > 8 || !AllUsable(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = n.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && AllUsable(ext);
}

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// A hash table of indices whose strings are kept elsewhere (`key` gives them): open
// addressing, nothing allocated per entry, and part of the hash kept in each slot so that
// probing seldom has to look at the strings.
template <class Key>
class IndexTable {
 public:
  // With room for more than twice the n entries a probe always meets an empty slot and ends; n = 5
  // gives 16 slots. The power of two lets a mask pick the slot. The table never grows, so
  // references from Find stay valid.
  IndexTable(std::size_t n, Key key) : slots_(std::bit_ceil(2 * n + 2), Slot{kNone, 0}), key_(key) {}
  // The index that holds `s`, or kNone where one can be put.
  std::uint32_t& Find(std::string_view s) {
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = std::hash<std::string_view>{}(s);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = hash & mask;
    while (slots_[i].index != kNone && (slots_[i].tag != tag || key_(slots_[i].index) != s)) i = (i + 1) & mask;
    // Set even for an empty slot, so that the caller only has to store its index through the
    // reference. On a hit the tag is already equal.
    slots_[i].tag = tag;
    return slots_[i].index;
  }

 private:
  struct Slot {
    std::uint32_t index, tag;
  };
  std::vector<Slot> slots_;
  Key key_;
};

int Digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}


}  // namespace

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
  const std::size_t n = hostNames.size();
  std::vector<std::string> dos(n);
  std::vector<bool> aliased(n, true);
  // Without the explicit return type each comparison would copy the string.
  auto dosName = [&dos](std::uint32_t i) -> std::string_view { return dos[i]; };

  // Plain names are themselves, unless two host names differ in case only.
  IndexTable plain(n, dosName);
  for (std::size_t i = 0; i < n; ++i) {
    if (hostNames[i].size() > 12) continue;
    std::string upper = hostNames[i];
    std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
    if (!IsPlain(upper)) continue;
    dos[i] = std::move(upper);
    std::uint32_t& first = plain.Find(dos[i]);
    if (first == kNone) {
      first = static_cast<std::uint32_t>(i);
      aliased[i] = false;
    } else {
      // The earlier name loses its plain form too: README and readme end as README~1 and README~2.
      // Its text stays in dos[first] until the next loop, so a third spelling still finds the
      // clash.
      aliased[first] = true;
    }
  }

  // Every alias holds a '~', which no plain name does: aliases only collide among themselves.
  IndexTable aliases(n, dosName);
  std::vector<std::string> keys;  // base and extension
  std::vector<int> nextNumber;    // for each key: the first N not yet tried
  IndexTable byKey(n, [&keys](std::uint32_t i) -> std::string_view { return keys[i]; });
  for (std::size_t i = 0; i < n; ++i) {
    if (!aliased[i]) continue;
    std::string_view s = hostNames[i];
    // Otherwise the dot of .bashrc would start an extension and leave no base; this way it becomes
    // BASHRC~1. The min covers names made of dots only, where the search gives npos.
    s.remove_prefix(std::min(s.find_first_not_of('.'), s.size()));  // hidden names: their dot goes
    // The last dot splits here: archive.tar.gz becomes ARCHIV~1.GZ.
    const std::size_t dot = s.rfind('.');
    std::string base, ext;
    for (char c : s.substr(0, dot)) {
      if (base.size() == 6) break;
      c = Upper(c);
      if (Usable(c) && !(base.empty() && c == '-')) base += c;
    }
    if (dot != std::string_view::npos)
      for (char c : s.substr(dot + 1)) {
        if (ext.size() == 3) break;
        c = Upper(c);
        if (Usable(c)) ext += c;
      }
    if (base.empty()) base = "_";
    const std::string key = base + '.' + ext;
    std::uint32_t& k = byKey.Find(key);
    if (k == kNone) {
      k = static_cast<std::uint32_t>(keys.size());
      keys.push_back(key);
      nextNumber.push_back(1);
    }
    // Base, tilde and number must fit in 8 characters, so number 1 leaves 6 for the base and
    // number 10 only 5. Bases ABCDEF and ABCDE thus both arrive at ABCDE~10, which is why one
    // table holds the aliases of all keys.
    for (int& number = nextNumber[k];; ++number) {
      std::string alias = base.substr(0, static_cast<std::size_t>(7 - Digits(number))) + '~' + std::to_string(number);
      if (!ext.empty()) alias += '.' + ext;
      std::uint32_t& taken = aliases.Find(alias);
      if (taken == kNone) {
        dos[i] = std::move(alias);
        taken = static_cast<std::uint32_t>(i);
        // The break skips the loop's own increment; the next name with this key starts after the
        // number used.
        ++number;
        break;
      }
    }
  }
  return dos;
}

std::string NormalizeDosName(std::string_view component) {
  std::string upper(component);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  if (upper == "." || upper == "..") return upper;
  // LONGFILENAME.TEXT becomes LONGFILE.TEX, and FOO. loses its dot. A.B.C keeps its second dot,
  // which IsValidDosName then refuses.
  const std::size_t dot = upper.find('.');
  std::string name = upper.substr(0, std::min<std::size_t>(dot, 8));
  if (dot != std::string::npos && dot + 1 < upper.size()) name += '.' + upper.substr(dot + 1, 3);
  return name;
}

// Wider than what IsPlain accepts: A!B may be created, but its host file a!b is then listed as
// AB~1.
bool IsValidDosName(std::string_view name) {
  auto allowed = [](char c) {
    // strchr also finds the terminating zero, hence the separate test for it.
    return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
  };
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 && std::all_of(base.begin(), base.end(), allowed) &&
         std::all_of(ext.begin(), ext.end(), allowed);
}

std::string HostNameFor(std::string_view dosName) {
  std::string host;
  for (char c : dosName) {
    if (static_cast<unsigned char>(c) >= 0x80) AppendUtf8(host, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    else host += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return host;
}

std::string DosPatternForm(std::string_view name) {
  std::string form(11, ' ');
  if (name == "." || name == "..") return form.replace(0, name.size(), name);
  auto fill = [&form](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(form.begin() + static_cast<std::ptrdiff_t>(at + i), form.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
        return;
      }
      form[at + i] = part[i];
    }
  };
  const std::size_t dot = name.find('.');
  fill(name.substr(0, dot), 0, 8);
  // Without a dot the extension stays blank, so * matches only names that have none, while *.*
  // matches every name.
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return form;
}

// `patternForm` must hold at least 11 characters, as DosPatternForm returns.
bool MatchesDosPattern(std::string_view patternForm, std::string_view name) {
  const std::string form = DosPatternForm(name);
  for (std::size_t i = 0; i < 11; ++i)
    if (patternForm[i] != '?' && patternForm[i] != form[i]) return false;
  return true;
}

}  // namespace platform
