#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// The DOS name of a host name that is one once upper-cased (letters, digits, '_' and '-',
// 8.3, not beginning with '-'), or "" for any other.
std::string PlainDosName(std::string_view hostName);

// The aliases that a host name asks for, one for each attempt (0 first): up to 4 letters or
// digits of its base, '~', 3 characters of a hash of the whole host name (digits and letters
// but I and O), and the first 3 letters or digits of its extension, as in LONG~K3F.TXT; a
// later attempt has another, longer hash and a shorter base. Every alias holds a '~', which
// no plain name does, is made of letters, digits, '_', '-', '~' and one '.', and does not
// begin with '-', so that it can stand on a command line as it is.
class HostAliases {
 public:
  explicit HostAliases(std::string_view hostName);
  std::string Attempt(int attempt) const;

 private:
  std::string base_, ext_;
  std::uint64_t hash_;
};

inline std::string HashedAlias(std::string_view hostName, int attempt) {
  return HostAliases(hostName).Attempt(attempt);
}

// Compares two host names with ASCII letters in one case. Inline: a large folder is sorted
// and searched by it.
inline int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Equal bytes are equal in any case: they are passed eight at a time, since the names of
  // a folder often begin alike.
  for (std::uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  auto upper = [](char c) { return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  for (; i < n; ++i)
    if (a[i] != b[i] && upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The order of a folder's entries: by name ignoring case, names that differ in case only
// by byte order.
inline bool FolderOrder(std::string_view a, std::string_view b) {
  const int c = CompareIgnoringCase(a, b);
  return c != 0 ? c < 0 : a < b;
}

// A path component as MS-DOS reads it: upper case, the base cut to 8 characters and the
// extension to 3. "." and ".." are left as they are.
std::string NormalizeDosName(std::string_view component);

// Whether a normalized name may be given to a new file or directory.
bool IsValidDosName(std::string_view name);

// The host name that a file created from DOS gets: lower case, code page 437 letters as UTF-8.
std::string HostNameFor(std::string_view dosName);

// The 11-character form of a name or pattern, base and extension filled with spaces, a '*'
// filling the rest of its field with '?'.
std::string DosPatternForm(std::string_view name);

// Whether a DOS name matches a pattern in 11-character form: '?' matches any character,
// a missing one included.
bool MatchesDosPattern(std::string_view patternForm, std::string_view name);

}  // namespace platform
