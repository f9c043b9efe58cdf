#pragma once
// Whether a folder that now lists empty lost the items the library holds below
// it with a file system, rather than because somebody emptied it: a file
// system is (still) mounted on it, or its listing has not changed since the
// oldest of those items was added, so they were read from a file system
// mounted there and gone now (an unmounted disk or share). A folder emptied
// by hand changed when it was emptied.
#include <string>

class CDB;

namespace vxm {

bool LostWithFileSystem(CDB& db, const std::string& folder);

}  // namespace vxm
