#pragma once
// Names looked for beside media (subtitles, side files, folder pictures,
// "subs", "metadata") are matched without regard to letter case by reading the
// folder, as the Windows file search does; paths themselves stay exact.
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

// Full paths of the regular files (links followed) in `folder` whose names match
// the fnmatch `pattern` ignoring case, in name order. Empty when the folder cannot be read.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern);
// Full path of the entry of `folder` named `name` ignoring case (the exact name
// first); with `wantFolder` only a folder counts, else only a regular file. "" when none.
std::string FindEntry(const std::string& folder, const std::string& name, bool wantFolder = false);
// `text` with fnmatch's special characters escaped, to match itself literally.
std::string EscapePattern(std::string_view text);

}  // namespace vxm
