#pragma once
// One entry read from an external playlist file. The m3u, pls and wpl readers
// fill Location only; the iTunes library reader fills the track fields too.
#include <cstdint>
#include <string>

class CExternalPlaylistItem {
public:
  std::string Location;  // the entry's file path
  int32_t TrackNumber = 0;
  std::string Name;
  std::string Artist;
  std::string Album;
  std::string Genre;
  int32_t TotalTime = 0;
  int32_t Year = 0;
  int32_t BitRate = 0;
  int32_t SampleRate = 0;
  int32_t Rating = 0;
  std::string AlbumArtist;
};
