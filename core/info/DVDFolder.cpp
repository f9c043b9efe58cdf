/*
 * Takes a snapshot of a folder's names in the constructor and answers look-ups from it, so later
 * changes on disk go unnoticed.
 */
#include "core/info/DVDFolder.h"

#include <dirent.h>

#include <memory>

#include "common/PathUtils.h"
#include "common/StringUtils.h"

namespace CDVD {

namespace {
// DVD folders hold a few dozen files; a hostile folder is not listed past this.
constexpr size_t kMaxNames = 4096;
}  // namespace

CFolderListing::CFolderListing(const std::string& folder) : m_folder(folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (m_names.size() >= kMaxNames) break;
    // Copied at once, because the next readdir may overwrite the entry.
    m_names.emplace_back(entry->d_name);
  }
}

std::string CFolderListing::Find(std::string_view name) const {
  // When names differ only in case, the first in directory order wins.
  for (const std::string& entry : m_names)
    if (vxm::EqualsNoCase(entry, name)) return vxm::PathJoin(m_folder, entry);
  return std::string();
}

bool CFolderListing::HasMatch(std::string_view prefix, std::string_view suffix) const {
  // The length test keeps prefix and suffix from overlapping: "vts_01_" and ".vob" need 11
  // characters.
  for (const std::string& entry : m_names)
    if (entry.size() >= prefix.size() + suffix.size() && vxm::StartsWithNoCase(entry, prefix) &&
        vxm::EndsWithNoCase(entry, suffix))
      return true;
  return false;
}

}  // namespace CDVD
