#include "core/info/DVD.h"

#include <sys/stat.h>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/info/DVDBytes.h"
#include "core/info/DVDFolder.h"
#include "core/info/DVDIFO.h"

namespace CDVD {

namespace {

constexpr const char* kVideoFolder = "VIDEO_TS";

// A mount point: its device differs from its parent's (or it is "/").
bool IsMountPoint(const std::string& path) {
  struct stat self {}, parent {};
  if (stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (stat((path + "/..").c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// `folder`'s VIDEO_TS subfolder as it is written there; "VIDEO_TS" appended when there is none.
std::string VideoFolderOf(const std::string& folder) {
  const std::string found = CFolderListing(folder).Find(kVideoFolder);
  return found.empty() ? vxm::PathJoin(folder, kVideoFolder) : found;
}

}  // namespace

CDVD::~CDVD() { Clear(); }

// Linux: a mount point stands for a drive (the disc's title is the mount
// folder's name, the folder read its VIDEO_TS); any other folder is a
// VIDEO_TS folder, or the folder above it.
int CDVD::SetPath(const std::string& path) {
  std::string buffer = path.size() > 1 ? vxm::WithoutTrailingSeparator(path) : path;
  if (buffer.empty()) {
    m_strPath = path;
    m_strTitle = "Movie";
    return 0;
  }
  if (IsMountPoint(buffer)) {
    m_strTitle = vxm::FileName(buffer);
    m_strPath = VideoFolderOf(buffer);
    return 1;
  }
  const std::string parent = vxm::WithoutTrailingSeparator(vxm::FolderOf(buffer));
  m_strPath = path;
  m_strTitle = vxm::FileName(buffer);
  if (!parent.empty() && IsMountPoint(parent)) m_strTitle = vxm::FileName(parent);
  else if (vxm::EqualsNoCase(m_strTitle, kVideoFolder) && !parent.empty()) m_strTitle = vxm::FileName(parent);
  return 1;
}

bool CDVD::ReadVMG() {
  VMG.reset();
  const std::string file = CFolderListing(m_strPath).Find("video_ts.ifo");
  CMovie scratch(Messages);
  CIFO reader(Messages);
  reader.Read(file.empty() ? vxm::PathJoin(m_strPath, "VIDEO_TS.IFO") : file, scratch);
  if (reader.Kind() != CIFO::kVideoManager) return false;
  const CRecordView header(reader.Record(CIFO::kMAT), reader.Length(CIFO::kMAT));
  VMG = std::make_unique<t_VMG>();
  VMG->RegionMask = header.U8(0x23);
  VMG->DiscSide = header.U8(0x2A);
  VMG->VolumeCount = header.U16(0x26);
  VMG->VolumeNumber = header.U16(0x28);
  VMG->TitleSetCount = header.U16(0x3E);
  VMG->IFOLength = scratch.IFOLength;
  return true;
}

void CDVD::ReadTitleSets() {
  Movies.clear();
  const CFolderListing listing(m_strPath);
  for (int n = 1; n <= kMaxTitleSets; ++n) {
    if (!listing.HasMatch(vxm::Format("vts_%02d_", n), ".vob")) continue;
    CMovie& movie = AddMovie();
    movie.ReadTitleSet(m_strPath, n);
    for (const auto& title : movie.Video.Titles) title->ComputeStatistics();
  }
}

CMovie& CDVD::AddMovie() {
  Movies.push_back(std::make_unique<CMovie>(Messages));
  return *Movies.back();
}

void CDVD::Clear() {
  Messages.clear();
  Movies.clear();
  VMG.reset();
}

}  // namespace CDVD
