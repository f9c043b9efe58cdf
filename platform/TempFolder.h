#pragma once
// The private per-process temporary folder: made once with mkdtemp (mode 0700)
// below SystemTempFolder() and removed with its contents at exit.
#include <string>

namespace vxm {

// The folder, with a trailing '/'. Empty when it could not be made.
std::string ProcessTempFolder();
// Makes a new empty file in the process folder with mkstemp ("<prefix>XXXXXX<suffix>")
// and returns its path; "" on failure.
std::string MakeTempFile(const std::string& prefix, const std::string& suffix);

}  // namespace vxm
