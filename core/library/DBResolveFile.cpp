// What a new path becomes before it is inserted: a picture, a video or music
// file read by the media-information readers, or a DVD-Video title.
#include <sys/stat.h>

#include <cstdio>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/info/DVD.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "core/library/DBItemFile.h"
#include "core/library/MediaExtensions.h"
#include "kit/LogManager.h"
#include "platform/FindFiles.h"

namespace {

constexpr int32_t kSpecialDvdTitle = 12;
constexpr int32_t kExternalIfo = 32;

std::string TrimDots(const std::string& text) {
  const size_t first = text.find_first_not_of('.');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of('.') - first + 1);
}

// The longest angle of the candidate title sets (0: all).
struct SLongest {
  int set = 0;
  int title = 0;
  int64_t size = 0;
  double seconds = 0;
};

SLongest FindLongestAngle(const CDVD::CDVD& dvd, int onlySet) {
  SLongest best;
  for (const auto& movie : dvd.Movies) {
    if (!movie || (onlySet != 0 && movie->Number != onlySet)) continue;
    for (const auto& title : movie->Video.Titles)
      for (const auto& angle : title->Angles)
        if (angle->PlaybackSeconds > best.seconds)
          best = {movie->Number, title->Number, movie->TotalSize, angle->PlaybackSeconds};
  }
  return best;
}

// The title-set number of a "VTS_nn..." name (any case); 0 otherwise.
int TitleSetOfName(const std::string& name) {
  int number = 0;
  if (vxm::StartsWithNoCase(name, "VTS_") && std::sscanf(name.c_str() + 4, "%02d", &number) == 1) return number;
  return 0;
}

// The file of `name` in `folder`, found without regard to case; logs `missing` and gives "" when absent.
std::string DvdFile(const std::string& folder, const std::string& name, const char* missing) {
  std::string path = vxm::FindEntry(folder, name);
  if (path.empty()) LOG_VXMM(LOG_SEVERE, missing, vxm::PathJoin(folder, name).c_str());
  return path;
}

}  // namespace

bool CDB::ResolveFile(const std::string& path, CDBItemFile& item, int32_t& specialKind, int32_t& externalKind,
                      std::string& externalPath, const CDBUpdateFolderSettings& settings) {
  const std::string extension = vxm::Extension(path);
  if (extension.empty()) return false;
  item.Path = path;
  item.Title = vxm::FileTitle(path);
  item.SortTitle = item.Title;
  item.FileName = item.Title;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  item.FileSize = st.st_size;
  item.ExtensionName = vxm::ToLowerAscii(TrimDots(extension));
  const std::string dotted = "." + extension;
  if (CDBFuncs::IsInList(dotted, ImageExtensions)) {
    int pixelFormat = -1;
    if (vxm::EqualsNoCase(extension, "jpg") || vxm::EqualsNoCase(extension, "jpeg"))
      FFmpeg()->GetFilePixelFormat(path, pixelFormat);
    return Image()->GetFileInformation(path, item, pixelFormat, IsServer(), settings.Setting6);
  }
  if (CDBFuncs::IsInList(dotted, VideoExtensions) || CDBFuncs::IsInList(dotted, AudioExtensions))
    return FFmpeg()->GetFileInformation(path, (settings.Setting9 & FOLDER_NO_EMBEDDED_METADATA) == 0, item,
                                        IsServer());
  specialKind = CDBFuncs::GetSpecialFileType(path);
  if (specialKind == 0) {
    LOG_VXMM(LOG_INFO, "Extension not included in processing: %s", dotted.c_str());
    return false;
  }
  if (ProcessSpecial(path, specialKind, item, externalKind, externalPath)) return true;
  LOG_VXMM(LOG_SEVERE, "Failed to process special file: %s", path.c_str());
  return false;
}

bool CDB::ProcessSpecial(const std::string& path, int32_t specialKind, CDBItemFile& item, int32_t& externalKind,
                         std::string& externalPath) {
  if (specialKind != kSpecialDvdTitle) return false;
  const std::string name = vxm::FileName(path);
  const bool wholeDisc = vxm::EqualsNoCase(name, "VIDEO_TS.IFO");
  const int onlySet = wholeDisc ? 0 : TitleSetOfName(name);
  const std::string folder = vxm::FolderOf(path);
  CDVD::CDVD dvd;
  if (dvd.SetPath(folder) != 1 || !dvd.ReadVMG()) return false;
  dvd.ReadTitleSets();
  const SLongest best = FindLongestAngle(dvd, onlySet);
  if (best.set == 0) return false;
  const std::string ifo = DvdFile(folder, vxm::Format("VTS_%02d_0.IFO", best.set), "Index file missing: %s");
  if (ifo.empty()) return false;
  const std::string vob =
      DvdFile(folder, vxm::Format("VTS_%02d_%d.VOB", best.set, best.title), "Video file missing: %s");
  if (vob.empty()) return false;
  if (!FFmpeg()->GetFileInformation(vob, false, item, IsServer())) {
    LOG_VXMM(LOG_SEVERE, "Unable to retrieve file information: %s", vob.c_str());
    return false;
  }
  const std::string title = dvd.GetTitle();
  item.Title = title + (onlySet == 0 ? std::string(" (main title)") : vxm::Format(" (title %d)", best.set));
  item.SortTitle = title;
  item.Subtype = kSpecialDvdTitle;
  item.Duration = static_cast<int64_t>(best.seconds * 1000 * 1000);
  item.FileSize = best.size;
  externalKind = kExternalIfo;
  externalPath = ifo;
  return true;
}
