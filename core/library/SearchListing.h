#pragma once
// The fixed listings of the well-known container ids: for each, its count,
// container and file statements (a form without and one with a parental
// limit) and the UPnP class it gives its containers. The texts are data; a
// search filter enters them only at the markers "{F}" (a condition on the
// Files row in scope) and "{L}" (a condition on FilesToFolders.FileID).
// Parameters: ?1 folder or metadata ID, ?2 parental level, ?3 start, ?4 count.
#include <cstdint>
#include <string>
#include <string_view>

enum class EListingRows { None, Metadata, Folders };

struct SSearchListing {
  const char* count[2];       // [0] no limit, [1] parental form
  const char* containers[2];  // null: no containers
  EListingRows containerRows;
  const char* files[2];       // null: no files
  const char* upnpClass;      // null: sets no class
  // (ID, SortTitle) of every file the file statement pages through, for
  // deep pages chosen in memory (CDBTitleOrder); null: SQLite pages.
  const char* keys[2] = {nullptr, nullptr};
};

class CSearchListing {
public:
  // The listing of a well-known index 4..19 (not 9); null for any other.
  static const SSearchListing* ForIndex(int index);
  // The files that carry one metadata value (?1).
  static const SSearchListing& FilesOfValue();
  // The music, video and picture files, for a Search on the root whose
  // criteria have no class clause.
  static const SSearchListing& AllMedia();
  // True when the criteria hold "upnp:class derivedfrom" (ASCII case ignored).
  static bool HasClassClause(std::string_view criteria);
  // The index a Search on the root asks for: "upnp:class derivedfrom" and,
  // after the first position, a class name (audio 4, video 8, image 19,
  // playlist 17, in that order); 0 when the criteria name none.
  static int ClassIndex(std::string_view criteria);
  // The media-root subtype of a folder listing (1 video, 2 photo, 3 music) and
  // the index that stands in when the root is missing; false for other indexes.
  static bool MediaRoot(int index, int32_t& subtype, int& fallback);
  // `text` with its markers replaced: "{F}" by `files`, "{L}" by `links`.
  static std::string Expand(std::string_view text, std::string_view files, std::string_view links);
};
