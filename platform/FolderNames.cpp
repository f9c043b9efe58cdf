#include "platform/FolderNames.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/PathUtils.h"
#include "common/StringUtils.h"

namespace vxm {

namespace {

struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

constexpr size_t kKeptListings = 16;
// A folder whose last change is older than this at the start of a read cannot
// change again within the same step of the file system's clock.
constexpr int64_t kSettledNs = 2'000'000'000;

int64_t Nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// The recent listings, each with the identity and change time its folder had
// before it was read; the least recently used goes first.
struct SKeptListing {
  dev_t device;
  ino_t inode;
  int64_t changed;
  uint64_t used;
  std::shared_ptr<const vxm::CFolderNames> names;

  bool Holds(const std::string& folder, const struct stat& info) const {
    return device == info.st_dev && inode == info.st_ino && changed == Nanoseconds(info.st_ctim) &&
           names->Folder() == folder;
  }
};

struct SKeptListings {
  std::mutex lock;
  std::vector<SKeptListing> listings;
  uint64_t uses = 0;
};

SKeptListings& Kept() {
  static SKeptListings kept;
  return kept;
}

}  // namespace

std::shared_ptr<const CFolderNames> CFolderNames::Shared(const std::string& folder) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat info {};
  if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::make_shared<const CFolderNames>(folder);
  SKeptListings& kept = Kept();
  {
    std::lock_guard<std::mutex> guard(kept.lock);
    for (SKeptListing& listing : kept.listings)
      if (listing.Holds(folder, info)) {
        listing.used = ++kept.uses;
        return listing.names;
      }
  }
  auto names = std::make_shared<const CFolderNames>(folder);
  if (Nanoseconds(now) - Nanoseconds(info.st_ctim) < kSettledNs) return names;
  std::lock_guard<std::mutex> guard(kept.lock);
  std::erase_if(kept.listings, [&](const SKeptListing& listing) { return listing.names->Folder() == folder; });
  if (kept.listings.size() >= kKeptListings)
    kept.listings.erase(std::min_element(kept.listings.begin(), kept.listings.end(),
                                         [](const SKeptListing& a, const SKeptListing& b) { return a.used < b.used; }));
  kept.listings.push_back({info.st_dev, info.st_ino, Nanoseconds(info.st_ctim), ++kept.uses, names});
  return names;
}

CFolderNames::CFolderNames(std::string folder) : m_folder(std::move(folder)) {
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
  struct stat info {};
  if (stat(PathJoin(m_folder, entry.name).c_str(), &info) != 0) return false;
  return wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::string CFolderNames::Find(std::string_view name, bool wantFolder) const {
  const SName* found = nullptr;
  for (const SName& entry : m_names) {
    if (!EqualsNoCase(entry.name, name) || !IsKind(entry, wantFolder)) continue;
    if (entry.name == name) return PathJoin(m_folder, entry.name);
    if (!found) found = &entry;
  }
  return found ? PathJoin(m_folder, found->name) : std::string();
}

std::vector<std::string> CFolderNames::Match(const std::string& pattern) const {
  std::vector<std::string> paths;
  for (const SName& entry : m_names)
    if (fnmatch(pattern.c_str(), entry.name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0 && IsKind(entry, false))
      paths.push_back(PathJoin(m_folder, entry.name));
  return paths;
}

}  // namespace vxm
