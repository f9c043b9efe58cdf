#pragma once
// The private per-process temporary folder: made once with mkdtemp (mode 0700)
// below SystemTempFolder() and removed with its contents at exit.
#include <string>

namespace vxm {

// The folder, with a trailing '/'. Empty when it could not be made. Made anew when
// it has disappeared; a forked child gets its own. Any thread.
std::string ProcessTempFolder();
// Makes a new empty file (0600, O_EXCL) in the process folder with mkstemps
// ("<prefix>XXXXXX<suffix>") and returns its path; "" on failure or a '/' in either part.
std::string MakeTempFile(const std::string& prefix, const std::string& suffix);

}  // namespace vxm
