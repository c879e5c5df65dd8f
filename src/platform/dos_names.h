#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The DOS names that the host names of one folder are shown under, index for index.
// `hostNames` must be sorted by byte order (aliases are numbered in that order) and hold
// neither "." nor "..". A name that is a plain 8.3 name once upper-cased, and unique in the
// folder regardless of case, is itself; any other gets an alias BASE~N.EXT. Every DOS name is
// made of letters, digits, '_', '-', '~' and one '.', and none begins with '-', so that it can
// stand on a command line as it is.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);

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
