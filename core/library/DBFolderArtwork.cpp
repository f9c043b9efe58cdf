// The picture of a disk folder: named by a cataloguing tool's side file, a
// common picture name, or the cover inside a ".tgmd" container, made into a
// JPEG thumbnail. Names are matched without regard to case.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/info/ImageHelper.h"
#include "core/scan/ZipStoredEntry.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/XmlNoCase.h"
#include "kit/XmlReader.h"
#include "platform/FindFiles.h"
#include "platform/TempFolder.h"

namespace {

constexpr int kSideMyMovies = 2;
constexpr int kSideSeries = 4;
constexpr int kSideMovieNfo = 7;
constexpr int kSideTvShowNfo = 8;
constexpr int kPicture = 0;
constexpr size_t kMaxChildText = 1024;

// One search step: a name or a pattern (first match in name order) in the
// folder or its subfolder, read as a side file of a kind or taken as the picture.
struct SStep {
  const char* subfolder;
  const char* name;
  bool pattern;
  int kind;
};
constexpr SStep kStepsBefore[] = {
    {"", "mymovies.xml", false, kSideMyMovies}, {"", "movie.nfo", false, kSideMovieNfo},
    {"", "tvshow.nfo", false, kSideTvShowNfo},  {"", "series.xml", false, kSideSeries},
    {"metadata", "*.xml", true, kSideSeries},   {"", "*.xml", true, kSideSeries},
    {"", "*.nfo", true, kSideMovieNfo},         {"", "folder.jpg", false, kPicture},
    {"", "folder.png", false, kPicture},        {"", "movie.tbn", false, kPicture},
};
constexpr SStep kStepsAfter[] = {{"", "front.jpg", false, kPicture}, {"", "*.tbn", true, kPicture}};

std::string StepFile(const std::string& folder, const SStep& step) {
  std::string where = folder;
  if (step.subfolder[0] != '\0') {
    where = vxm::FindEntry(folder, step.subfolder, true);
    if (where.empty()) return std::string();
  }
  if (!step.pattern) return vxm::FindEntry(where, step.name);
  const auto matches = vxm::FindFiles(where, step.name);
  return matches.empty() ? std::string() : matches.front();
}

std::string RunSteps(const std::string& folder, const SStep* steps, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::string file = StepFile(folder, steps[i]);
    if (file.empty()) continue;
    const std::string picture =
        steps[i].kind == kPicture ? file : CDBFuncs::GetFolderArtworkFromExternalFile(file, steps[i].kind);
    if (!picture.empty()) return picture;
  }
  return std::string();
}

// The last match whose name holds "large", else the last holding "small" (case-sensitive).
std::string AlbumArt(const std::string& folder) {
  std::string large, small;
  for (const std::string& path : vxm::FindFiles(folder, "albumart*.jpg")) {
    const std::string name = vxm::FileName(path);
    if (name.find("large") != std::string::npos)
      large = path;
    else if (name.find("small") != std::string::npos)
      small = path;
  }
  return large.empty() ? small : large;
}

// The text of the first present child of `names`; "" also when that child is empty.
std::string FirstChildText(const pugi::xml_node& node, const std::vector<const char*>& names) {
  for (const char* name : names)
    if (pugi::xml_node child = CXmlNoCase::Child(node, name))
      return CXmlNoCase::Text(child).substr(0, kMaxChildText);
  return std::string();
}

// The picture paths the side file's elements name, relative to its folder; the last wins.
std::string PictureOfElements(const pugi::xml_node& root, int kind, const std::string& folder) {
  std::vector<pugi::xml_node> elements;
  std::vector<const char*> names;
  if (kind == kSideMyMovies) {
    elements = CXmlNoCase::Children(root, "COVERS");
    names = {"FRONT", "BACK"};
  } else if (kind == kSideSeries) {
    elements = CXmlNoCase::Children(root, "SERIES");
    if (elements.empty()) elements = CXmlNoCase::Children(root, "ITEM");
    names = {"FILENAME", "BANNER", "POSTER", "FANART"};
  }
  std::string picture;
  for (const pugi::xml_node& element : elements) {
    std::string text = FirstChildText(element, names);
    if (text.empty()) continue;
    vxm::ReplaceAll(text, "\\", "/");
    picture = vxm::PathJoin(folder, text);
  }
  return picture;
}

}  // namespace

std::string CDBFuncs::GetFolderArtworkFromExternalFile(const std::string& path, int kind) {
  bool found = false;
  const int64_t size = GetFileSize(path, found);
  if (!found || size < 4 || size > 511999) return std::string();
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 1, errno);
    return std::string();
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  pugi::xml_document doc;
  const int result = CXmlReader::Parse(text, doc);
  if (result != KIT_SUCCESS) {
    LOG_VXMM(LOG_SEVERE, "Unable to parse XML file (%d): %s", result, path.c_str());
    return std::string();
  }
  return PictureOfElements(doc.document_element(), kind, vxm::FolderOf(path));
}

bool CDB::FindFolderThumbnail(const std::string& folderPath, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  std::string picture = RunSteps(folderPath, kStepsBefore, std::size(kStepsBefore));
  if (picture.empty()) picture = AlbumArt(folderPath);
  if (picture.empty()) picture = RunSteps(folderPath, kStepsAfter, std::size(kStepsAfter));
  std::string cover;
  if (picture.empty()) {
    const auto containers = vxm::FindFiles(folderPath, "*.tgmd");
    if (!containers.empty() && !(cover = vxm::MakeTempFile("tg_", "")).empty() &&
        SaveZipCoverToFile(containers.front(), cover))
      picture = cover;
  }
  bool made = false;
  if (!picture.empty()) {
    made = Image()->GetFileThumbnail(picture, CImageHelper::ThumbnailSize(), data, size, CImageHelper::kFormatJpeg,
                                     CImageHelper::kThumbnailFlags) &&
           data && size > 0;
    if (!made) LOG_VXMM(LOG_SEVERE, "Unable to get thumbnail from file: %s", picture.c_str());
  }
  if (!cover.empty()) unlink(cover.c_str());
  return made;
}
