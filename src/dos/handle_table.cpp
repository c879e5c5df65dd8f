#include "dos/handle_table.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

HandleTable::~HandleTable() {
  for (OpenFile& file : files_) {
    if (file.gather) file.gather->Finish();
    if (file.fd >= 0 && !file.replacement) close(file.fd);
  }
}

OpenFile* HandleTable::Get(std::uint16_t handle) {
  return handle >= kFirstHandle && handle < kHandles && files_[handle].fd >= 0 ? &files_[handle] : nullptr;
}

int HandleTable::FreeHandle() const {
  for (int h = kFirstHandle; h < kHandles; ++h)
    if (files_[h].fd < 0) return h;
  return -1;
}

bool HandleTable::AnyOn(int drive) const {
  for (const OpenFile& file : files_)
    if (file.fd >= 0 && file.drive == drive) return true;
  return false;
}

std::uint16_t HandleTable::Place(int handle, OpenFile file, const struct stat* known) {
  OpenFile& placed = files_[handle] = std::move(file);
  struct stat st {};
  if (known) st = *known;
  if ((known || fstat(placed.fd, &st) == 0) && S_ISREG(st.st_mode)) {
    placed.dev = st.st_dev;
    placed.ino = st.st_ino;
    // A file just opened is at its start.
    if (placed.access != 0) placed.gather = std::make_unique<WriteGather>(placed.fd, 0, st.st_size);
  }
  return static_cast<std::uint16_t>(handle);
}

void HandleTable::Close(OpenFile& file) {
  if (file.gather) file.gather->Finish();
  if (!file.replacement) close(file.fd);
  file = {};
}

void HandleTable::Flush(OpenFile& file) {
  if (!file.gather || !file.gather->Pending()) return;
  const HostAccess::Outcome o = host_.Run({file.drive, DosFiles::Operation::Write, true, true, doserr::kFileNotFound},
                                          [&] { return file.gather->Flush(); });
  if (!o.error && !o.ignored) return;
  file.gather->Discard();
  // A replacement that lost bytes is never put in place.
  file.NoteWrite(o.error ? o.error : doserr::kWriteFault);
}

void HandleTable::FlushAll(const OpenFile* sameFileAs, const OpenFile* except) {
  for (OpenFile& file : files_) {
    if (&file == except || !file.gather) continue;
    if (sameFileAs && (file.dev != sameFileAs->dev || file.ino != sameFileAs->ino)) continue;
    Flush(file);
  }
}

}  // namespace platform
