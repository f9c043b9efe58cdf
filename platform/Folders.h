#pragma once
// Where the programs keep their files.
#include <string>

namespace vxm {

// Folder of the running executable, with a trailing '/' (from /proc/self/exe).
std::string ProgramFolder();
// $XDG_DATA_HOME, else ~/.local/share, with a trailing '/'. Read at each call.
std::string DataRootFolder();
// DataRootFolder() + "VexmiraMedia/", created with mode 0700 when `create`.
std::string DataFolder(bool create = true);
// $XDG_RUNTIME_DIR, else /tmp/vexmira-<uid>, created 0700, with a trailing '/'.
std::string RuntimeFolder();
// $TMPDIR, else /tmp, with a trailing '/'.
std::string SystemTempFolder();
// Makes every missing folder of `path` (mode 0700). True when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace vxm
