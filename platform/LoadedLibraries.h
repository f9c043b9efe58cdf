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

}  // namespace vxm
