// Tag figures: reads the tags (with cover) of 1,000 MP3 files through the tag
// helper and prints files per second. Each file is 256 KB of MPEG frame
// headers with an ID3v2.4 tag (text frames, a rating and a 60 KB cover) written
// by TagLib, in a private temporary folder removed at the end.
#include <ftw.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/info/TagLibHelper.h"
#include "kit/LogManager.h"

namespace {

constexpr int kFiles = 1000;

void MakeMp3(const std::string& path) {
  std::string frame(418, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x64';
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 256 * 1024 / 418; ++i) out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
  out.close();
  TagLib::MPEG::File file(path.c_str(), false);
  TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
  tag.setTitle("A Song Title");
  tag.setArtist("First Artist; Second Artist");
  tag.setAlbum("An Album");
  tag.setGenre("Rock");
  tag.setYear(2020);
  tag.setTrack(5);
  auto* albumArtist = new TagLib::ID3v2::TextIdentificationFrame("TPE2", TagLib::String::UTF8);
  albumArtist->setText("Band");
  tag.addFrame(albumArtist);
  auto* rating = new TagLib::ID3v2::PopularimeterFrame;
  rating->setRating(196);
  tag.addFrame(rating);
  auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
  cover->setMimeType("image/jpeg");
  cover->setPicture(TagLib::ByteVector(60 * 1024, 'x'));
  tag.addFrame(cover);
  file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

}  // namespace

int main() {
  CLogManager::VXMM().SetLevel(LOG_OFF);
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxmbench-XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  std::string first = folder + "/song0.mp3";
  MakeMp3(first);
  std::ifstream in(first, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> paths = {first};
  for (int i = 1; i < kFiles; ++i) {
    paths.push_back(folder + "/song" + std::to_string(i) + ".mp3");
    std::ofstream(paths.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  CTagLibHelper helper;
  auto start = std::chrono::steady_clock::now();
  int good = 0;
  for (const std::string& path : paths) {
    CDBItemFile item;
    std::unique_ptr<uint8_t[]> picture;
    uint32_t size = 0;
    if (helper.GetFileInformation(path, item, true, picture, size, true) && item.Rating == 8 && size > 0) ++good;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tags: %d MP3 files with cover in %.3f s: %.0f files/s (target >= 1000)\n", good, seconds,
              good / seconds);
  nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return good == kFiles ? 0 : 1;
}
