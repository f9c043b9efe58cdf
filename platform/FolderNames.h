#pragma once
// The entries of one folder, read once, for the look-ups of names beside a
// media file (side pictures, ".mta" files, covers): a name matches without
// regard to letter case, the exact name first. Paths themselves stay exact.
// A listing may be made from a walk's own listing of the folder, so that every
// look-up of that folder shares it. Read-only once made; Shared() may be called
// from any thread.
#include <memory>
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

  // The names of `folder` from the listings made recently in this process,
  // read again when the folder was replaced or its entries changed since
  // (its change time); a folder changed just before it was read is read anew
  // each time, as a change within the clock's step would go unseen.
  static std::shared_ptr<const CFolderNames> Shared(const std::string& folder);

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
