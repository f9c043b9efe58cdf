// Reading a file by its type: stream information or container metadata,
// tags, side files, subtitles and the picture that becomes its thumbnail.
#include <algorithm>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "core/info/TagLibHelper.h"
#include "core/library/DBExternalFile.h"
#include "core/library/DBStream.h"
#include "core/scan/ThreadProcessFileWork.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessSubtitlesEmbedded.h"
#include "kit/LogManager.h"

namespace {

// Reads one media file according to its type and gathers what it finds in the run's SWork.
// ReadByType sends special DVD titles to their side files, and other video and music through
// stream information or tags into ReadVideo or ReadMusic. Pictures are handed over with
// TakePicture, and HasPicture then keeps later sources from being tried. MakeThumbnail is the last
// resort and relies on what the reading left behind: the picture, tagPictureRead and the stored
// streams.
constexpr int kSpecialDvdTitle = 12;
constexpr int kExternalMta = 16;

// Empty when the configuration cannot be opened or names no folder; the caller then skips the
// second search.
std::string SubtitlesFolder(bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  return config && config->IsOpen() ? config->GetPathToSubtitles() : std::string();
}

std::string ArtworkFolder(bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  return config && config->IsOpen() ? config->GetPathToArtwork() : std::string();
}

// What the file's stored streams show of its frames.
struct SFrames {
  bool soundOnly = false;  // ffmpeg would find no frame or picture to grab
  int64_t pixels = 0;      // of the largest video stream's frames; 0 when not stored
};

// A file without stored streams is still tried.
SFrames StoredFrames(CDB& db, int64_t itemId) {
  CDB::StreamList video, audio;
  db.GetItemStreamsByType(itemId, video, 11);
  SFrames frames;
  // The product is widened to 64 bits before multiplying. With streams of 1920x1080 and 640x360
  // the result is 2073600, the larger of the two products.
  for (const auto& stream : video)
    if (stream) frames.pixels = std::max(frames.pixels, int64_t{stream->Width} * stream->Height);
  // One video stream is enough to try a grab, even when its size is stored as 0.
  if (!video.empty()) return frames;
  db.GetItemStreamsByType(itemId, audio, 10);
  frames.soundOnly = !audio.empty();
  return frames;
}

}  // namespace

// False comes back only when re-reading a maintained file fails. For a new file the result of the
// read is not checked, and the steps for its type still follow.
bool CThreadProcessFile::ReadByType(SWork& work) {
  // Tested on the path before the type, so a special title never has its streams or tags read
  // here.
  if (CDBFuncs::GetSpecialFileType(work.path) == kSpecialDvdTitle) {
    LOG_VXMM(LOG_INFO, "Special file: %lld", static_cast<long long>(m_nItemID));
    ProcessSpecial(work);
    return true;
  }
  if (work.type != 10 && work.type != 11) return true;  // pictures: the thumbnail follows
  // Stream information of a re-read file, or the container's metadata of a new one.
  const bool readTags = !(m_options.Setting9 & FOLDER_NO_EMBEDDED_METADATA);
  CFFmpegHelper* ffmpeg = work.db->FFmpeg();
  // A maintained file has its streams read even when embedded tags are turned off, since readTags
  // is only passed along. Without Setting3 a maintained file skips all three branches and keeps
  // its stored streams.
  if (m_options.IsMaintain && m_options.Setting3) {
    if (!ffmpeg->GetFileInformation(work.path, readTags, work.item, m_bServer)) {
      LOG_VXMM(LOG_SEVERE, "Failed to retrieve file information: %lld", static_cast<long long>(m_nItemID));
      return false;
    }
    // Stored before the steps that read the streams back (the embedded picture).
    work.db->ReplaceFileStreams(m_nItemID, work.item);
  } else if (!m_options.IsMaintain && readTags && work.probedTags) {
    ffmpeg->ApplyProbedTags(work.path, *work.probedTags, work.item);
  } else if (!m_options.IsMaintain && readTags) {
    ffmpeg->GetFileInformation(work.path, true, work.item);
  }
  if (work.type == 11) ReadVideo(work);
  else ReadMusic(work);
  return true;
}

void CThreadProcessFile::ProcessSpecial(SWork& work) {
  if (m_options.Setting6) LoadExternalMetadata(work.path, work.item);
  ProcessSideFilesAndSubtitles(work);
}

// Either setting leads to the search for the ".mta" file beside the video, but subtitles and the
// configured folder need Setting8.
void CThreadProcessFile::ProcessSideFilesAndSubtitles(SWork& work) {
  if (!m_options.Setting6 && !m_options.Setting8) return;
  ProcessExternalFiles(work, work.path, m_options.Setting8);
  if (!m_options.Setting8) return;
  const std::string folder = SubtitlesFolder(m_bServer);
  // The joined path need not exist: it lends its folder and file name to the search. For film.mkv
  // the second pass looks for film.mta in the subtitles folder.
  if (!folder.empty()) ProcessExternalFiles(work, vxm::PathJoin(folder, vxm::FileName(work.path)), true);
}

void CThreadProcessFile::ReadVideo(SWork& work) {
  if (m_options.Setting6) LoadExternalMetadata(work.path, work.item);
  ProcessSideFilesAndSubtitles(work);
  if (m_options.Setting9 & FOLDER_EMBEDDED_SUBTITLES) {
    auto* subtitles = new CThreadProcessSubtitlesEmbedded(m_bServer, m_nItemID, work.path);
    // After a successful start the object is neither used nor deleted here; only a failed start
    // leaves it to this method.
    if (subtitles->Start() != 0) {
      LOG_VXMM(LOG_SEVERE, "Failed to start embedded subtitles thread!");
      delete subtitles;
    }
  }
  // Setting7 governs both picture sources below, while Setting5 can turn off the side picture
  // alone.
  if (!m_options.Setting7) return;
  // A picture stream beside real video is the file's own picture.
  CDB::StreamList streams;
  work.db->GetItemStreamsByType(m_nItemID, streams, 11);
  // A lone mjpeg stream is the video itself, so at least two streams are needed before one counts
  // as a cover.
  if (streams.size() >= 2) {
    for (const auto& stream : streams) {
      // The loop does not stop at the first hit: of several mjpeg streams, the last one that can
      // be read wins.
      if (!stream || !vxm::EqualsNoCase(stream->Codec, "mjpeg")) continue;
      std::unique_ptr<uint8_t[]> data;
      uint32_t size = 0;
      if (GetFileThumbnail(*work.db, work.path, 11, work.duration, -1, stream->StreamIndex, false, data, size)) {
        LOG_VXMM(LOG_INFO, "Retrieved embedded thumbnail from stream: %d", stream->StreamIndex);
        work.TakePicture(data, size);
        work.embedded = true;
      } else {
        LOG_VXMM(LOG_WARNING, "Unable to retrieve embedded thumbnail from stream: %d", stream->StreamIndex);
      }
    }
  }
  if (work.HasPicture() || !m_options.Setting5) return;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // True means that a picture file was found, not that it could be converted. Without data
  // HasPicture stays false and MakeThumbnail still tries a frame.
  if (FindExternalThumbnail(*work.db, work.MediaFolder(), work.path, 11, ArtworkFolder(m_bServer), data, size)) {
    LOG_VXMM(LOG_INFO, "Found external thumbnail for file: %s", work.path.c_str());
    work.TakePicture(data, size);
  }
}

// A tag picture is the file's own: it is stored with origin 1 like an embedded stream picture.
void CThreadProcessFile::ReadMusic(SWork& work) {
  bool tagPicture = false;
  const std::string extension = "." + vxm::Extension(work.path);
  if (m_options.Setting6 && CDBFuncs::IsInList(extension, CFFmpegHelper::kAudioExtensions)) {
    std::unique_ptr<uint8_t[]> cover;
    uint32_t coverSize = 0;
    work.db->TagLib()->GetFileInformation(work.path, work.item, m_bServer, cover, coverSize, m_options.Setting7);
    // Tells MakeThumbnail that the cover was already looked for, so the tags are not read a second
    // time.
    work.tagPictureRead = m_options.Setting7;
    if (cover && coverSize > 0) {
      // Set before the conversion: a cover that cannot be converted still rules out the side
      // pictures below.
      tagPicture = true;
      std::unique_ptr<uint8_t[]> data;
      uint32_t size = 0;
      if (m_owner.Covers().Convert(*work.db->Image(), cover.get(), coverSize, data, size)) {
        work.TakePicture(data, size);
        work.embedded = true;
      } else {
        LOG_VXMM(LOG_SEVERE, "Unable to convert thumbnail for file: %s", work.path.c_str());
      }
    }
  }
  if (tagPicture || !m_options.Setting7) return;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (FindExternalThumbnail(*work.db, work.MediaFolder(), work.path, 10, ArtworkFolder(m_bServer), data, size)) {
    LOG_VXMM(LOG_INFO, "Found external thumbnail for file: %s", work.path.c_str());
    work.TakePicture(data, size);
  }
}

// Subtitle files beside the video and its ".mta" side file, whose name is
// matched without regard to case.
void CThreadProcessFile::ProcessExternalFiles(SWork& work, const std::string& path, bool searchSubtitles) {
  if (work.type != 11) return;
  if (searchSubtitles) CDBFuncs::ProcessSubtitles(m_nItemID, path, m_bServer);
  const std::string folder = vxm::FolderOf(path);
  const std::string expected = vxm::ReplaceExtension(path, "mta");
  // Null for the media file's own folder, whose names SWork already keeps. Otherwise the shared
  // pointer holds the other folder's names while they are searched.
  const auto other = folder == vxm::FolderOf(work.path) ? nullptr : vxm::CFolderNames::Shared(folder);
  const std::string mta = (other ? *other : work.MediaFolder()).Find(vxm::FileName(expected));
  if (!mta.empty()) {
    work.db->AddExternalFile(m_nItemID, kExternalMta, mta);
    return;
  }
  std::vector<std::unique_ptr<CDBExternalFile>> links;
  work.db->GetExternalFiles(m_nItemID, links);
  // The side file is gone, so its link goes too, but only a link into the folder just searched. A
  // pass over the subtitles folder that finds nothing thus leaves the link to /media/film.mta
  // alone.
  for (const auto& link : links)
    if (link && link->ExternalType == kExternalMta && vxm::FolderOf(link->ExternalPath) == folder &&
        vxm::EqualsNoCase(vxm::FileName(link->ExternalPath), vxm::FileName(expected)))
      work.db->DeleteExternalFile(m_nItemID, link->ExternalPath);
}

void CThreadProcessFile::MakeThumbnail(SWork& work) {
  if (work.HasPicture() || !work.mayStoreThumbnail) return;
  // From here on work.path is the title's VOB file, also for later steps that use it. It is empty
  // when none was found, which ends the method below.
  if (work.type == 11 && work.subtype == kSpecialDvdTitle) work.path = GetPathForThumbnail(*work.db, m_nItemID, work.position);
  if (work.type == 10 && !work.tagPictureRead) {
    // The tags go into a scratch item that is thrown away, so only the cover is taken and the
    // gathered values stay as they are.
    CDBItemFile scratch;
    std::unique_ptr<uint8_t[]> cover, data;
    uint32_t coverSize = 0, size = 0;
    work.db->TagLib()->GetFileInformation(work.path, scratch, m_bServer, cover, coverSize, true);
    if (cover && coverSize > 0 && m_owner.Covers().Convert(*work.db->Image(), cover.get(), coverSize, data, size)) {
      work.TakePicture(data, size);
      work.embedded = true;
    }
  }
  // Checked after the tag cover, which is therefore still used when frame thumbnails are turned
  // off.
  if (work.HasPicture() || work.path.empty() || (m_options.Setting9 & FOLDER_NO_FRAME_THUMBNAILS)) return;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // For a DVD title the stored streams are not consulted; the defaults let the grab go ahead with
  // an unknown size of 0.
  const SFrames frames = work.subtype != kSpecialDvdTitle ? StoredFrames(*work.db, m_nItemID) : SFrames{};
  const bool nothingToGrab = frames.soundOnly, video = !nothingToGrab && work.type == 11;
  // The turn is held until the method returns, so it covers the decoding and the return of the
  // frame keep. Music and pictures get an empty turn and do not wait.
  const CVideoTurns::CTurn turn =
      video ? m_owner.VideoTurns().Take(frames.pixels, [this] { return m_bStop.load(); }) : CVideoTurns::CTurn();
  if (video && !turn) return;  // stopped while other videos decoded
  std::unique_ptr<CFrameKeep> keep = video ? m_owner.BorrowFrameKeep() : nullptr;
  if (!nothingToGrab &&
      GetFileThumbnail(*work.db, work.path, work.type, work.duration, work.position, -1, true, data, size, keep.get(),
                       work.grabSource ? &*work.grabSource : nullptr))
    work.TakePicture(data, size);
  else
    LOG_VXMM(LOG_SEVERE, "Unable to generate thumbnail for file: %s", work.path.c_str());
  // Reached after a failed grab as well, so the keep can serve the next video.
  if (keep) m_owner.GiveBackFrameKeep(std::move(keep));
}
