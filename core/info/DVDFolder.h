#pragma once
// The names in one folder of a DVD-Video structure, read once, for look-ups
// without regard to case (discs and copies write VIDEO_TS.IFO or video_ts.ifo).
#include <string>
#include <string_view>
#include <vector>

namespace CDVD {

class CFolderListing {
public:
  // Lists `folder`'s entries; an unreadable folder lists nothing.
  explicit CFolderListing(const std::string& folder);
  // The full path of the entry named `name` (ASCII case ignored); "" when none.
  std::string Find(std::string_view name) const;
  // True when an entry's name starts with `prefix` and ends with `suffix` (case ignored).
  bool HasMatch(std::string_view prefix, std::string_view suffix) const;

private:
  std::string m_folder;
  std::vector<std::string> m_names;
};

}  // namespace CDVD
