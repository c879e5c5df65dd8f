#pragma once
#include <cstdint>

#include "filemgr/continuation.h"
#include "filemgr/directory.h"
#include "filemgr/directory_table.h"
#include "filemgr/selection_state.h"
#include "screen/console.h"
#include "services/clock.h"

namespace filemgr {

// Moving the selection bar, paging, and tagging.
class Selection {
 public:
  Selection(screen::Console& console, services::Clock& clock, DirectoryTable& table, DirectoryScreen& screen,
            SelectionState& state)
      : console_(console), clock_(clock), table_(table), screen_(screen), state_(state) {}

  void DrawSelectionBar();
  void RemoveSelectionBar();
  // Needs a freshly read table: an index from before the read may belong to another entry, so the
  // search goes by RememberedName.
  void Reposition();
  // The first position of page 1, as after every directory read.
  void Reset() { state_.CurrentPage = state_.SelectPos = 1; }

  Continue Up();
  Continue Down();
  Continue Left();
  Continue Right();
  Continue Home();
  Continue NextPage();
  Continue Tag();
  Continue UntagAll();
  Continue TagAll();

 private:
  void DrawAtSelection(bool highlighted);

  screen::Console& console_;
  services::Clock& clock_;
  DirectoryTable& table_;
  DirectoryScreen& screen_;
  SelectionState& state_;
};

}  // namespace filemgr
