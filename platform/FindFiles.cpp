/*
 * Wraps CFolderNames for single look-ups: a listing lives for one call, so repeated calls read the
 * folder again, save where FindEntry hits the exact name.
 */
#include "platform/FindFiles.h"

#include <sys/stat.h>

#include "common/PathUtils.h"
#include "platform/FolderNames.h"

namespace vxm {

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
  return CFolderNames(folder).Match(pattern);
}

// The exact name costs one stat; only a miss reads the folder.
std::string FindEntry(const std::string& folder, const std::string& name, bool wantFolder) {
  const std::string exact = PathJoin(folder, name);
  struct stat st {};
  if (stat(exact.c_str(), &st) == 0 && (wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
    return exact;
  return CFolderNames(folder).Find(name, wantFolder);
}

std::string EscapePattern(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Turns "a[1].srt" into "a\[1\].srt", so that fnmatch takes the brackets as plain characters.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace vxm
