#pragma once
// The shared objects loaded into the process and what each needs.
#include <set>
#include <string>
#include <vector>

namespace vxm {

// The files (real paths, as /proc/self/maps names them) of the loaded
// objects that hold the addresses `roots`, with every object they need that
// no other loaded object needs; empty when no root is in a loaded library.
std::set<std::string> LibrariesOnlyNeededBy(const std::vector<const void*>& roots);

// Takes the pages of the read-only segments (code, constants) of the program
// and of every loaded library out of the process (MADV_DONTNEED); they are
// never changed, so the next use maps them again from the page cache. Written
// segments and pages they share are left alone, and no library can be unloaded
// meanwhile. Returns the bytes given back, 0 when none.
long long DropReadOnlyLibraryPages();

}  // namespace vxm
