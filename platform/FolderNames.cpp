/*
 * Holds a sorted snapshot of one folder's names and answers look-ups from it. Both constructors
 * fill the same list, one from the directory itself and one from entries listed earlier, and Find
 * and Match walk it in order. Where the directory read left an entry's type open, IsKind settles
 * it with a stat at look-up time.
 */
#include "platform/FolderNames.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "common/PathUtils.h"
#include "common/StringUtils.h"

namespace vxm {

namespace {

struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

CFolderNames::CFolderNames(std::string folder) : m_folder(std::move(folder)) {
  // An empty name reads the current folder, since opendir refuses an empty path.
  std::unique_ptr<DIR, SDirCloser> dir(opendir(m_folder.empty() ? "." : m_folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A link or an unknown type is looked at only when its name is asked for.
    const EKind kind = entry->d_type == DT_REG ? EKind::kFile : entry->d_type == DT_DIR ? EKind::kFolder
                       : entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? EKind::kUnknown : EKind::kOther;
    m_names.push_back({std::string(name), kind});
  }
  // readdir promises no order; sorting by bytes makes the results repeatable.
  std::sort(m_names.begin(), m_names.end(), [](const SName& a, const SName& b) { return a.name < b.name; });
}

CFolderNames::CFolderNames(std::string folder, const std::vector<SDirEntry>& entries) : m_folder(std::move(folder)) {
  m_names.reserve(entries.size());
  for (const SDirEntry& entry : entries)
    m_names.push_back({entry.name, entry.isFile ? EKind::kFile : entry.isFolder ? EKind::kFolder : EKind::kOther});
  std::sort(m_names.begin(), m_names.end(), [](const SName& a, const SName& b) { return a.name < b.name; });
}

bool CFolderNames::IsKind(const SName& entry, bool wantFolder) const {
  if (entry.kind != EKind::kUnknown) return entry.kind == (wantFolder ? EKind::kFolder : EKind::kFile);
  // stat follows links, so a link counts as what it points to and a dangling one is neither kind.
  struct stat info {};
  if (stat(PathJoin(m_folder, entry.name).c_str(), &info) != 0) return false;
  return wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::string CFolderNames::Find(std::string_view name, bool wantFolder) const {
  const SName* found = nullptr;
  for (const SName& entry : m_names) {
    // The name is compared first, so a stat is spent only on entries whose name fits.
    if (!EqualsNoCase(entry.name, name) || !IsKind(entry, wantFolder)) continue;
    if (entry.name == name) return PathJoin(m_folder, entry.name);
    // Without an exact match the first in byte order wins: for "cover.jpg", "Cover.jpg" is taken
    // before "cover.JPG".
    if (!found) found = &entry;
  }
  return found ? PathJoin(m_folder, found->name) : std::string();
}

std::vector<std::string> CFolderNames::Match(const std::string& pattern) const {
  std::vector<std::string> paths;
  // FNM_PERIOD keeps wildcards off a leading dot: "*.srt" passes over ".hidden.srt".
  for (const SName& entry : m_names)
    if (fnmatch(pattern.c_str(), entry.name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0 && IsKind(entry, false))
      paths.push_back(PathJoin(m_folder, entry.name));
  return paths;
}

}  // namespace vxm
