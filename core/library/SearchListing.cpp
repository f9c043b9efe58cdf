#include "core/library/SearchListing.h"

#include "common/StringUtils.h"

namespace {

// Statement texts: without "{F}" and "{L}" they are the listings' statements
// in shapes that read only what they need, with the same rows:
// - a parental limit on a folder's files is "(Files.Parental>?2) IS NOT 1" on
//   the joined file, which keeps what "FileID NOT IN (SELECT ID FROM Files
//   WHERE Parental>?2)" keeps (NULL included) without reading every file;
// - a metadata value is listed when EXISTS finds one music file that holds it,
//   in place of "Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE
//   FileID IN (SELECT ID FROM Files WHERE Type=10))", which reads every link.
const SSearchListing kMusic = {
    {"SELECT COUNT(ID) FROM Files WHERE Files.Type=10{F}",
     "SELECT COUNT(ID) FROM Files WHERE Files.Type=10 AND Files.Parental<=?2{F}"},
    {nullptr, nullptr},
    EListingRows::None,
    {"SELECT * FROM Files WHERE Files.Type=10{F} ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC "
     "LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=10 AND Files.Parental<=?2{F} ORDER BY lower(SortTitle) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    nullptr,
    {"SELECT ID, SortTitle FROM Files WHERE Files.Type=10{F}",
     "SELECT ID, SortTitle FROM Files WHERE Files.Type=10 AND Files.Parental<=?2{F}"}};

const SSearchListing kVideo = {
    {"SELECT COUNT(ID) FROM Files WHERE Files.Type=11{F}",
     "SELECT COUNT(ID) FROM Files WHERE Files.Type=11 AND Files.Parental<=?2{F}"},
    {nullptr, nullptr},
    EListingRows::None,
    {"SELECT * FROM Files WHERE Files.Type=11{F} ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC "
     "LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=11 AND Files.Parental<=?2{F} ORDER BY lower(SortTitle) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    nullptr,
    {"SELECT ID, SortTitle FROM Files WHERE Files.Type=11{F}",
     "SELECT ID, SortTitle FROM Files WHERE Files.Type=11 AND Files.Parental<=?2{F}"}};

const SSearchListing kPhoto = {
    {"SELECT COUNT(ID) FROM Files WHERE Files.Type=12{F}",
     "SELECT COUNT(ID) FROM Files WHERE Files.Type=12 AND Files.Parental<=?2{F}"},
    {nullptr, nullptr},
    EListingRows::None,
    {"SELECT * FROM Files WHERE Files.Type=12{F} ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC "
     "LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=12 AND Files.Parental<=?2{F} ORDER BY lower(SortTitle) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    nullptr,
    {"SELECT ID, SortTitle FROM Files WHERE Files.Type=12{F}",
     "SELECT ID, SortTitle FROM Files WHERE Files.Type=12 AND Files.Parental<=?2{F}"}};

// The music, video and picture files together: a Search whose criteria name no class.
const SSearchListing kAllMedia = {
    {"SELECT COUNT(ID) FROM Files WHERE Files.Type IN (10,11,12){F}",
     "SELECT COUNT(ID) FROM Files WHERE Files.Type IN (10,11,12) AND Files.Parental<=?2{F}"},
    {nullptr, nullptr},
    EListingRows::None,
    {"SELECT * FROM Files WHERE Files.Type IN (10,11,12){F} ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC "
     "LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type IN (10,11,12) AND Files.Parental<=?2{F} ORDER BY lower(SortTitle) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    nullptr,
    {"SELECT ID, SortTitle FROM Files WHERE Files.Type IN (10,11,12){F}",
     "SELECT ID, SortTitle FROM Files WHERE Files.Type IN (10,11,12) AND Files.Parental<=?2{F}"}};

const SSearchListing kValues8 = {
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=8 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10)",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=8 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10 AND Files.Parental<=?2)"},
    {"SELECT * FROM Metadata WHERE Metadata.DataType=8 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10) ORDER BY lower(Data) COLLATE DBNaturalSort ASC",
     "SELECT * FROM Metadata WHERE Metadata.DataType=8 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10 AND Files.Parental<=?2) ORDER BY lower(Data) COLLATE DBNaturalSort ASC"},
    EListingRows::Metadata,
    {nullptr, nullptr},
    "object.container.album.musicAlbum"};

const SSearchListing kArtists = {
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=4 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10)",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=4 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10 AND Files.Parental<=?2)"},
    {"SELECT * FROM Metadata WHERE Metadata.DataType=4 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10) ORDER BY lower(Data) COLLATE DBNaturalSort ASC",
     "SELECT * FROM Metadata WHERE Metadata.DataType=4 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10 AND Files.Parental<=?2) ORDER BY lower(Data) COLLATE DBNaturalSort ASC"},
    EListingRows::Metadata,
    {nullptr, nullptr},
    "object.container.album.musicAlbum"};

const SSearchListing kAlbums = {
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=6 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10)",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=6 AND EXISTS (SELECT 1 FROM "
     "MetadataToFiles CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE "
     "MetadataToFiles.DataID=Metadata.ID AND Files.Type=10 AND Files.Parental<=?2)"},
    {"SELECT * FROM Metadata WHERE Metadata.DataType=6 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10) ORDER BY lower(Data) COLLATE DBNaturalSort ASC",
     "SELECT * FROM Metadata WHERE Metadata.DataType=6 AND EXISTS (SELECT 1 FROM MetadataToFiles "
     "CROSS JOIN Files ON Files.ID=MetadataToFiles.FileID WHERE MetadataToFiles.DataID=Metadata.ID "
     "AND Files.Type=10 AND Files.Parental<=?2) ORDER BY lower(Data) COLLATE DBNaturalSort ASC"},
    EListingRows::Metadata,
    {nullptr, nullptr},
    "object.container.album.musicAlbum"};

const SSearchListing kFolderChildren = {
    {"SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 UNION ALL SELECT COUNT(ROWID) FROM "
     "FilesToFolders WHERE FolderID=?1{L}",
     "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 AND Parental<=?2 UNION ALL SELECT COUNT(*) FROM "
     "FilesToFolders LEFT JOIN Files ON Files.ID=FilesToFolders.FileID WHERE FolderID=?1 AND "
     "(Files.Parental>?2) IS NOT 1{L}"},
    {"SELECT * FROM Folders WHERE ParentID=?1 ORDER BY FolderOrder, lower(SortTitle) COLLATE "
     "DBNaturalSort LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Folders WHERE ParentID=?1 AND Parental<=?2 ORDER BY FolderOrder, lower(SortTitle) "
     "COLLATE DBNaturalSort LIMIT ?4 OFFSET ?3"},
    EListingRows::Folders,
    {"SELECT Files.* FROM FilesToFolders JOIN Files ON Files.ID=FilesToFolders.FileID WHERE "
     "FilesToFolders.FolderID=?1{F} ORDER BY FilesToFolders.ROWID LIMIT ?4 OFFSET ?3",
     "SELECT Files.* FROM FilesToFolders JOIN Files ON Files.ID=FilesToFolders.FileID WHERE "
     "FilesToFolders.FolderID=?1 AND (Files.Parental>?2) IS NOT 1{F} ORDER BY FilesToFolders.ROWID "
     "LIMIT ?4 OFFSET ?3"},
    nullptr};

// The music root's children carry the playlist class.
constexpr SSearchListing WithClass(SSearchListing listing, const char* upnpClass) {
  listing.upnpClass = upnpClass;
  return listing;
}
const SSearchListing kMusicRootChildren = WithClass(kFolderChildren, "object.container.playlistContainer");

const SSearchListing kPlaylists = {
    {"SELECT COUNT(ID) FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 "
     "AND Operand=1 AND Value=10) AND Folders.Subtype=6",
     "SELECT COUNT(ID) FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 "
     "AND Operand=1 AND Value=10) AND Folders.Subtype=6 AND Folders.Parental<=?2"},
    {"SELECT * FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND "
     "Operand=1 AND Value=10) AND Folders.Subtype=6",
     "SELECT * FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND "
     "Operand=1 AND Value=10) AND Folders.Subtype=6 AND Folders.Parental<=?2"},
    EListingRows::Folders,
    {nullptr, nullptr},
    "object.container.playlistContainer"};

const SSearchListing kFilesOfValue = {
    {"SELECT COUNT(ID) FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE "
     "MetadataToFiles.DataID=?1){F}",
     "SELECT COUNT(ID) FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE "
     "MetadataToFiles.DataID=?1) AND Files.Parental<=?2{F}"},
    {nullptr, nullptr},
    EListingRows::None,
    {"SELECT * FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE "
     "MetadataToFiles.DataID=?1){F} ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC",
     "SELECT * FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE "
     "MetadataToFiles.DataID=?1) AND Files.Parental<=?2{F} ORDER BY lower(SortTitle) COLLATE "
     "DBNaturalSort ASC"},
    nullptr};

struct SClassName {
  const char* name;
  int index;
};
constexpr SClassName kClassNames[] = {
    {"object.item.audioItem", 4},
    {"object.item.videoItem", 8},
    {"object.item.imageItem", 19},
    {"object.container.playlistContainer", 17},
};

}  // namespace

const SSearchListing* CSearchListing::ForIndex(int index) {
  switch (index) {
    case 4: return &kMusic;
    case 5: return &kValues8;
    case 6: return &kArtists;
    case 7: return &kAlbums;
    case 8: return &kVideo;
    case 14: return &kMusicRootChildren;
    case 18: return &kPlaylists;
    case 19: return &kPhoto;
    default: return index >= 10 && index <= 17 ? &kFolderChildren : nullptr;
  }
}

const SSearchListing& CSearchListing::FilesOfValue() { return kFilesOfValue; }

const SSearchListing& CSearchListing::AllMedia() { return kAllMedia; }

bool CSearchListing::HasClassClause(std::string_view criteria) {
  return vxm::FindNoCase(criteria, "upnp:class derivedfrom") != std::string_view::npos;
}

int CSearchListing::ClassIndex(std::string_view criteria) {
  if (criteria.empty() || !HasClassClause(criteria)) return 0;
  for (const SClassName& entry : kClassNames) {
    const size_t at = vxm::FindNoCase(criteria, entry.name);
    if (at != std::string_view::npos && at > 0) return entry.index;
  }
  return 0;
}

bool CSearchListing::MediaRoot(int index, int32_t& subtype, int& fallback) {
  switch (index) {
    case 10: case 15: subtype = 1; fallback = 8; return true;
    case 11: case 16: subtype = 2; fallback = 19; return true;
    case 14: subtype = 3; fallback = 4; return true;
    default: return false;
  }
}

std::string CSearchListing::Expand(std::string_view text, std::string_view files, std::string_view links) {
  std::string out;
  out.reserve(text.size() + files.size() + links.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && (text[i + 1] == 'F' || text[i + 1] == 'L')) {
      out += text[i + 1] == 'F' ? files : links;
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}
