#pragma once
#include <array>
#include <cstdint>

#include "filemgr/directory_table.h"

namespace filemgr {

// Which entry is selected, on which page, and the name to select again after a new read.
struct SelectionState {
  static constexpr int kPerPage = 60;
  int CurrentPage = 1;
  int SelectPos = 1;
  std::array<std::uint8_t, 13> SelectedName{};
  std::uint8_t SelectedAttr = 0;
  std::array<std::uint8_t, 13> RememberedName{};

  // Index of the selected entry; never past the last one.
  int SelectedEntry(const DirectoryTable& table) const {
    const int i = (CurrentPage - 1) * kPerPage + SelectPos;
    return (i < table.EntryCount ? i : table.EntryCount) - 1;
  }
  // Entries on the current page (more than 60 on pages before the last).
  int OnPage(const DirectoryTable& table) const { return table.EntryCount - (CurrentPage - 1) * kPerPage; }
  void CaptureSelection(const DirectoryTable& table) {
    SelectedName.fill(0);
    SelectedAttr = 0;
    if (table.EntryCount == 0) return;
    const DirEntry e = table.Entry(SelectedEntry(table));
    std::copy(e.name.begin(), e.name.end(), SelectedName.begin());
    SelectedAttr = e.attributes;
  }
};

}  // namespace filemgr
