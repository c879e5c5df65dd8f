#pragma once
#include <string>
#include <string_view>

namespace platform {

// The folder where the platform keeps texts for the user (recovery files, the old file while a
// save writes a file in place): $XDG_STATE_HOME/plix, else ~/.local/state/plix with the home
// folder from HOME or, when that is unset, from the user database; made when missing, for the
// user alone. When none of these can be had, a folder of the user's own in $TMPDIR (else
// /tmp), made exclusively and checked to be the user's and private. "" when even that fails.
std::string StateFolder();

// A host file name with `suffix` appended, its name part cut (on a character's boundary) so
// that the whole fits the host's limit of 255 bytes.
std::string FittedName(std::string_view name, std::string_view suffix);

// Creates a new file, for reading and writing by the user alone, in `folder`: named `name` +
// `suffix`, or, when that is taken, `name`.1 + `suffix`, `name`.2 + `suffix`, ... (each fitted).
// Returns its descriptor and sets `path`; -1 with errno when none could be made.
int CreateNewFile(const std::string& folder, std::string_view name, std::string_view suffix, std::string& path);

}  // namespace platform
