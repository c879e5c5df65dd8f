#pragma once
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "support/plix_in_folder.h"
#include "test_machine/test_machine.h"

namespace testing_support {

// Row 24 from column 3 at every timer tick, with whether column 4 was in reverse video: the
// I/O messages stand there only during their pause.
class Row24Watch {
 public:
  explicit Row24Watch(platform::TestMachine& tm) {
    auto seen = seen_;
    tm.computer().machine.AddTickObserver(
        [seen, &tm] { seen->insert({Chars(tm, 24, 3, 79), (tm.Attr(24, 4) & 0x70) != 0}); });
  }
  // The text alone on the row, in reverse video.
  bool SawReversed(std::string text) const {
    text.resize(77, ' ');
    return seen_->contains({text, true});
  }
  // A reversed row that begins with the text.
  bool SawReversedAtStart(const std::string& text) const {
    for (const auto& [row, reversed] : *seen_)
      if (reversed && row.starts_with(text)) return true;
    return false;
  }

 private:
  std::shared_ptr<std::set<std::pair<std::string, bool>>> seen_ =
      std::make_shared<std::set<std::pair<std::string, bool>>>();
};

}  // namespace testing_support
