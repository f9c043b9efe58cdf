/*
 * Fills in status and headers for one media answer and gives the byte where the body starts. Build
 * first settles dates, size, duration and size-trick mode, then lets a time seek or, failing that,
 * a byte range choose the bytes, and last writes length, feature, seek and transfer headers. The
 * steps share state: m_size may become an announced maximum, while m_sizeBefore keeps the size
 * first found, and m_rangeStart, m_rangeEnd and m_startByte pass the chosen bytes on. A refusal
 * can end Build early, before the general headers are written.
 */
#include "server/MediaHeaderBuilder.h"

#include <cinttypes>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Device.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormat.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/library/DBExternalFile.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/RfcDate.h"
#include "kit/UrlText.h"
#include "server/DBMediaServerDelegate.h"
#include "server/SamsungMetadata.h"

namespace {

constexpr int kSony = 1, kLg = 2, kRevo = 5, kReciva = 6, kVizio = 10;
// Thirty days in seconds, added to the present time for the Expires header.
constexpr int64_t kMonth = 30LL * 24 * 3600;

struct SSubtitleType {
  int kind;
  int type;
};
// Pairs a subtitle kind with the external file type it is stored under; a kind not listed gets 0,
// which GetFileSize takes as no file to look for.
constexpr SSubtitleType kSubtitleTypes[] = {{9, 1}, {10, 2}, {11, 4}, {21, 64}, {22, 256}, {23, 512}};

// Conversions of audio (40), video (41) and pictures (42); 10, 11 and 12 are the same media sent
// as they are.
bool IsConversion(int kind) { return kind == 40 || kind == 41 || kind == 42; }

// Casting a float outside the 64-bit range is undefined in C++, so large values are clamped first
// and NaN or infinity becomes 0. The limits lie just inside the real range because a float cannot
// hold INT64_MAX exactly.
int64_t Truncate(float value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 9.2e18f) return INT64_MAX;
  if (value <= -9.2e18f) return INT64_MIN;
  return static_cast<int64_t>(value);
}

std::string Span(int64_t first, int64_t last, int64_t total) {
  return vxm::Format("bytes %" PRId64 "-%" PRId64 "/%" PRId64, first, last, total);
}

// Hours, minutes and seconds of a time in seconds.
void Clock(float t, int& h, int& m, int& s) {
  // For 3725.5 seconds `whole` is 3725: 1 hour, then 125 / 60 = 2 minutes, then 0.5 + 5 cut to 5
  // seconds.
  const int64_t whole = Truncate(t);
  h = static_cast<int>(Truncate(t / 3600));
  m = static_cast<int>(Truncate(static_cast<float>(whole % 3600) / 60));
  s = static_cast<int>(Truncate(t - static_cast<float>(whole) + static_cast<float>(whole % 60)));
}

std::string ClockText(float start, float end, float duration) {
  int h[3], m[3], s[3];
  Clock(start, h[0], m[0], s[0]);
  Clock(end, h[1], m[1], s[1]);
  Clock(duration, h[2], m[2], s[2]);
  return vxm::Format("npt=%02d:%02d:%02d-%02d:%02d:%02d/%02d:%02d:%02d", h[0], m[0], s[0], h[1], m[1], s[1], h[2],
                     m[2], s[2]);
}

// An empty path counts as length 0 without a look at the disk; the found flag is dropped, so a
// caller sees only the length.
int64_t FileLength(const std::string& path) {
  bool found = false;
  return path.empty() ? 0 : CDBFuncs::GetFileSize(path, found);
}

// Whole seconds x channels x rate x bits / 8 of a PCM target; -1 when not PCM.
int64_t PcmSize(const CDBItemFile& item, const CDevicesFormat& format) {
  int bits = 0;
  for (const auto& [name, value] : {std::pair{"s16be", 16}, {"s16le", 16}, {"s24be", 24}, {"s24le", 24},
                                    {"s32be", 32}, {"s32le", 32}}) {
    if (vxm::EqualsNoCase(format.Format, name)) bits = value;
  }
  if (bits == 0) return -1;
  // Used when the format names no codec, rate or channel count; otherwise the first entry of each
  // list counts.
  int64_t rate = 44100, channels = 2;
  if (!format.AudioCodecs.empty()) {
    const auto& codec = *format.AudioCodecs.front();
    if (!codec.Samplerates.empty()) rate = codec.Samplerates.front();
    if (!codec.Channels.empty()) channels = codec.Channels.front();
  }
  if (rate < 1 || channels < 1) return -1;
  // Duration is in microseconds and is divided first, so a part of a second is dropped: 10.9 s of
  // 16-bit stereo at 44100 gives 10 * 2 * 44100 * 16 / 8 = 1764000 bytes.
  return item.Duration / 1000000 * channels * rate * bits / 8;
}

}  // namespace

int CMediaHeaderBuilder::SubtitleExternalType(int subtitleKind) {
  for (const SSubtitleType& entry : kSubtitleTypes) {
    if (entry.kind == subtitleKind) return entry.type;
  }
  return 0;
}

// The size to announce, by kind: the output file or a computed PCM size for conversions, the
// external file for subtitles, the stored FileSize for the rest. `found` is passed on only in the
// conversion branch and `pcm` is set only for a computed size, so the caller must give both a
// starting value. `path` is a copy because the subtitle branch reuses it.
int64_t CMediaHeaderBuilder::GetFileSize(CDBItemFile& item, std::string path, int kind, int second,
                                         const CDevicesFormat* format, bool& found, int64_t jobId, bool& pcm) {
  if (kind == 13 || IsConversion(kind)) {
    const int64_t size = CDBFuncs::GetFileSize(path, found);
    // With no job running the file on disk is finished and its size is exact. While a job runs the
    // file is still growing, so a PCM target is computed from its duration instead.
    if (size > 0 && jobId < 1) return size;
    if ((kind == 40 || item.Type == 10 || item.Type == 40) && format) {
      const int64_t computed = PcmSize(item, *format);
      if (computed >= 0) {
        pcm = true;
        return computed;
      }
    }
    return size;
  }
  if (kind == 14 || kind == 15) {
    CDB* db = CDB::GetDB(true);
    path.clear();
    // Kind 14 looks up the type of the subtitle kind in `second`; kind 15 has a fixed type of its
    // own.
    const int type = kind == 14 ? SubtitleExternalType(second) : 16;
    if (db && type != 0) db->GetExternalFilePath(item.ID, type, path);
    const int64_t size = FileLength(path);
    // Without a stored file, the size is that of the text Build makes from the duration.
    if (kind == 15 && size <= 0) return static_cast<int64_t>(CSamsungMetadata::Build(item.Duration).size());
    return size;
  }
  return item.FileSize;
}

CMediaHeaderBuilder::CMediaHeaderBuilder(const CDBMediaServerDelegate& delegate, const CDevices& devices,
                                         SMediaAnswer& answer)
    : m_delegate(delegate), m_devices(devices), m_a(answer), m_def(answer.device.Definition) {}

CMediaHeaderBuilder::~CMediaHeaderBuilder() = default;

// 0 when the device has no definition; none of the constants above is 0, so no special case then
// applies.
int CMediaHeaderBuilder::DefinitionType() const { return m_def ? m_def->Type : 0; }

// A HEAD request for a conversion counts even without a job. A GET for one without a job does not,
// and is handled like a plain file.
bool CMediaHeaderBuilder::Converted() const { return m_a.jobId > 0 || (m_a.head && IsConversion(m_a.kind)); }

// Returns KIT_SUCCESS for refusals too: the 406 or 416 is in the response, not in the result.
// Dates and SizeAndMode come first because the later steps read their fields.
int CMediaHeaderBuilder::Build(int64_t& startByte) {
  Dates();
  SizeAndMode();
  startByte = 0;
  m_a.response.SetContentType(m_a.mime);
  m_keepAlive = !vxm::EqualsNoCase(m_a.request.Header("Connection"), "close") &&
                !vxm::EqualsNoCase(m_a.request.Header("Transfer-Encoding"), "chunked");
  if (m_a.jobId > 0) {
    if (CDBHelper* helper = CDBHelper::GetDB(true)) helper->GetTranscoding(m_a.jobId, m_job);
    CDBHelper::CloseDB(false);
  }
  // Kept because Length may replace m_size with the announced maximum, while ranges and seek
  // answers still need the size first found.
  m_sizeBefore = m_size;
  if (const std::string* value = m_a.request.Headers().Get("TimeSeekRange.dlna.org")) {
    LOG_VXMM(LOG_INFO, "Received TimeSeekRange request: %s", value->c_str());
    if (!TimeSeekOffered()) {
      LOG_VXMM(LOG_INFO, "Time seek not offered: %s", m_a.path.c_str());
      m_a.response.SetStatus(406);
      return KIT_SUCCESS;
    }
    // A value that cannot be parsed is only logged; the request goes on as if no time seek had
    // been sent, and a Range may still apply.
    if (!m_seek.Parse(*value))
      LOG_VXMM(LOG_WARNING, "Could not parse request: %s", value->c_str());
    else if (!AnswerTimeSeek())
      return KIT_SUCCESS;
  }
  // A time seek answered names its own bytes; a Range beside it is not read.
  const std::string* range = m_timeAnswered ? nullptr : m_a.request.Headers().Get("Range");
  // False means the range answer is final: the status and any range header are set, and the
  // general headers are left out.
  if (range && !ByteRange(*range)) {
    startByte = m_startByte;
    return KIT_SUCCESS;
  }
  if (!m_rangeHandled && !m_timeAnswered) {
    m_rangeStart = 0;
    // One past the last byte here, unlike an answered range; SeekRanges recognises an end equal to
    // the length and takes one off.
    m_rangeEnd = m_size;
  }
  // AnswerTimeSeek has set its own Content-Length and Content-Range, which Length would overwrite.
  if (!m_timeAnswered) Length();
  FixedHeaders();
  ContentFeatures();
  // Must follow Length, as it may remove the Content-Length and Content-Range set there.
  SeekRanges();
  TransferMode();
  m_a.response.SetHeader("RealTimeInfo.DLNA.ORG", "DLNA.ORG_TLAG=*");
  SamsungHeaders();
  // The body never starts beyond a finished file.
  if (!Converted() && m_sizeBefore > 0 && m_startByte > m_sizeBefore) m_startByte = m_sizeBefore;
  startByte = m_startByte < 0 ? 0 : m_startByte;
  return KIT_SUCCESS;
}

void CMediaHeaderBuilder::Dates() {
  const time_t now = time(nullptr);
  m_date = CRfcDate::Format(now);
  time_t modified = now;
  // A stored date that cannot be converted falls back to the present time, set again in case the
  // failed call changed it.
  if (!vxm::OleToUnix(m_a.item.DateModified.Value, modified)) modified = now;
  m_lastModified = CRfcDate::Format(modified);
  m_expires = CRfcDate::Format(now + kMonth);
}

void CMediaHeaderBuilder::SizeAndMode() {
  const int kind = m_a.kind;
  m_size = GetFileSize(m_a.item, m_a.path, kind, m_a.second, m_a.format, m_found, m_a.jobId, m_pcm);
  // Live and type 50 items get a fixed long duration in seconds; other items convert theirs from
  // microseconds. A duration of 0 switches off both time seeks and the seek headers.
  if (m_a.item.Type == vxm::kTypeLiveStream)
    m_duration = 160000.0f;
  else if (m_a.item.Type == 50 && m_a.item.Subtype == 18)
    m_duration = DefinitionType() == kLg ? 10800000000.0f : 160000000000.0f;
  else
    m_duration = static_cast<float>(m_a.item.Duration) / 1000000.0f;
  // Default values stand in for a missing definition, so the fields below can be read without a
  // null test.
  const CDevice empty;
  const CDevice& def = m_def ? *m_def : empty;
  if (kind == 10 || kind == 40) {
    m_mode = def.SizeTrickAudio;
    if (def.MaxSizeAudio > 0) m_maximum = def.MaxSizeAudio;
    // Treated as unknown size from here on: Complete() turns false and the size-trick mode decides
    // how ranges are answered.
    if (m_a.second == 18 && m_mode == 4) m_size = 0;
  } else if (kind == 11 || kind == 41) {
    m_mode = def.SizeTrickVideo;
    if (def.MaxSizeVideo > 0) m_maximum = def.MaxSizeVideo;
    // Only these modes announce the maximum, so only they need the format lookup for a closer one.
    if (kind == 41 && (CMediaByteRange::AnnouncesMaximum(m_mode) || m_mode == 5)) DynamicMaximum();
  } else if (kind == 12 || kind == 42 || kind == 13) {
    m_mode = def.SizeTrickImage;
    m_maximum = def.MaxSizeImage > 0 ? def.MaxSizeImage : (kind == 13 ? 32000 : 163840000);
  } else {
    // Mode 0 announces the length as it is; mode 1 announces it only when the file is there.
    m_mode = (kind == 14 || kind == 15) ? 0 : 1;
  }
}

// A conversion with a dynamic size announces its bitrate times its duration.
void CMediaHeaderBuilder::DynamicMaximum() {
  CDevicesFormatChoice choice;
  const CDevicesFormat* format =
      m_devices.FindTranscodingFormatVideo(m_a.device, m_a.item, choice, m_a.forced, true, false);
  if (!format || !format->DynSize) return;
  // The chosen bitrate goes before the item's own, both turned from bits to bytes per second.
  const int64_t perSecond = choice.Bitrate > 0 ? choice.Bitrate / 8 : m_a.item.Bitrate / 8;
  // Multiplied before dividing, to keep parts of a second: 1000000 bytes/s for 60000000
  // microseconds gives 60000000 bytes. If either value is 0 the maximum set before stays.
  if (perSecond > 0 && m_a.item.Duration > 0) m_maximum = perSecond * m_a.item.Duration / 1000000;
}

// Only audio or video sent as it is, from a container that can be cut at fixed units. The test for
// a unit above 0 also guards the divisions by it in AnswerTimeSeek, which Build calls only after
// this returns true.
bool CMediaHeaderBuilder::TimeSeekOffered() const {
  return m_def && m_def->SeekTime && (m_a.kind == 10 || m_a.kind == 11) && m_a.jobId <= 0 &&
         m_a.item.Type != 50 && CMediaTimeSeek::CutUnit(m_a.item.ContainerName, m_a.path) > 0;
}

// The answer starts at the packet of the start time and ends before the
// packet of the end time, so it decodes from its first byte; the times
// announced are those of the bytes sent.
bool CMediaHeaderBuilder::AnswerTimeSeek() {
  // An end at or before the start counts as no end; with no start either, nothing is left to seek
  // and the whole answer goes.
  const bool hasStart = m_seek.Start > 0, hasEnd = m_seek.End > 0 && m_seek.End > m_seek.Start;
  // An unknown duration or size gives no position to seek to: the whole answer goes.
  if (!(m_duration > 0) || m_size <= 0 || (!hasStart && !hasEnd)) return true;
  if (m_seek.Start >= m_duration) {
    LOG_VXMM(LOG_INFO, "Time seek beyond the end: %0.3f of %0.3f", static_cast<double>(m_seek.Start),
             static_cast<double>(m_duration));
    m_a.response.SetStatus(416);
    m_a.response.SetHeader("Content-Range", vxm::Format("bytes */%" PRId64, m_size));
    // False makes Build stop with the 416 and the total size, before any further headers.
    return false;
  }
  const int64_t unit = CMediaTimeSeek::CutUnit(m_a.item.ContainerName, m_a.path);
  // Dividing and multiplying rounds down to a whole unit: with a unit of 188, byte 1000 becomes 5
  // * 188 = 940.
  const int64_t first = CMediaTimeSeek::ByteOf(m_seek.Start, m_duration, m_size) / unit * unit;
  int64_t last = m_size - 1;
  if (hasEnd && m_seek.End < m_duration) {
    const int64_t stop = CMediaTimeSeek::ByteOf(m_seek.End, m_duration, m_size) / unit * unit;
    // The last byte is the one before the end's unit. When start and end fall in the same unit
    // that would leave nothing, so the answer runs to the end of the file.
    if (stop > first) last = stop - 1;
  }
  // From here Build skips the Range header and Length, and SeekRanges keeps the length headers set
  // below.
  m_timeAnswered = true;
  m_startByte = m_rangeStart = first;
  m_rangeEnd = last;
  const int64_t length = last - first + 1;
  const double size = static_cast<double>(m_size), duration = m_duration;
  CHttpResponse& response = m_a.response;
  response.SetStatus(206);
  // The times are worked back from the rounded bytes; `last + 1` is used because the end time is
  // where the last byte ends.
  response.SetHeader("TimeSeekRange.dlna.org",
                     vxm::Format("npt=%0.3f-%0.3f/%0.3f bytes=%" PRId64 "-%" PRId64 "/%" PRId64,
                                 static_cast<double>(first) / size * duration,
                                 static_cast<double>(last + 1) / size * duration, duration, first, last, m_size));
  response.SetHeader("Content-Range", Span(first, last, m_size));
  response.SetHeader("Content-Length", std::to_string(length));
  response.SetContentLength(length);
  return true;
}

// Returns true when Build should go on with the remaining headers. m_rangeHandled is set up front
// and cleared again wherever the range is treated as not sent, which makes Build choose the whole
// size.
bool CMediaHeaderBuilder::ByteRange(const std::string& value) {
  m_rangeHandled = true;
  CMediaByteRange range(m_rangeStart, m_rangeEnd);
  range.Complete = Complete();
  using E = CMediaByteRange::EOutcome;
  const E outcome = range.Decide(value, m_size, m_mode, m_maximum, m_a.item.Type);
  switch (outcome) {
    case E::MultiRange:
      m_a.response.SetHeader("Content-Range", range.Text);
      m_a.response.SetStatus(416);
      return false;
    case E::Ignored:
      m_rangeHandled = false;
      return true;
    case E::Satisfied:
      // An output still being made, whose mode names no range, from its first
      // byte on: the whole answer, as if no range had been asked for.
      if (!range.Complete && !range.HasEnd && range.Start == 0 && GrowingRangeText(range).empty()) {
        m_rangeHandled = false;
        return true;
      }
      if (range.Start > 0) m_startByte = range.Start;
      Satisfied(range);
      return true;
    case E::Refused:
      break;
  }
  if (!range.Text.empty()) m_a.response.SetHeader("Content-Range", range.Text);
  // With the job dropped, SeekRanges has no bitrate to estimate from; the flag makes it keep
  // m_size for a request with a job id, where it would otherwise take m_sizeBefore.
  m_job.reset();
  m_jobReleased = true;
  const int type = DefinitionType();
  // These device types get 206 in place of 416. Only kLg goes on to a full answer through
  // Satisfied; for the others the answer ends here, with an explicit length of 0 for kRevo.
  const bool partial = type == kLg || type == kReciva || type == kVizio || type == kRevo;
  m_a.response.SetStatus(partial ? 206 : 416);
  if (type == kRevo) m_a.response.SetHeader("Content-Length", "0");
  if (type != kLg) return false;
  Satisfied(range);
  return true;
}

// A library file sent as it is, or an output that is finished: its size is
// the whole length of the answer.
bool CMediaHeaderBuilder::Complete() const {
  // These have no fixed length, whatever size was found, so their ranges follow the size-trick
  // mode.
  if (m_size <= 0 || m_a.kind == 60 || m_a.item.Type == vxm::kTypeLiveStream || m_a.item.Type == 50) return false;
  // A HEAD for a conversion is complete only if its output file was found and no job is running.
  return Converted() ? m_found && m_a.jobId < 1 : true;
}

// The "Content-Range" of a range of an output still being made, by the
// device's size-trick mode; empty where the mode names none.
std::string CMediaHeaderBuilder::GrowingRangeText(const CMediaByteRange& range) const {
  switch (m_mode) {
    case 1:
    case 6: return "";
    // The total is the announced maximum; mode 5 also claims the range runs to its last byte.
    case 4:
    case 7: return Span(range.Start, range.End, m_maximum);
    case 5: return Span(range.Start, m_maximum - 1, m_maximum);
    case 3:
      // Mode 3 names a range only if both bounds were sent and the end lies within the bytes
      // already counted.
      return range.HasStart && range.HasEnd && range.End < m_sizeBefore
                 ? vxm::Format("bytes %" PRId64 "-%" PRId64 "/*", range.Start, range.End)
                 : "";
    default: return vxm::Format("bytes %" PRId64 "-%" PRId64 "/*", range.Start, range.End);
  }
}

// Every 206 names its range: where the mode names none, the bytes sent with
// "*" for the length not known yet; an open range of an output still being
// made is answered with the bytes written so far.
void CMediaHeaderBuilder::Satisfied(const CMediaByteRange& range) {
  // Also reached for a refused range on kLg, which then gets the bytes Decide left in Start and
  // End.
  m_a.response.SetStatus(206);
  m_rangeStart = range.Start;
  m_rangeEnd = range.End;
  // A complete answer has a definite end even for an open range, since Decide filled it in.
  m_hasEnd = range.HasEnd || range.Complete;
  m_rangeText = range.Text;
  const bool growing = Converted() && !range.Complete;
  if (growing && !range.HasEnd && m_sizeBefore > 0 && GrowingRangeText(range).empty()) {
    // With 5000 bytes written, "bytes=1000-" is answered as 1000-4999.
    m_rangeEnd = m_sizeBefore - 1;
    m_hasEnd = true;
  }
  // A length beyond 64 bits (a huge end on an unknown size) is invalid: none is announced.
  // An end of 0 counts as none unless the client named it ("bytes=0-0": the first byte).
  const bool ends = m_rangeEnd != 0 || m_hasEnd;
  // "bytes=0-0" has a named end and gives length 1; an end of 0 that nobody named gives the full
  // size.
  m_length = ends ? CMediaByteRange::Length(m_rangeStart, m_rangeEnd) : m_size;
  if (m_hasEnd && DefinitionType() != kSony) {
    LOG_VXMM(LOG_FINE, "Setting content length to: %lld", static_cast<long long>(m_length));
    // -1 stands for no valid length. kSony skips this call, though Length may still add the
    // header.
    m_a.response.SetContentLength(m_length < 0 ? -1 : m_length);
  }
  if (range.Complete) {
    m_rangeText = Span(m_rangeStart, m_rangeEnd, m_sizeBefore);
    return;
  }
  if (!ends) return;
  if (!Converted()) {
    // Only answers without a fixed length get here unconverted; kind 60 names no range at all.
    m_rangeText = m_a.kind == 60 ? "" : Span(m_rangeStart, m_rangeEnd, m_sizeBefore);
    return;
  }
  // A copy carrying the end chosen above, so that GrowingRangeText judges the bytes really sent
  // and not those asked for.
  CMediaByteRange sent = range;
  sent.End = m_rangeEnd;
  sent.HasEnd = m_hasEnd;
  m_rangeText = GrowingRangeText(sent);
  if (m_rangeText.empty()) m_rangeText = vxm::Format("bytes %" PRId64 "-%" PRId64 "/*", m_rangeStart, m_rangeEnd);
}

void CMediaHeaderBuilder::Length() {
  // After an answered range the length comes from Satisfied and may be -1; otherwise it is the
  // whole size.
  int64_t length = m_rangeHandled ? m_length : m_size;
  // A time seek without a byte range sends the rest from its start byte.
  if (!m_rangeHandled && m_startByte > 0 && length >= m_startByte) length -= m_startByte;
  if (length < 0) {
    LOG_VXMM(LOG_SEVERE, "Content length is invalid: %lld", static_cast<long long>(length));
  } else {
    // Looked at only by the modes that ask. A library file sent as it is is
    // opened for the body next: when it is gone, the answer is an error.
    const auto exists = [this] {
      if (!m_a.head && m_a.jobId < 1 && m_a.item.Type != vxm::kTypeLiveStream && m_a.path == m_a.item.Path) return true;
      // The error_code form keeps a file system error from throwing; it then counts as not
      // existing.
      std::error_code error;
      return !m_a.path.empty() && std::filesystem::exists(m_a.path, error);
    };
    // A finished output: the file was found and no job is still writing it.
    const bool fresh = m_found && m_a.jobId < 1;
    // -1 means no Content-Length is sent. Each mode decides whether the length is sure enough to
    // announce, and if not whether the maximum takes its place.
    int64_t announced = -1;
    switch (m_mode) {
      case 1:
        // Mode 1 never guesses: the length of a finished output or an existing file, otherwise
        // none.
        announced = Converted() ? (fresh ? length : -1) : (exists() ? length : -1);
        break;
      case 6: announced = Converted() && fresh ? length : -1; break;
      case 2:
        if (!Converted())
          announced = exists() || m_found || m_pcm ? length : m_maximum;
        else if (m_pcm || fresh)
          announced = m_a.item.Type == 50 ? m_maximum : length;
        else
          announced = m_maximum;
        break;
      case 3: announced = Converted() ? -1 : length; break;
      case 4:
      case 5:
      // The real length only for an existing file sent as it is or a computed PCM size; every
      // other conversion announces the maximum, even a finished one.
      case 7: announced = (!Converted() && exists()) || m_pcm ? length : m_maximum; break;
      default: announced = length; break;
    }
    // SeekRanges then starts from the same figure the client was told; m_sizeBefore still holds
    // the earlier one.
    if (announced == m_maximum) m_size = m_maximum;
    if (announced >= 0) m_a.response.SetHeader("Content-Length", std::to_string(announced));
  }
  // Sent even when the length was invalid and no Content-Length went out.
  if (!m_rangeText.empty()) m_a.response.SetHeader("Content-Range", m_rangeText);
}

void CMediaHeaderBuilder::FixedHeaders() {
  CHttpResponse& response = m_a.response;
  response.SetHeader("Connection", m_keepAlive ? "keep-alive" : "close");
  response.SetHeader("Date", m_date);
  response.SetHeader("Last-Modified", m_lastModified);
  response.SetHeader("Expires", m_expires);
  // Pictures accept byte ranges on every device; other kinds need the device to seek by bytes.
  const bool bytes = (m_def && m_def->SeekBytes) || m_a.kind == 12 || m_a.kind == 13 || m_a.kind == 42;
  response.SetHeader("Accept-Ranges", bytes ? "bytes" : "none");
  response.AddHeaderIfAbsent("EXT", "");
  response.SetHeader("Cache-Control", "no-cache");
}

void CMediaHeaderBuilder::ContentFeatures() {
  // Sent only on request, which spares the format lookup for ordinary requests.
  if (!m_a.request.Headers().Has("getcontentFeatures.dlna.org")) return;
  CDevicesFormatChoice choice;
  const CDBStream* video = nullptr;
  const CDBStream* audio = nullptr;
  bool native = false;
  const CDevicesFormat* format = nullptr;
  const CDBDevice& device = m_a.device;
  switch (m_a.kind) {
    case 41: format = m_devices.FindTranscodingFormatVideo(device, m_a.item, choice, m_a.forced, true, false); break;
    case 11:
    case 60: format = m_devices.GetFormatVideo(device, m_a.item, native, video, audio, choice, m_a.forced); break;
    case 40: format = m_devices.FindTranscodingFormatAudio(device, m_a.item, choice, m_a.forced, false); break;
    case 10: format = m_devices.GetFormatAudio(device, m_a.item, native, audio, choice, m_a.forced); break;
    case 42: format = m_devices.FindTranscodingFormatImage(device, m_a.item, choice, false, m_a.forced, false); break;
    case 13: format = m_devices.FindTranscodingFormatImage(device, m_a.item, choice, true, m_a.forced, false); break;
    case 12: format = m_devices.GetFormatImage(device, m_a.item, native, video, choice, m_a.forced); break;
    case 14:
    case 15: break;
    default: LOG_VXMM(LOG_SEVERE, "Item type unknown: %d", m_a.kind); break;
  }
  // Replaces what the lookups wrote: the kind alone tells whether the file goes out as it is or
  // converted.
  native = m_a.kind == 11 || m_a.kind == 60 || m_a.kind == 10 || m_a.kind == 12;
  // Subtitle kinds, unknown kinds and failed lookups end here without the header.
  if (!format) return;
  const std::string features =
      CDBMediaServerDelegate::BuildDlnaProtocolInfo(format, device, native, m_a.kind, m_a.forced.DeviceSystem);
  if (!features.empty()) m_a.response.AddHeaderIfAbsent("ContentFeatures.DLNA.ORG", features);
}

// Translates the chosen bytes into times by taking bytes as spread evenly over the duration. It
// runs after Length because it may withdraw the length headers again.
void CMediaHeaderBuilder::SeekRanges() {
  const bool available =
      m_a.request.Headers().Has("getAvailableSeekRange.dlna.org") || DefinitionType() == kSony;
  const bool seekTime = m_def && m_def->SeekTime;
  LOG_VXMM(LOG_INFO, "st: %d, bh: %d, it: %d, bgasr: %d", seekTime ? 1 : 0, m_a.head ? 1 : 0, m_a.kind,
           available ? 1 : 0);
  const int kind = m_a.kind;
  const bool timeKind = kind == 10 || kind == 11 || kind == 40 || kind == 41;
  // Returning here leaves Content-Length and Content-Range in place, even for a device that does
  // not seek by bytes.
  if (!(m_duration > 0) || !(available || (seekTime && !m_a.head && timeKind))) return;
  int64_t icl = m_size;
  if (m_job) {
    // A running job has no final size, so its bitrate gives an estimate: 8000000 bit/s for 60 s is
    // 60000000 bytes. Below 1 the estimate is dropped and m_size stays.
    const int64_t calculated = Truncate(static_cast<float>(m_job->CurrentBitrate / 8) * m_duration);
    LOG_VXMM(LOG_INFO, "Calculated length: %lld", static_cast<long long>(calculated));
    if (calculated >= 1) {
      icl = calculated;
      LOG_VXMM(LOG_INFO, "Adjust length to: %lld", static_cast<long long>(icl));
    }
  } else if (m_jobReleased && m_a.jobId > 0) {
    LOG_VXMM(LOG_SEVERE, "Transcoding item not found!");
  } else {
    icl = m_sizeBefore;
    LOG_VXMM(LOG_INFO, "Real length: %lld", static_cast<long long>(icl));
  }
  m_startByte = m_rangeStart;
  const float fl = static_cast<float>(icl);
  // Without an end after the start, the last byte of the length is used. The next line does the
  // same for an end equal to the length: 1000 of 1000 becomes 999.
  float endF = m_rangeEnd > m_rangeStart ? static_cast<float>(m_rangeEnd) : fl - 1;
  if (static_cast<float>(Truncate(m_seek.End)) == m_duration || endF == fl) endF = fl - 1;
  int64_t endByte = Truncate(endF);
  // Byte 250 of 1000 in a 60 s item gives 15 s. With no length to divide by, the start time
  // becomes the whole duration.
  const float startTime = (icl > 0 ? static_cast<float>(m_rangeStart) / fl : 1.0f) * m_duration;
  // The estimate can exceed the bytes that exist, so the end is cut to them. A size of 0 gives -1,
  // which TimeSeekAnswer takes as having no byte end.
  if (endByte >= m_sizeBefore) endByte = m_sizeBefore - 1;
  if (available) {
    const bool bytes = icl > 0 && m_def && m_def->SeekBytes;
    const int64_t last = m_mode == 5 && m_job ? m_maximum : endByte;
    m_a.response.AddHeaderIfAbsent(
        "availableSeekRange.DLNA.ORG",
        bytes ? vxm::Format("1 npt=%0.3f-%0.3f bytes=%" PRId64 "-%" PRId64, static_cast<double>(startTime),
                            static_cast<double>(m_duration), m_startByte, last)
              : vxm::Format("1 npt=%0.3f-%0.3f", static_cast<double>(startTime), static_cast<double>(m_duration)));
  }
  // The seek answers name times only where a time seek is offered, and never beside one answered.
  if (m_def && m_def->ExtTs && TimeSeekOffered() && !m_timeAnswered) TimeSeekAnswer(startTime, endByte, icl, fl);
  // An answered time seek keeps its length headers, whatever the device's byte seeking.
  if (m_timeAnswered) return;
  // A device that does not seek by bytes is told neither a length nor a range.
  if (!m_def || !m_def->SeekBytes) {
    m_a.response.RemoveHeader("Content-Length");
    m_a.response.RemoveHeader("Content-Range");
  }
}

// Writes the seek headers as plain seconds or as hours, minutes and seconds, with bytes added when
// the device seeks by bytes. The caller has already checked that m_def is set.
void CMediaHeaderBuilder::TimeSeekAnswer(float startTime, int64_t endByte, int64_t icl, float fl) {
  CHttpResponse& response = m_a.response;
  const double start = startTime, duration = m_duration;
  const bool bytes = m_def->SeekBytes;
  // Seconds are used for kSony or when the client's own request was written that way.
  const bool secondsForm = DefinitionType() == kSony || m_seek.Seconds;
  const std::string available = vxm::Format("1 npt=%0.2f-%0.2f", start, duration);
  auto seconds = [&](double end, int64_t last) {
    return bytes ? vxm::Format("npt=%0.1f-%0.1f/%0.1f bytes=%" PRId64 "-%" PRId64 "/%" PRId64, start, end, duration,
                               m_startByte, last, m_sizeBefore)
                 : vxm::Format("npt=%0.1f-%0.1f/%0.1f", start, end, duration);
  };
  // The same range goes out under two header names, along with the available range, so the forms
  // below cannot drift apart.
  auto both = [&](const std::string& value) {
    response.SetHeader("TimeSeekRange.DLNA.ORG", value);
    response.SetHeader("X-Seek-Range", value);
    response.SetHeader("X-AvailableSeekRange", available);
  };
  // An end time the client named is repeated as sent rather than worked out from bytes.
  if (m_seek.End > 0 && secondsForm) {
    both(seconds(m_seek.End, endByte));
    return;
  }
  // No usable end byte, so only times are given and the range runs to the full duration.
  if (endByte < 1) {
    response.SetHeader("TimeSeekRange.DLNA.ORG", vxm::Format("npt=%0.2f-%0.2f/%0.2f", start, duration, duration));
    response.SetHeader("X-AvailableSeekRange", available);
    return;
  }
  // Cut to whole seconds: byte 499 of 1000 in 60 s is 29.94, so 29.
  const float endTime =
      icl > 0 ? static_cast<float>(Truncate(static_cast<float>(endByte) / fl * m_duration)) : 0.0f;
  // An end within the last whole second counts as the end of the item, so the byte moves to the
  // last one.
  if (Truncate(endTime) == Truncate(m_duration)) endByte = Truncate(fl - 1);
  // `fl` may come from the bitrate estimate, so the byte is held within the size first found.
  if (endByte >= m_sizeBefore) {
    LOG_VXMM(LOG_FINER, "Adjust eb: %lld to ss: %lld", static_cast<long long>(endByte),
             static_cast<long long>(m_sizeBefore));
    endByte = m_sizeBefore - 1;
  }
  if (secondsForm) {
    both(seconds(endTime, endByte));
  } else if (!bytes) {
    both(ClockText(startTime, endTime, m_duration));
  } else {
    // A running job in mode 5 names the maximum as its total, in line with the Content-Range of
    // that mode.
    const bool maximum = m_mode == 5 && m_job;
    both(ClockText(startTime, endTime, m_duration) +
         vxm::Format(" bytes=%" PRId64 "-%" PRId64 "/%" PRId64, m_startByte, maximum ? m_maximum - 1 : endByte,
                     maximum ? m_maximum : m_sizeBefore));
  }
}

void CMediaHeaderBuilder::TransferMode() {
  // The client's own transfer mode is repeated back unchecked against the kind; the defaults below
  // apply only when it sent none.
  if (const std::string* mode = m_a.request.Headers().Get("transferMode.dlna.org")) {
    LOG_VXMM(LOG_INFO, "Found transferMode: %s", mode->c_str());
    m_a.response.AddHeaderIfAbsent("TransferMode.DLNA.ORG", *mode);
    return;
  }
  const int kind = m_a.kind;
  LOG_VXMM(LOG_INFO, "TransferMode not found: %d", kind);
  const char* value = "Streaming";
  // Pictures are fetched as a whole and subtitles in the background, except that kLg gets
  // "Interactive" for subtitles; audio and video stream.
  if (kind == 12 || kind == 13 || kind == 42)
    value = "Interactive";
  else if (kind == 14 || kind == 15)
    value = DefinitionType() == kLg ? "Interactive" : "Background";
  m_a.response.SetHeader("TransferMode.DLNA.ORG", value);
}

void CMediaHeaderBuilder::SamsungHeaders() {
  if (m_a.request.Headers().Has("getCaptionInfo.sec")) {
    std::vector<std::unique_ptr<CDBExternalFile>> files;
    CDB* db = CDB::GetDB(true);
    // The caption address is given only if the item has at least one external file; without one
    // both headers stay out.
    if (db && db->GetExternalFiles(m_a.item.ID, files) > 0) {
      CDBObjectID id = m_a.objectId;
      std::string text;
      // The id is built for kind 14, the subtitle kind, so a request for this address leads to the
      // subtitle and not to the video.
      id.BuildItemID(text, m_a.item, 14, 0);
      const std::string url = m_delegate.BuildResourceURL(m_delegate.BaseURL(m_a.request), text) + ".srt";
      m_a.response.SetHeader("CaptionInfo.sec", url);
      m_a.response.SetHeader("CaptionInfoEx.sec", url);
    }
  }
  // Given in milliseconds: an item of 60 s yields "SEC_Duration=60000;". Live items report the
  // fixed duration from SizeAndMode.
  if (m_a.request.Headers().Has("getMediaInfo.sec"))
    m_a.response.SetHeader("MediaInfo.sec",
                           vxm::Format("SEC_Duration=%" PRId64 ";", Truncate(m_duration * 1000.0f)));
}
