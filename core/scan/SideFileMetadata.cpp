// Finding and reading metadata side files. Names are matched without regard
// to case by reading the folder; a side file's text is capped at 1 MiB.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/scan/SideFileReader.h"
#include "core/scan/ThreadProcessFile.h"
#include "core/scan/ZipStoredEntry.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/XmlReader.h"
#include "platform/FindFiles.h"

namespace {

// A file of exactly 1048576 bytes is still read; the same limit is handed to the XML parser.
constexpr int64_t kMaxSideFile = 1 << 20;

// The whole file as text without a byte-order mark; "" for 3 bytes or less.
std::string ReadSideFile(const std::string& path) {
  bool found = false;
  const int64_t size = CDBFuncs::GetFileSize(path, found);
  if (!found || size <= 3) return std::string();
  if (size > kMaxSideFile) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 2, EFBIG);
    return std::string();
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 1, errno);
    return std::string();
  }
  // The mark is dropped because the JSON parser would reject it as a stray character. Position 0
  // is valid even for an empty text, which merely compares unequal.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

// Reads `name` (any case) in `folder` as `kind` when it exists; true when it did.
bool ReadIfThere(const std::string& folder, const std::string& name, CDBItemFile& item, int kind) {
  const std::string path = vxm::FindEntry(folder, name);
  if (path.empty()) return false;
  CThreadProcessFile::ParseMetadataExternal(path, item, kind);
  // Tells only that the file exists: one that failed to parse still counts as found and stops the
  // fallbacks in LoadExternalMetadata.
  return true;
}

// An empty result marks the top and ends the upward search.
std::string ParentFolder(const std::string& folder) {
  const std::string trimmed = vxm::WithoutTrailingSeparator(folder);
  return trimmed == "/" ? std::string() : vxm::FolderOf(trimmed);
}

}  // namespace

void CThreadProcessFile::LoadExternalMetadata(const std::string& mediaPath, CDBItemFile& item) {
  const std::string folder = vxm::FolderOf(mediaPath);
  const std::string title = vxm::FileTitle(mediaPath);
  const std::string name = vxm::FileName(mediaPath);
  // The order is the precedence: each file present is read, and a later one overwrites single
  // values. With both movie.nfo and tmdb3.json giving a title, the one from the JSON stays.
  const std::pair<std::string, int> beside[] = {
      {title + ".xml", kTitleXml}, {"mymovies.xml", kMyMovies}, {"movie.xml", kMovieXml},
      {title + ".nfo", kNfo},      {"movie.nfo", kMovieNfo},    {"tvshow.nfo", kTvShowNfo},
      {name + ".tgmd", kContainer}, {"tmdb3.json", kTmdbJson}};
  for (const auto& [file, kind] : beside) ReadIfThere(folder, file, item, kind);
  if (!ReadIfThere(folder, "series.xml", item, kSeriesXml)) {
    std::string up = folder;
    // For media in /tv/Show/Season 1 this tries /tv/Show and then /tv. A hit does not end the
    // loop, so with both present the upper file is read last and its single values stay.
    for (int level = 0; level < 2 && !(up = ParentFolder(up)).empty(); ++level)
      ReadIfThere(up, "series.xml", item, kSeriesXml);
    const std::string metadata = vxm::FindEntry(folder, "metadata", true);
    if (!metadata.empty()) ReadIfThere(metadata, title + ".xml", item, kSeriesXml);
  }
  // For clip.m2ts, clip.m2ts.modd is tried first and clip.modd only when that is absent.
  if (vxm::EqualsNoCase(vxm::Extension(mediaPath), "m2ts") && !ReadIfThere(folder, name + ".modd", item, kPropertyList))
    ReadIfThere(folder, title + ".modd", item, kPropertyList);
}

void CThreadProcessFile::ParseMetadataExternal(const std::string& sidePath, CDBItemFile& item, int kind) {
  const std::string text = kind == kContainer ? ReadZipNfo(sidePath) : ReadSideFile(sidePath);
  if (kind == kTmdbJson) {
    CSideFileReader::ReadTmdbJson(text, item);
    return;
  }
  pugi::xml_document doc;
  const int result = CXmlReader::Parse(text, doc, kMaxSideFile);
  // A document can parse and still have no root element, hence the second test. The empty text
  // ReadSideFile returns for a tiny or oversized file also ends here, with the item unchanged.
  if (result != KIT_SUCCESS || !doc.document_element()) {
    LOG_VXMM(LOG_SEVERE, "Unable to parse external metadata file (%s): %s",
             result != KIT_SUCCESS ? KitResultText(result) : "no root element", sidePath.c_str());
    return;
  }
  CSideFileReader::ReadXml(doc, kind, item);
}
