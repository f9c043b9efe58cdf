#pragma once
// A media file of the library (a Files row) with its streams and metadata
// values, which the item owns. Dates are as stored: DateAdded holds the row's
// FILETIME as a number, the others OLE dates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/library/DBDate.h"
#include "core/library/DBItem.h"
#include "core/library/DBMetadata.h"
#include "core/library/DBStream.h"

class CDBItemFile : public CDBItem {
public:
  using StreamList = std::vector<std::unique_ptr<CDBStream>>;
  using MetadataList = std::vector<std::unique_ptr<CDBMetadata>>;

  // A deep copy: every field, streams and metadata values included (a new
  // field must be added to CopyTo).
  std::unique_ptr<CDBItemFile> Clone() const;
  // Makes `copy` a deep copy of this file, reusing the room of its texts,
  // lists and their entries.
  void CopyTo(CDBItemFile& copy) const;

  std::string FileName;
  int64_t ContainerID = 0;     // Metadata row of the container name (kind 23)
  std::string ContainerName;
  int64_t ExtensionID = 0;     // Metadata row of the file-type name (kind 2)
  std::string ExtensionName;
  int64_t AlbumID = 0;         // Metadata row of the album (kind 6)
  std::string AlbumName;
  int64_t FileSize = 0;        // bytes
  int64_t Duration = 0;        // microseconds
  int32_t Bitrate = 0;
  CDBDate DateAdded;           // the stored FILETIME, as a number
  CDBDate DateCreated;
  CDBDate DateModified;
  int32_t PlayCount = 0;
  CDBDate DateLastPlayed;
  int32_t Rating = 0;
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t TrackOrder = 0;
  StreamList AudioStreams;     // streams of type 10
  StreamList VideoStreams;     // types 11 and 12
  StreamList SubtitleStreams;  // type 14
  MetadataList Artists;        // kind 4
  MetadataList AlbumArtists;   // kind 5
  MetadataList Creators;       // kind 15
  MetadataList Genres;         // kind 3
  MetadataList Studios;        // kind 16
  int32_t Subtype = 0;         // special-file kind (12 a DVD-Video title), else 0
  int32_t Advanced = 0;        // option bits read by the native-format choice
};
