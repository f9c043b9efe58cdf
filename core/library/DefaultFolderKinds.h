#pragma once
// The ready-made folders of a new library as data: the default folder table
// (31 entries, index = kind, placeholders at 0, 13, 20 and 30), the columns
// and rules of each kind, and the four containers of a new library.
#include <array>
#include <cstdint>
#include <span>

namespace vxm {

constexpr int kDefaultFolderCount = 31;

struct SDefaultFolderEntry {
  int32_t Type;      // media of the files shown: 11 video, 12 photo, 10 music; 0 placeholder
  bool Metadata;     // files are grouped into generated subfolders by file values
  int32_t Kind;      // the kind to create; the index, 0 in placeholders
  const char* Title;
  const char* Description;
};

// The default folder table, in index order.
std::span<const SDefaultFolderEntry, kDefaultFolderCount> DefaultFolderEntries();

enum class EDefaultSecond { None, Ranking, Grouping };

// The columns and rules of one default kind.
struct SDefaultFolderKind {
  int32_t kind;
  int32_t media;          // Files.Type of the media test
  int32_t titleCode;      // kept in Path as decimal text
  int32_t subtype;        // 6 lists files, 7 generated subfolders, 0 the "Title" container
  int32_t sortAttribute;
  bool sortAscending;
  int32_t limitValue;     // LimitType 1 with this value; 0 for no limit (LimitType 0)
  int32_t mediaRelation;  // RelationSibling of the media test
  EDefaultSecond second;
  std::array<int32_t, 3> groups;  // grouping chain of criteria types, 0 ends it
};

// The kind's description; null for a number that is no kind (0, 13, 20, 30, ...).
const SDefaultFolderKind* FindDefaultFolderKind(int32_t kind);

// One of the four containers of a new library.
struct SDefaultContainer {
  int32_t subtype;     // 0 the root, 1 video, 2 photo, 3 music
  int32_t folderOrder;
  int32_t titleCode;
  const char* title;
  const char* description;
  int32_t firstEntry;  // range of default folder entries created below it
  int32_t lastEntry;
};

// The root, then the video, photo and music containers.
std::span<const SDefaultContainer, 4> DefaultContainers();

}  // namespace vxm
