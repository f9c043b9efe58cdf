#pragma once
// Where the programs keep their files.
#include <string>

namespace vxm {

// Folder of the running executable, with a trailing '/' (from /proc/self/exe); "" on failure.
std::string ProgramFolder();
// Path of the running executable (from /proc/self/exe); "" on failure.
std::string ProgramPath();
// $XDG_CONFIG_HOME, else ~/.config, with a trailing '/'. Relative values are ignored.
std::string ConfigRootFolder();
// $XDG_DATA_HOME, else ~/.local/share ($HOME, else the password entry), with a
// trailing '/'. Relative values are ignored. Read at each call.
std::string DataRootFolder();
// DataRootFolder() + "VexmiraMedia/", made (with missing parents) and set to mode
// 0700 when `create`; "" when that fails.
std::string DataFolder(bool create = true);
// $XDG_RUNTIME_DIR, else /tmp/vexmira-<uid>, created 0700, with a trailing '/'.
// "" unless it is a folder (not a link) of ours closed to group and others.
std::string RuntimeFolder();
// $TMPDIR, else /tmp, with a trailing '/'.
std::string SystemTempFolder();
// Makes every missing folder of `path` (mode 0700). True when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace vxm
