#pragma once
// One distinct value of one metadata kind (a Metadata row).
#include <cstdint>
#include <string>

// Metadata kinds (Metadata.DataType).
constexpr int32_t kMetadataFileType = 2;
constexpr int32_t kMetadataGenre = 3;
constexpr int32_t kMetadataArtist = 4;
constexpr int32_t kMetadataAlbumArtist = 5;
constexpr int32_t kMetadataAlbum = 6;
constexpr int32_t kMetadataCreator = 15;
constexpr int32_t kMetadataStudio = 16;
constexpr int32_t kMetadataContainer = 23;

class CDBMetadata {
public:
  int64_t ID = 0;        // Metadata row ID
  std::string Data;      // the value
  int32_t DataType = 0;  // metadata kind
};
