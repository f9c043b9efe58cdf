#pragma once
// The media objects of a ContentDirectory answer (containers and items) with
// their resources, as DIDL-Lite writers read them. Numbers of a resource are
// -1 when unknown; texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

struct CMediaResource {
  std::string uri;
  std::string protocolInfo;  // "protocol:network:contentFormat:additionalInfo"
  int64_t duration = -1;     // seconds
  int64_t size = -1;         // bytes
  std::string protection;
  int64_t bitrate = -1;      // bytes per second
  int bitsPerSample = -1;
  int sampleFrequency = -1;
  int nrAudioChannels = -1;
  std::string resolution;    // "WxH"
  int colorDepth = -1;
  std::string videoCodec;
  std::string audioCodec;
  bool transformed = false;  // a conversion, not the file itself
};

struct CMediaPerson {
  std::string name;
  std::string role;
};

struct CMediaAlbumArt {
  std::string uri;
  std::string dlnaProfile;
};

struct CMediaSearchClass {
  std::string type;
  std::string friendlyName;
  bool includeDerived = false;
};

class CMediaObject {
public:
  virtual ~CMediaObject() = default;

  // Every field of this class back to its default; texts and lists keep their room.
  void Clear() {
    for (std::string* text : {&id, &parentId, &refId, &title, &creator, &date, &album, &description,
                              &longDescription, &iconUri, &programTitle, &seriesTitle, &toc, &classType, &className})
      text->clear();
    restricted = true;
    artists.clear();
    actors.clear();
    authors.clear();
    genres.clear();
    albumArts.clear();
    originalTrackNumber = episodeNumber = 0;
    resources.clear();
  }

  std::string id, parentId, refId;
  bool restricted = true;
  std::string title, creator, date;
  std::vector<CMediaPerson> artists, actors, authors;
  std::string album;
  std::vector<std::string> genres;
  std::string description, longDescription;
  std::string iconUri;
  std::vector<CMediaAlbumArt> albumArts;
  int originalTrackNumber = 0;
  std::string programTitle, seriesTitle;
  int episodeNumber = 0;
  std::string toc;
  std::string classType, className;  // upnp:class and its friendly name
  std::vector<CMediaResource> resources;
};

class CMediaContainer : public CMediaObject {
public:
  bool searchable = false;
  int childCount = -1;  // -1 unknown
  std::vector<CMediaSearchClass> searchClasses;
};

class CMediaItem : public CMediaObject {};
