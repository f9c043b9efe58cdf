#pragma once
// One result of an online lookup: what a service told about one film or
// album. Texts are UTF-8. Owned by the helper that made it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/DBMetadata.h"

class COnlineMetadataHelperData {
public:
  using MetadataList = std::vector<std::unique_ptr<CDBMetadata>>;

  // Appends `name` (Data only) unless it is empty or already in `list` (ASCII case ignored).
  static void AddName(MetadataList& list, std::string_view name);

  int32_t Number = -1;  // position of a movie-lookup search result, 0 first
  std::string Title;
  std::string Date;     // as the service gives it
  std::unique_ptr<uint8_t[]> Image;
  uint32_t ImageSize = 0;
  int32_t Rating = -1;  // 0..10
  std::string Certification;
  std::string Plot;
  MetadataList Actors;
  MetadataList AlbumArtists;  // no service fills it
  MetadataList Directors;
  MetadataList Genres;
  MetadataList Studios;
  MetadataList Albums;  // TheMovieDB: the collection a film belongs to
};
