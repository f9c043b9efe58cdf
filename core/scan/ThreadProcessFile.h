#pragma once
// Per-file processing. This holds the reading of metadata side files beside a
// video or DVD title (SideFileMetadata.cpp): what they say goes into the record
// that processing merges into the library. Any thread; no shared state.
#include <string>

class CDBItemFile;

class CThreadProcessFile {
public:
  // Side-file kinds.
  enum ESideFile {
    kTitleXml = 1, kMyMovies = 2, kSeriesXml = 4, kContainer = 5, kNfo = 6, kMovieNfo = 7, kTvShowNfo = 8,
    kPropertyList = 9, kMovieXml = 10, kTmdbJson = 11,
  };

  // Reads every side file of `mediaPath` that exists, in the search order, into `item`.
  static void LoadExternalMetadata(const std::string& mediaPath, CDBItemFile& item);
  // Reads one side file of `kind` into `item`.
  static void ParseMetadataExternal(const std::string& sidePath, CDBItemFile& item, int kind);
};
