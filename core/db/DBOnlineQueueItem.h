#pragma once
// One queued online lookup (a row of OnlineQueue without its ID). Owned and
// deleted by whoever receives it.
#include <cstdint>
#include <string>

// Online sources; only those with an OnlineQueueStatus row are ever served.
enum EOnlineSource : int {
  ONLINE_SOURCE_MOVIE_REVIEWS = 1,
  ONLINE_SOURCE_PRODUCT_ARTWORK = 2,
  ONLINE_SOURCE_MOVIE_SERVICE = 3,
  ONLINE_SOURCE_MOVIE_DB = 5,
};

// What a lookup is for.
enum EOnlineProcessing : int {
  ONLINE_AFTER_PROCESSING = 0,
  ONLINE_RELOAD_METADATA = 1,
  ONLINE_RELOAD_THUMBNAIL = 2,
};

class CDBOnlineQueueItem {
public:
  int64_t FileID = 0;
  int FileType = 0;
  int OnlineSource = 0;
  std::string FileTitle;   // UTF-8
  std::string FileArtist;  // UTF-8
  std::string FileAlbum;   // UTF-8
  int ProcessingType = 0;
};
