// Where a file's thumbnail comes from: a frame or cover decoded here (or made
// by the ffmpeg program when the decoding here cannot read it), the picture
// itself, a picture side file, or a DVD-Video title's VOB file.
#include <cstdio>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/info/DVD.h"
#include "core/info/DVDMovie.h"
#include "core/info/DVDTitle.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "core/scan/ThreadProcessFile.h"
#include "kit/LogManager.h"
#include "platform/FindFiles.h"
#include "platform/FolderNames.h"

namespace {

constexpr int kExternalIfo = 32;

bool ThumbnailOfPicture(CDB& db, const std::string& picture, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  return db.Image()->GetFileThumbnail(picture, CImageHelper::ThumbnailSize(), data, size, CImageHelper::kFormatJpeg,
                                      CImageHelper::kThumbnailFlags) &&
         size > 0;
}

bool ContainsNoCase(const std::string& text, const char* what) {
  return vxm::FindNoCase(text, what) != std::string::npos;
}

// Among `files`, the first whose name holds `preferred`, else the last holding `fallback`.
std::string PickByName(const std::vector<std::string>& files, const char* preferred, const char* fallback) {
  std::string picked;
  for (const std::string& file : files) {
    const std::string name = vxm::FileName(file);
    if (ContainsNoCase(name, preferred)) return file;
    if (ContainsNoCase(name, fallback)) picked = file;
  }
  return picked;
}

std::string MusicSidePicture(const vxm::CFolderNames& folder) {
  std::string found = PickByName(folder.Match("albumart*.jpg"), "large", "small");
  if (found.empty()) found = folder.Find("front.jpg");
  if (found.empty()) {
    const std::string covers = folder.Find("covers", true);
    if (!covers.empty()) found = PickByName(vxm::CFolderNames::Shared(covers)->Match("*.jpg"), "front.jpg", "cd.jpg");
  }
  return found;
}

// The pictures of the media's folder, in the order they are looked for. A song
// also takes the cover pictures that the walk treats as its folder's artwork.
struct SFolderPicture {
  const char* name;
  bool songsOnly;
};
constexpr SFolderPicture kFolderPictures[] = {
    {"folder.jpg", false}, {"folder.png", false}, {"cover.jpg", true}, {"cover.png", true}};

// The folder a configured artwork folder names: itself when it ends with a
// separator, else its parent (its last element gives way to the media's name).
std::string ArtworkLookupFolder(const std::string& configured) {
  return configured.back() == '/' ? configured : vxm::FolderOf(configured);
}

// Names are matched without regard to case, each folder read once.
std::string SidePicture(const vxm::CFolderNames& folder, const std::string& path, int type,
                        const std::string& artworkFolder) {
  const std::string title = vxm::FileTitle(path);
  std::string found = type == 10 ? MusicSidePicture(folder) : std::string();
  for (const char* ext : {".jpg", ".png"})
    if (found.empty()) found = folder.Find(title + ext);
  if (found.empty() && !artworkFolder.empty()) {
    const auto artwork = vxm::CFolderNames::Shared(ArtworkLookupFolder(artworkFolder));
    for (const char* ext : {".jpg", ".png"})
      if (found.empty()) found = artwork->Find(title + ext);
  }
  for (const SFolderPicture& picture : kFolderPictures)
    if (found.empty() && (type == 10 || !picture.songsOnly)) found = folder.Find(picture.name);
  return found;
}

// The last angle walked gives the title and the position.
void PickTitle(const CDVD::CMovie& movie, int& titleSet, int& titleNumber, int& position) {
  for (const auto& title : movie.Video.Titles) {
    for (const auto& angle : title->Angles) {
      titleSet = movie.Number;
      titleNumber = title->Number;
      position = 15;
      for (const auto& chapter : angle->Chapters) {
        if (chapter->TotalSeconds > 40) {
          position = static_cast<int>(chapter->TotalSeconds / 2);
          break;
        }
        if (chapter->TotalSeconds < 15) position = static_cast<int>(chapter->TotalSeconds) - 1;
      }
    }
  }
}

}  // namespace

namespace {

// A frame decoded in this process; false when none was made. `fallBack` is
// set when the frame is one the ffmpeg program may still make.
bool ThumbnailOfFrame(CDB& db, const std::string& path, int type, int64_t duration, int position, int streamIndex,
                      bool filter, std::unique_ptr<uint8_t[]>& data, uint32_t& size, bool& fallBack,
                      CFrameKeep* keep, const CGrabSource* source) {
  bool made = false;
  const int box = CImageHelper::ThumbnailSize();
  const auto use = [&](const CFFmpegHelper::SFramePicture& picture) {
    made = db.Image()->GetRowsThumbnail(picture.width, picture.height, picture.row, box, data, size,
                                        CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags) &&
           size > 0;
    if (!made) LOG_VXMM(LOG_SEVERE, "Unable to get thumbnail from file: %s", path.c_str());
    return made;
  };
  fallBack = db.FFmpeg()->GrabFrame(path, type, duration, position, streamIndex, filter, box, use, keep, source) ==
             CFFmpegHelper::EGrab::kUnsupported;
  return made;
}

}  // namespace

bool CThreadProcessFile::GetFileThumbnail(CDB& db, const std::string& path, int type, int64_t duration, int position,
                                          int streamIndex, bool filter, std::unique_ptr<uint8_t[]>& data,
                                          uint32_t& size, CFrameKeep* keep, const CGrabSource* grabSource) {
  std::string source;
  if (type == 12) {
    source = path;
  } else if (type == 10 || type == 11) {
    bool fallBack = false;
    if (ThumbnailOfFrame(db, path, type, duration, position, streamIndex, filter, data, size, fallBack, keep,
                         grabSource))
      return true;
    if (!fallBack) return false;
    db.FFmpeg()->GetFileThumbnail(source, path, type, duration, position, streamIndex, filter);
  } else {
    LOG_VXMM(LOG_SEVERE, "Unknown file type: %d", type);
    return false;
  }
  if (source.empty()) return false;
  const bool made = ThumbnailOfPicture(db, source, data, size);
  if (!made) LOG_VXMM(LOG_SEVERE, "Unable to get thumbnail from file: %s", source.c_str());
  if (type != 12) std::remove(source.c_str());
  return made;
}

bool CThreadProcessFile::FindExternalThumbnail(CDB& db, const vxm::CFolderNames& folder, const std::string& path,
                                               int type, const std::string& artworkFolder,
                                               std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  const std::string picture = SidePicture(folder, path, type, artworkFolder);
  if (picture.empty()) return false;
  ThumbnailOfPicture(db, picture, data, size);
  return true;
}

std::string CThreadProcessFile::GetPathForThumbnail(CDB& db, int64_t itemId, int& position) {
  std::string ifo;
  db.GetExternalFilePath(itemId, kExternalIfo, ifo);
  if (ifo.empty()) {
    LOG_VXMM(LOG_SEVERE, "External file not found for: %lld (%d)", static_cast<long long>(itemId), 12);
    return std::string();
  }
  int onlySet = 0;
  const std::string name = vxm::FileName(ifo);
  if (!vxm::EqualsNoCase(name, "VIDEO_TS.IFO") && std::sscanf(name.c_str(), "%*1[Vv]%*1[Tt]%*1[Ss]_%2d", &onlySet) != 1)
    onlySet = 0;
  CDVD::CDVD dvd;
  if (dvd.SetPath(vxm::FolderOf(ifo)) == 1 && dvd.ReadVMG()) dvd.ReadTitleSets();
  int titleSet = 0, titleNumber = 0;
  for (const auto& movie : dvd.Movies)
    if (movie && (onlySet == 0 || movie->Number == onlySet)) PickTitle(*movie, titleSet, titleNumber, position);
  if (titleSet <= 0) return std::string();
  char vob[32];
  std::snprintf(vob, sizeof(vob), "VTS_%02d_%d.VOB", titleSet, titleNumber);
  const std::string found = vxm::FindEntry(vxm::FolderOf(ifo), vob);
  if (found.empty()) {
    LOG_VXMM(LOG_SEVERE, "Video file missing: %s", vxm::PathJoin(vxm::FolderOf(ifo), vob).c_str());
    return std::string();
  }
  return found;
}
