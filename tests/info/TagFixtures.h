#pragma once
// Tagged audio files for the tag tests: a short tone made by ffmpeg (or a
// stand-in stream for Musepack and Monkey's Audio, which ffmpeg cannot write),
// tagged with TagLib's own writer.
#include <string>
#include <vector>

namespace vxmtest {

struct STagFixture {
  const char* name;       // row name
  const char* extension;  // with the dot
};

// Every fixture kind, in table order.
const std::vector<STagFixture>& TagFixtures();
// Writes fixture `name` as `folder` + name + extension; the path, or "" when
// ffmpeg is missing or failed.
std::string MakeTagFixture(const std::string& folder, const std::string& name);
// A tone without tags in `extension`'s format.
std::string MakeToneFile(const std::string& folder, const std::string& file);

// Values the fixtures write.
constexpr const char* kTagTitle = "Tagged Title";
constexpr const char* kTagArtists = "Artist One; Artist Two";
constexpr const char* kTagAlbum = "Tagged Album";
constexpr const char* kTagGenre = "Jazz";
constexpr unsigned kTagYear = 2001;
constexpr unsigned kTagTrack = 7;

}  // namespace vxmtest
