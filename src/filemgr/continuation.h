#pragma once

namespace filemgr {

// Where the command loop goes on after a handler.
enum class Continue { ReEntry, FullRedraw, LoopTop, LoopResume };

}  // namespace filemgr
