#include "platform/FindFiles.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/PathUtils.h"
#include "common/StringUtils.h"

namespace vxm {

namespace {

bool IsKind(const std::string& path, bool wantFolder) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return false;
  return wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> paths;
  for (const std::string& name : ListNames(folder)) {
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0)
      continue;
    std::string path = PathJoin(folder, name);
    if (IsKind(path, false))
      paths.push_back(std::move(path));
  }
  return paths;
}

std::string FindEntry(const std::string& folder, const std::string& name, bool wantFolder) {
  const std::string exact = PathJoin(folder, name);
  if (IsKind(exact, wantFolder))
    return exact;
  for (const std::string& entry : ListNames(folder)) {
    if (!EqualsNoCase(entry, name))
      continue;
    std::string path = PathJoin(folder, entry);
    if (IsKind(path, wantFolder))
      return path;
  }
  return std::string();
}

std::string EscapePattern(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace vxm
