/*
 * Converts names between host spelling and DOS 8.3 form and matches them against DOS wildcards. A
 * host name that already fits is shown upper-cased; otherwise HostAliases takes a short base, an
 * extension and a hash from it once, and Attempt builds numbered candidate aliases from these.
 * Going the other way, a typed name is cut to 8.3 by NormalizeDosName before IsValidDosName checks
 * it, since the check refuses lower-case letters.
 */
#include "dos/dos_names.h"

#include <algorithm>
#include <cstring>

#include "machine/cp437.h"

namespace platform {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters that a shown name keeps (after upper-casing).
bool Usable(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

bool AllUsable(std::string_view s) { return std::all_of(s.begin(), s.end(), Usable); }

// An upper-cased host name that can be shown as it is.
bool IsPlain(std::string_view n) {
  if (n.empty() || n.front() == '-') return false;
  const std::size_t dot = n.find('.');
  const std::string_view base = n.substr(0, dot);
  if (base.empty() || base.size() > 8 || !AllUsable(base)) return false;
  if (dot == std::string_view::npos) return true;
  // A second dot lands in the extension and fails there, so "A.B.C" is not plain; neither is "A.",
  // whose extension is empty.
  const std::string_view ext = n.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && AllUsable(ext);
}

// FNV-1a: the same on every host and in every run, so that an alias is too.
std::uint64_t NameHash(std::string_view s) {
  std::uint64_t h = 0xCBF29CE484222325u;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
  // change the hash.
  for (const char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3u;
  return h;
}

// Spreads the bits of a hash (the finalizer of splitmix64).
std::uint64_t Mix(std::uint64_t h) {
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
  return h ^ (h >> 31);
}

}  // namespace

std::string PlainDosName(std::string_view hostName) {
  if (hostName.size() > 12) return "";
  std::string upper(hostName);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return IsPlain(upper) ? upper : "";
}

// The hash covers the name exactly as given, so names that shorten to the same base and extension
// can still get different aliases. "archive.tar.gz" gives base ARCH and extension GZ.
HostAliases::HostAliases(std::string_view hostName) : hash_(NameHash(hostName)) {
  std::string_view s = hostName;
  s.remove_prefix(std::min(s.find_first_not_of('.'), s.size()));  // hidden names: their dot goes
  const std::size_t dot = s.rfind('.');
  for (char c : s.substr(0, dot)) {
    if (base_.size() == 4) break;
    c = Upper(c);
    if (Usable(c) && !(base_.empty() && c == '-')) base_ += c;
  }
  if (base_.empty()) base_ += '_';
  if (dot == std::string_view::npos) return;
  for (char c : s.substr(dot + 1)) {
    if (ext_.size() == 3) break;
    c = Upper(c);
    if (Usable(c)) ext_ += c;
  }
}

std::string HostAliases::Attempt(int attempt) const {
  // One try with 3 characters, then longer hashes: a folder full of names that begin alike
  // soon has few 3-character ones left.
  const std::size_t hashLength = attempt == 0 ? 3 : attempt < 4 ? 4 : attempt < 7 ? 5 : 6;
  // The base shrinks as the hash grows, keeping this part within 8 characters: 4 + 1 + 3 at
  // attempt 0, 1 + 1 + 6 from attempt 7 on.
  std::string alias = base_.substr(0, 7 - hashLength) + '~';
  // Digits and letters without I and O, which are easily taken for 1 and 0.
  static constexpr std::string_view kHashDigits = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::uint64_t h = Mix(hash_ + static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15u);
  for (std::size_t i = 0; i < hashLength; ++i, h /= kHashDigits.size()) alias += kHashDigits[h % kHashDigits.size()];
  if (!ext_.empty()) alias += '.' + ext_;
  return alias;
}

std::string NormalizeDosName(std::string_view component) {
  std::string upper(component);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  // Without this return, "." would be cut to an empty name.
  if (upper == "." || upper == "..") return upper;
  const std::size_t dot = upper.find('.');
  std::string name = upper.substr(0, std::min<std::size_t>(dot, 8));
  // "longfilename.text" becomes "LONGFILE.TEX", and "readme." loses its dot. "a.b.c" stays
  // "A.B.C", which IsValidDosName then refuses.
  if (dot != std::string::npos && dot + 1 < upper.size()) name += '.' + upper.substr(dot + 1, 3);
  return name;
}

bool IsValidDosName(std::string_view name) {
  auto allowed = [](char c) {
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
  // Without a dot the extension stays blank, so "*" matches "README" but not "README.TXT".
  if (dot != std::string_view::npos) fill(name.substr(dot + 1), 8, 3);
  return form;
}

// The pattern must already be in the 11-character form; the name is converted here. A '?' also
// matches padding, so "A?.TXT" finds "A.TXT".
bool MatchesDosPattern(std::string_view patternForm, std::string_view name) {
  const std::string form = DosPatternForm(name);
  for (std::size_t i = 0; i < 11; ++i)
    if (patternForm[i] != '?' && patternForm[i] != form[i]) return false;
  return true;
}

}  // namespace platform
