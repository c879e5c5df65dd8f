/*
 * Moves the selection bar, turns pages and sets tags by changing the shared SelectionState and the
 * directory table. The movement commands erase the bar at the old position before they change
 * SelectPos, because the bar is found from that state; drawing it at the new place is left to
 * DrawSelectionBar. Positions count from 1 within a page of 60, table indexes from 0.
 */
#include "filemgr/selection.h"

#include <algorithm>
#include <cstring>

namespace filemgr {
namespace {
constexpr int kPerPage = SelectionState::kPerPage;
constexpr const char* kCantTag = "  Can't Tag a Directory  ";
}  // namespace

// Does nothing for an empty table, where SelectedEntry would give -1. The position is worked out
// from the clamped index, not taken from SelectPos: index 64 on page 2 is position 5.
void Selection::DrawAtSelection(bool highlighted) {
  if (table_.EntryCount == 0) return;
  const int i = state_.SelectedEntry(table_);
  const int pos = i - (state_.CurrentPage - 1) * kPerPage + 1;
  console_.SetCursor(DirectoryScreen::RowOf(pos), DirectoryScreen::ColumnOf(pos));
  screen_.DrawEntry(table_.Entry(i), highlighted);
}

void Selection::DrawSelectionBar() { DrawAtSelection(true); }
void Selection::RemoveSelectionBar() { DrawAtSelection(false); }

void Selection::Reposition() {
  int index = 0;
  const auto& name = state_.RememberedName;
  if (name[0] != 0) {
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(name.data()));
    // The terminating zero is compared as well, so "AB" does not match "ABC"; 12 bytes is the most
    // a name fills.
    const std::size_t n = std::min<std::size_t>(length + 1, 12);
    for (int i = 0; i < table_.EntryCount; ++i)
      if (std::memcmp(table_.Entry(i).name.data(), name.data(), n) == 0) {
        index = i;
        break;
      }
  }
  // Without a match index is still 0, which selects the first entry. Index 75 gives page 2,
  // position 16.
  state_.CurrentPage = index / kPerPage + 1;
  state_.SelectPos = index % kPerPage + 1;
  screen_.DrawPage();
}

Continue Selection::Up() {
  RemoveSelectionBar();
  // OnPage can exceed 60 on a page before the last, hence the limit when wrapping to the bottom.
  if (--state_.SelectPos == 0) state_.SelectPos = std::min(kPerPage, state_.OnPage(table_));
  return Continue::LoopResume;
}

Continue Selection::Down() {
  RemoveSelectionBar();
  if (++state_.SelectPos > kPerPage || state_.SelectPos > state_.OnPage(table_)) state_.SelectPos = 1;
  return Continue::LoopResume;
}

// Steps back 15 positions, a quarter of a page. Past the start it wraps to the last quarter and
// backs up until an entry exists: with 20 entries, 5 becomes -10, then 50, 35 and finally 20.
Continue Selection::Left() {
  RemoveSelectionBar();
  const int m = state_.OnPage(table_);
  int& p = state_.SelectPos;
  p -= 15;
  if (p <= 0) {
    p += kPerPage;
    while (p > m) p -= 15;
  }
  return Continue::LoopResume;
}

// The mirror of Left. Past position 60 it wraps directly, 50 to 5; past the last entry it returns
// to the same place in the first quarter: with 20 entries, 20 becomes 35, then -25, -10 and 5.
Continue Selection::Right() {
  RemoveSelectionBar();
  const int m = state_.OnPage(table_);
  int& p = state_.SelectPos;
  p += 15;
  if (p > kPerPage) {
    p -= kPerPage;
  } else if (p > m) {
    p -= kPerPage;
    while (p <= 0) p += 15;
  }
  return Continue::LoopResume;
}

Continue Selection::Home() {
  // Drawing another page replaces the old bar; on page 1 nothing is redrawn, so the bar must be
  // erased by itself.
  if (state_.CurrentPage != 1) {
    state_.CurrentPage = 1;
    screen_.DrawPage();
  } else {
    RemoveSelectionBar();
  }
  state_.SelectPos = 1;
  return Continue::LoopTop;
}

Continue Selection::NextPage() {
  // With 60 entries there is no second page and the key is refused; with 61, page 2 holds one
  // entry. The last page wraps to the first.
  if (table_.EntryCount > state_.CurrentPage * kPerPage) {
    ++state_.CurrentPage;
  } else if (state_.CurrentPage == 1) {
    clock_.RefusalBeep();
    return Continue::LoopTop;
  } else {
    state_.CurrentPage = 1;
  }
  screen_.DrawPage();
  state_.SelectPos = 1;
  return Continue::LoopResume;
}

Continue Selection::Tag() {
  const int i = state_.SelectedEntry(table_);
  const DirEntry e = table_.Entry(i);
  if (e.IsDirectory()) {
    return screen_.Refuse(kCantTag);
  }
  const std::uint8_t tag = e.tag == 0 ? 1 : 0;
  table_.SetTag(i, tag);
  const int pos = i - (state_.CurrentPage - 1) * kPerPage + 1;
  console_.SetCursor(DirectoryScreen::RowOf(pos), DirectoryScreen::ColumnOf(pos) + 13);
  if (tag == 0) {
    console_.WriteChar(' ');
  } else {
    console_.WriteReversed("T");
  }
  screen_.ShowTotals();
  return Continue::LoopTop;
}

Continue Selection::UntagAll() {
  for (int i = 0; i < table_.EntryCount; ++i) table_.SetTag(i, 0);
  // Blanks the mark of all 60 positions, used or not, which spares a redraw of the page.
  for (int pos = 1; pos <= kPerPage; ++pos) {
    console_.SetCursor(DirectoryScreen::RowOf(pos), DirectoryScreen::ColumnOf(pos) + 13);
    console_.WriteChar(' ');
  }
  screen_.ShowTotals();
  return Continue::LoopTop;
}

Continue Selection::TagAll() {
  for (int i = 0; i < table_.EntryCount; ++i)
    if (!table_.Entry(i).IsDirectory()) table_.SetTag(i, 1);
  screen_.DrawPage();
  screen_.ShowTotals(true);
  return Continue::LoopTop;
}

}  // namespace filemgr
