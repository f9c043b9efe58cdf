#pragma once
// The entries of one folder, read once, for the look-ups of names beside a
// media file (side pictures, ".mta" files, covers): a name matches without
// regard to letter case, the exact name first. Paths themselves stay exact.
// A listing may be made from a walk's own listing of the folder, so that every
// look-up of that folder shares it. Not thread-safe; read-only once made.
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryListing.h"

namespace vxm {

class CFolderNames {
public:
  // Reads `folder` (one directory read, no per-entry stat); empty when it cannot be read.
  explicit CFolderNames(std::string folder);
  // Takes over the entries a walk listed for `folder`.
  CFolderNames(std::string folder, const std::vector<SDirEntry>& entries);

  const std::string& Folder() const { return m_folder; }
  // Full path of the regular file (a folder with `wantFolder`; links followed)
  // named `name` without regard to case, the exact name first; "" when none.
  std::string Find(std::string_view name, bool wantFolder = false) const;
  // Full paths of the regular files whose names match the fnmatch `pattern`
  // without regard to case, in name order.
  std::vector<std::string> Match(const std::string& pattern) const;

private:
  enum class EKind { kUnknown, kFile, kFolder, kOther };
  struct SName {
    std::string name;
    EKind kind;
  };
  bool IsKind(const SName& entry, bool wantFolder) const;

  std::string m_folder;
  std::vector<SName> m_names;  // in name order
};

}  // namespace vxm
