// The file readers of the FFmpeg helper: full stream information, container
// tags only, the pixel format of a picture, and the subtitle streams.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/info/DVD.h"
#include "core/info/DVDFolder.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/FFmpegInput.h"
#include "core/info/FFmpegStreamFields.h"
#include "core/info/FrameGrabber.h"
#include "core/info/JpegHeader.h"
#include "core/library/DBItemFile.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

namespace {

using namespace vxm::ffmpeg;

// Open options by extension: how much FFmpeg may read while probing, and a forced format.
struct SOpenOptions {
  // The same text serves two units: "7000000" allows 7000000 bytes for "probesize" and, in
  // microseconds, 7 seconds for "analyzeduration".
  const char* probeSize;     // "probesize" and "analyzeduration"; null for none
  const char* forcedFormat;  // null for none
};

// kPlain sets no probe limits and forces no format. kFull and kSubtitles choose by extension and
// differ only for "oma" and "aa3".
enum class EOpenKind { kPlain, kFull, kSubtitles };

SOpenOptions OptionsFor(const std::string& path, EOpenKind kind) {
  if (kind == EOpenKind::kPlain) return {nullptr, nullptr};
  const std::string ext = vxm::ToLowerAscii(vxm::Extension(path));
  // Forcing a format skips FFmpeg's own detection. The limits here are 1000000000 bytes and 1000
  // seconds.
  if (ext == "iso") return {"1000000000", "mpeg"};
  if (ext == "oma" || ext == "aa3") return {nullptr, kind == EOpenKind::kSubtitles ? "mp3" : nullptr};
  if (ext == "vob") return {"220000000", nullptr};
  return {"7000000", nullptr};
}

// A file opened by the helper; closed when this goes.
class COpenedFile {
public:
  explicit COpenedFile(CFFmpegHelper& helper) : m_helper(helper) {}
  ~COpenedFile() { Close(); }
  COpenedFile(const COpenedFile&) = delete;
  COpenedFile& operator=(const COpenedFile&) = delete;

  // Opens `path` with the options of `kind`; logs a failure by the error table.
  // Linux: the path is always a local file, and what the file names (playlists,
  // references) may only be local files too: no network access from a probe.
  bool Open(const std::string& path, EOpenKind kind) {
    const SOpenOptions options = OptionsFor(path, kind);
    COpenOptions dictionary(m_helper);
    if (options.probeSize) {
      dictionary.Set("probesize", options.probeSize);
      dictionary.Set("analyzeduration", options.probeSize);
    }
    dictionary.Set("protocol_whitelist", "file");
    // A null format leaves the detection to FFmpeg; that also happens when the library doesn't
    // know the forced name.
    const AVInputFormat* format = options.forcedFormat ? m_helper.FindInputFormat(options.forcedFormat) : nullptr;
    // The explicit protocol keeps a name with a colon, such as "a:b.mp3", from being read as
    // protocol "a".
    const std::string url = "file:" + path;
    const int result = m_helper.OpenInput(&m_context, url.c_str(), format, dictionary.Get());
    if (result >= 0 && m_context != nullptr) return true;
    m_context = nullptr;
    LogOpenError(result < 0 ? result : -1);
    return false;
  }
  // Opens a network address with the network protocols only, within the
  // limits: every wait of the libraries ends once the time is up or the
  // helper's cancel flag is set.
  bool OpenUrl(const std::string& url, const CFFmpegHelper::SURLProbeLimits& limits) {
    // A deadline on the steady clock doesn't move when the system time is changed. It covers
    // opening and the later stream probe together, not each wait separately.
    m_interrupt.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.limitMs);
    m_interrupt.helper = &m_helper;
    // Allocated here rather than by the open call, because the interrupt callback must be in the
    // context before the first network wait.
    m_context = m_helper.AllocContext();
    if (!m_context) {
      LogOpenError(-12);
      return false;
    }
    m_context->interrupt_callback = {&SInterrupt::Check, &m_interrupt};
    const std::string probeBytes = std::to_string(limits.probeBytes);
    // "rw_timeout" is in microseconds: 5000 ms becomes 5000000. The cast comes first so that the
    // product is computed in 64 bits.
    const std::string ioTimeout = std::to_string(static_cast<int64_t>(limits.ioTimeoutMs) * 1000);
    COpenOptions dictionary(m_helper);
    dictionary.Set("protocol_whitelist", kNetworkProtocols);
    dictionary.Set("probesize", probeBytes.c_str());
    // The byte count is reused as microseconds, so 5000000 bytes also means at most 5 seconds of
    // analysis.
    dictionary.Set("analyzeduration", probeBytes.c_str());
    dictionary.Set("rw_timeout", ioTimeout.c_str());
    // On failure the library frees the context and clears the pointer.
    const int result = m_helper.OpenInput(&m_context, url.c_str(), nullptr, dictionary.Get());
    if (result >= 0 && m_context != nullptr) return true;
    m_context = nullptr;
    LogOpenError(result < 0 ? result : -1);
    return false;
  }
  // Probes the streams, decoding no frame above kProbeMaxPixels; a failure
  // closes the file and logs, with the result when `withCode`.
  bool FindStreams(bool withCode) {
    // Needs an open context, as it is dereferenced at once. After a failure the context is gone,
    // and `->` must not be used on this object any more.
    CProbeLimits limits(m_helper, *m_context, CFFmpegHelper::kProbeMaxPixels);
    const int result = m_helper.FindStreamInfo(m_context, limits.Get());
    if (result >= 0) {
      limits.KeepDeclaredSizes(*m_context);
      return true;
    }
    Close();
    if (withCode) LOG_VXMM(LOG_SEVERE, "FFmpeg: Could not find stream information: %d", result);
    else LOG_VXMM(LOG_SEVERE, "FFmpeg: Could not find stream information");
    return false;
  }
  void Close() {
    // May be called repeatedly: readers close early, and the destructor then finds a null pointer.
    if (m_context) m_helper.CloseInput(&m_context);
    m_context = nullptr;
  }
  AVFormatContext* operator->() const { return m_context; }
  AVFormatContext* Get() const { return m_context; }

private:
  struct SInterrupt {
    std::chrono::steady_clock::time_point deadline;
    const CFFmpegHelper* helper = nullptr;
    // FFmpeg calls this during blocking operations; a result other than 0 makes it give up the
    // operation with an error.
    static int Check(void* opaque) {
      const auto* self = static_cast<const SInterrupt*>(opaque);
      return std::chrono::steady_clock::now() > self->deadline || self->helper->IsCancelled() ? 1 : 0;
    }
  };
  // "file" is absent, so neither the address nor a playlist behind it can name a local file.
  static constexpr const char* kNetworkProtocols = "http,https,tcp,tls,crypto,httpproxy,mmsh,mmst,rtsp,rtp,udp,rtmp";

  CFFmpegHelper& m_helper;
  AVFormatContext* m_context = nullptr;
  SInterrupt m_interrupt;  // outlives the context that points to it
};

bool HasEntries(CFFmpegHelper& helper, const AVDictionary* dictionary) {
  // A null dictionary counts as having no entries; otherwise one hit is enough.
  return dictionary && helper.DictGet(dictionary, "", nullptr, AV_DICT_IGNORE_SUFFIX) != nullptr;
}

// A probe that guessed: a low score, or the raw ADPCM format that matches almost anything.
bool DetectedReliably(const AVFormatContext& context, const std::string& path) {
  // Scores 1 to 19 are refused, so 19 fails and 20 passes. A score of 0 is let through as well.
  if (context.probe_score >= 1 && context.probe_score <= 19) {
    LOG_VXMM(LOG_SEVERE, "FFmpeg: Format not detected reliably in file (%d): %s", context.probe_score, path.c_str());
    return false;
  }
  if (context.iformat && vxm::EqualsNoCase(context.iformat->name, "adp")) {
    LOG_VXMM(LOG_SEVERE, "FFmpeg: Format not detected reliably in file: %s", path.c_str());
    return false;
  }
  return true;
}

// Music when the file has no video, or when its extension is an audio one (a cover picture).
int32_t FileKind(const CDBItemFile& item, const std::string& path) {
  if (item.VideoStreams.empty()) return vxm::kTypeMusic;
  // The extension comes without its dot, which is put back for the list search: "song.mp3" is
  // looked up as ".mp3" and is music even if a cover picture shows up as a video stream.
  const std::string ext = "." + vxm::Extension(path);
  return CDBFuncs::IsInList(ext, CFFmpegHelper::kAudioExtensions) ? vxm::kTypeMusic : vxm::kTypeVideo;
}

// The stream information of an opened file into `item` (see GetFileInformation).
bool ReadStreams(CFFmpegHelper& helper, COpenedFile& file, const std::string& path, bool readTags,
                 CDBItemFile& item, ContainerTags& lastTags, std::optional<CGrabSource>* grabSource = nullptr) {
  // The format check needs only the opened file, so a doubtful file is turned down before the
  // costlier stream probe.
  if (!DetectedReliably(*file.Get(), path) || !file.FindStreams(true)) return false;
  // Taken from the live context, so it must stay after the stream probe and before Close().
  if (grabSource) *grabSource = CGrabSource::Of(*file.Get(), CFrameGrabber::kMaxPixels);

  // A container name the caller has already set is kept.
  if (item.ContainerName.empty() && file->iformat) item.ContainerName = file->iformat->name;
  item.Duration = file->duration == AV_NOPTS_VALUE ? 0 : file->duration;
  item.Bitrate = static_cast<int32_t>(std::clamp<int64_t>(file->bit_rate, INT32_MIN, INT32_MAX));
  if (readTags && HasEntries(helper, file->metadata)) {
    ContainerTags tags = helper.ReadContainerTags(file->metadata);
    CFFmpegHelper::ApplyContainerTags(tags, item);
    // Moved only after the tags were applied, as the move gives up their contents. Without tags,
    // `lastTags` is left as the caller passed it.
    lastTags = std::move(tags);
  }

  // Owns the title sets that `titleSet` points into, so it must live until the last
  // FillAudioFields() call.
  CDVD::CDVD reader;
  CDVD::CMovie* titleSet = nullptr;
  // The result needs no check: on failure `titleSet` stays null, the same as for files that are
  // not VOBs.
  if (vxm::EqualsNoCase(vxm::Extension(path), "vob")) CFFmpegHelper::GetDVDMovieForVOB(path, reader, titleSet);

  for (unsigned i = 0; i < file->nb_streams; ++i) {
    const AVStream* stream = file->streams[i];
    if (stream == nullptr || stream->codecpar == nullptr) continue;
    auto record = std::make_unique<CDBStream>();
    FillCommonFields(helper, *stream, *record);
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        record->Type = 10;
        FillAudioFields(*stream, titleSet, *record);
        item.AudioStreams.push_back(std::move(record));
        break;
      case AVMEDIA_TYPE_VIDEO:
        record->Type = 11;
        FillVideoFields(helper, *stream, *record);
        item.VideoStreams.push_back(std::move(record));
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        record->Type = 14;
        item.SubtitleStreams.push_back(std::move(record));
        break;
      // Data, attachment and other streams are dropped together with their records.
      default:
        break;
    }
  }
  // Nothing below reads the context; streams and tags are in the item by now.
  file.Close();
  // Subtitles alone don't make a media file. The item then keeps the fields filled so far, but its
  // Type stays at the 0 set by the caller.
  if (item.AudioStreams.empty() && item.VideoStreams.empty()) return false;
  item.Type = FileKind(item, path);
  LOG_VXMM(LOG_INFO, "Finished getting FFmpeg information for: %s", path.c_str());
  return true;
}

}  // namespace

bool CFFmpegHelper::GetFileInformation(const std::string& path, bool readTags, CDBItemFile& item, bool serverSide) {
  CDB::GetDB(serverSide);
  bool ok = false;
  try {
    ok = ReadFileInformation(path, readTags, item);
  } catch (...) {
    ok = false;
  }
  // Comes after the read, whose COpenedFile is closed by then, even after an exception. No context
  // may be open while the libraries are exchanged; the other readers keep the same order.
  ReloadLibrariesIfDue();
  return ok;
}

bool CFFmpegHelper::ReadFileInformation(const std::string& path, bool readTags, CDBItemFile& item) {
  LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for: %s", path.c_str());
  item.Type = 0;
  // Both results of the previous file are dropped before the open, so a failed probe can't leave
  // them to be taken for this file's.
  m_lastTags.clear();
  m_lastGrabSource.reset();
  COpenedFile file(*this);
  if (!file.Open(path, EOpenKind::kFull)) return false;
  return ReadStreams(*this, file, path, readTags, item, m_lastTags, &m_lastGrabSource);
}

bool CFFmpegHelper::GetURLInformation(const std::string& url, CDBItemFile& item, const SURLProbeLimits& limits) {
  bool ok = false;
  try {
    LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for: %s", url.c_str());
    item.Type = 0;
    COpenedFile file(*this);
    ContainerTags unused;
    // Tags are not read, so `unused` stays empty. The members with the last tags and grab source
    // are not touched and still belong to the last file read.
    ok = file.OpenUrl(url, limits) && ReadStreams(*this, file, url, false, item, unused);
  } catch (...) {
    ok = false;
  }
  ReloadLibrariesIfDue();
  return ok;
}


// This overload reads only container tags: no stream records, duration or type reach the item, and
// the reliability check is not made. The result is true once the streams were probed, even if
// there were no tags.
bool CFFmpegHelper::GetFileInformation(const std::string& path, bool readTags, CDBItemFile& item) {
  bool ok = false;
  try {
    LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for: %s", path.c_str());
    COpenedFile file(*this);
    if (file.Open(path, EOpenKind::kPlain) && file.FindStreams(false)) {
      if (readTags && HasEntries(*this, file->metadata)) GetFileMetadata(file->metadata, item);
      file.Close();
      LOG_VXMM(LOG_INFO, "Finished getting FFmpeg information for: %s", path.c_str());
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  ReloadLibrariesIfDue();
  return ok;
}

// Applies tags that an earlier probe collected, without opening the file again; `path` is only
// logged.
void CFFmpegHelper::ApplyProbedTags(const std::string& path, const ContainerTags& tags, CDBItemFile& item) {
  LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for: %s", path.c_str());
  ApplyContainerTags(tags, item);
  LOG_VXMM(LOG_INFO, "Finished getting FFmpeg information for: %s", path.c_str());
  ReloadLibrariesIfDue();
}

bool CFFmpegHelper::GetFilePixelFormat(const std::string& path, int& pixelFormat) {
  bool ok = false;
  try {
    LOG_VXMM(LOG_FINE, "Starting to get FFmpeg color space for: %s", path.c_str());
    // The header of a JPEG of a common kind names what a decode would give.
    const int fromHeader = vxm::JpegFilePixelFormat(path);
    COpenedFile file(*this);
    // A negative value means that the header didn't settle the format, and only then is the file
    // opened and probed.
    if (fromHeader >= 0) {
      pixelFormat = fromHeader;
      LOG_VXMM(LOG_FINE, "Finished getting FFmpeg color space for: %s", path.c_str());
      ok = true;
    } else if (file.Open(path, EOpenKind::kPlain) && file.FindStreams(false)) {
      // The loop doesn't stop at a match, so the last video stream decides. Without one,
      // `pixelFormat` keeps the caller's value and the result is still true.
      for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVStream* stream = file->streams[i];
        if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
          pixelFormat = stream->codecpar->format;
      }
      file.Close();
      LOG_VXMM(LOG_FINE, "Finished getting FFmpeg color space for: %s", path.c_str());
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  ReloadLibrariesIfDue();
  return ok;
}

// Appends to `streams` and leaves existing entries alone. True means that the file could be
// probed, so a file without subtitles gives true and adds nothing.
bool CFFmpegHelper::GetFileInformationSubtitles(const std::string& path,
                                                std::vector<std::unique_ptr<CDBStream>>& streams) {
  bool ok = false;
  try {
    LOG_VXMM(LOG_INFO, "Starting to get FFmpeg information for: %s", path.c_str());
    COpenedFile file(*this);
    if (file.Open(path, EOpenKind::kSubtitles) && file.FindStreams(true)) {
      for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVStream* stream = file->streams[i];
        if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        auto record = std::make_unique<CDBStream>();
        record->Type = 14;
        FillCommonFields(*this, *stream, *record);
        streams.push_back(std::move(record));
      }
      file.Close();
      LOG_VXMM(LOG_INFO, "Finished getting FFmpeg information for: %s", path.c_str());
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  ReloadLibrariesIfDue();
  return ok;
}

bool CFFmpegHelper::GetDVDMovieForVOB(const std::string& path, CDVD::CDVD& reader, CDVD::CMovie*& movie) {
  movie = nullptr;
  const std::string name = vxm::FileName(path);
  int n = 0;
  // Reads at most two digits: "VTS_03_1.VOB" gives 3. "VTS_00" gives 0 and is refused, and the
  // prefix must be in upper case.
  if (std::sscanf(name.c_str(), "VTS_%02d", &n) != 1 || n <= 0) return false;
  const std::string folder = vxm::FolderOf(path);
  // A path without a folder part means the current directory. The listing is checked first, so a
  // stray VOB outside a DVD folder never starts the DVD reader.
  if (CDVD::CFolderListing(folder.empty() ? "." : folder).Find("VIDEO_TS.IFO").empty()) return false;
  if (reader.SetPath(folder.empty() ? "." : folder) != 1 || !reader.ReadVMG()) return false;
  reader.ReadTitleSets();
  for (const auto& titleSet : reader.Movies) {
    if (titleSet->Number != n) continue;
    // Still owned by `reader`; the pointer is valid only as long as the caller keeps that object
    // and its list.
    movie = titleSet.get();
    return true;
  }
  return false;
}
