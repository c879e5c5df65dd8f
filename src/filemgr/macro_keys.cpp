#include "filemgr/macro_keys.h"

#include <algorithm>

#include "dos/dos_files.h"

namespace filemgr {
namespace {
constexpr const char* kEmptyKey = "     Empty Macro Key     ";

// A text field up to its last non-space character.
int TextLength(const std::array<std::uint8_t, 15>& text) {
  int n = static_cast<int>(text.size());
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}
}  // namespace

MacroTail expandMacroKey(const services::MacroKey& key, const std::uint8_t* name, std::uint8_t attributes) {
  MacroTail tail;
  std::uint8_t* out = std::copy_n("/C ", MacroTail::kPrefixLength, tail.chars.begin());
  const int prefix = TextLength(key.prefix);
  out = std::copy_n(key.prefix.begin(), prefix, out);
  if (key.fnExtMode != 0) {
    if (prefix > 0) *out++ = ' ';
    const std::uint8_t* end = std::find(name, name + 12, 0);
    const std::uint8_t* dot = std::find(name, end, '.');
    const bool wholeName = key.fnExtMode == 2 || (attributes & platform::dosattr::kDirectory);
    out = std::copy(name, wholeName ? end : dot, out);
    *out++ = ' ';
  }
  out = std::copy_n(key.suffix.begin(), TextLength(key.suffix), out);
  *out = '\r';
  tail.count = static_cast<int>(out - tail.chars.begin());
  return tail;
}

Continue MacroKeys::macroKeyCommand() {
  fm_.selection.CaptureSelection(fm_.table);
  if (!run_.lookupComspec()) return Continue::LoopTop;
  const int k = services_.keyboard.LastKeyIndex();
  if (k < 1 || k > 10) {
    services_.clock.RefusalBeep();
    return Continue::LoopTop;
  }
  const MacroTail tail =
      expandMacroKey(services_.settings.macroKeys[k - 1], fm_.selection.SelectedName.data(),
                     fm_.selection.SelectedAttr);
  // Only mode 0 with both texts blank adds nothing, since any other mode writes at least a space.
  if (tail.count == MacroTail::kPrefixLength) return fm_.screen.Refuse(kEmptyKey);
  const auto line = reinterpret_cast<const char*>(tail.chars.data()) + MacroTail::kPrefixLength;
  run_.SetShellTail(std::string(line, static_cast<std::size_t>(tail.count - MacroTail::kPrefixLength)));
  return run_.runProgram();
}

}  // namespace filemgr
