#pragma once
// The files the process maps (its libraries among them), and handing their
// pages back to the system while they go unused.
#include <set>
#include <string>

namespace vxm {

// The paths of every file mapped into the process now.
std::set<std::string> MappedFiles();

// Asks the kernel to reclaim the pages of every mapping of the files `paths`
// (MADV_PAGEOUT): pages only this process maps leave memory and are read
// from the file again when next touched; changed private pages stay. Returns
// the bytes of the mappings it took, or -1 when the kernel took none.
long long PageOutFiles(const std::set<std::string>& paths);

}  // namespace vxm
