#pragma once
// Copy, rename and move of one file: what the manager's file commands run in
// place of a shell file operation. A target that exists is never overwritten
// (EEXIST); a move across file systems copies, then removes the source, and
// leaves no partial copy behind when it fails. Folders are refused (EISDIR).
// Paths have no length limit. Any thread; each call blocks until it is done;
// a copy reports its bytes and stops (ECANCELED, no partial copy left) when asked.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxm {

// What a long copy tells and is told while it runs (either may be null).
struct CCopyProgress {
  std::atomic<int64_t>* copied = nullptr;      // bytes copied so far
  const std::atomic<bool>* cancel = nullptr;   // set: the copy stops
};

// True for a name that stays in its folder: not empty, not "." or "..", and
// without "/" or NUL.
bool IsPlainFileName(std::string_view name);

// 0 on success, else an errno value.
int CopyOneFile(const std::string& from, const std::string& to, const CCopyProgress& progress = {});
int MoveOneFile(const std::string& from, const std::string& to, const CCopyProgress& progress = {});

}  // namespace vxm
