#pragma once
// The shared objects loaded into the process: their pages handed back while idle.

namespace vxm {

// Takes the pages of the read-only segments (code, constants) of the program
// and of every loaded library out of the process (MADV_DONTNEED); they are
// never changed, so the next use maps them again from the page cache. Written
// segments and pages they share are left alone, and no library can be unloaded
// meanwhile. Returns the bytes given back, 0 when none.
long long DropReadOnlyLibraryPages();

}  // namespace vxm
