/*
 * Turns one file into XML or HTML by appending to the caller's string. Reset copies what the
 * output needs from the file and the device, and the caller then fills the inherited fields, the
 * resources and Externals before calling a writer. ToDidl writes the common elements in a fixed
 * order, calls WriteResource for each resource and, for definition type 3, WriteSamsung. The mask
 * says which optional parts the client asked for, while the device fields can force resource
 * attributes or add elements of their own. ToHtmlRow uses only the inherited fields.
 */
#include "server/VXMMediaItem.h"

#include <ctime>
#include <utility>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/devices/Device.h"
#include "core/library/DBItemFile.h"
#include "kit/DateTimeParser.h"
#include "kit/Didl.h"
#include "kit/HttpRequest.h"
#include "server/MediaObjectText.h"

namespace {

// Subtitle kinds the writer knows: kind, Samsung caption type, pv type.
struct SSubtitleKind {
  int kind;
  const char* secType;
  const char* pvType;
};
constexpr SSubtitleKind kSubtitleKinds[] = {
    {1, "srt", "SRT"}, {2, "smi", "SMI"}, {4, "sub", "SUB"}, {64, "ssa", "SSA"}, {512, "idx", "IDX"}};
constexpr int kMetaFileKind = 16;

// Null for a kind outside the table, which callers take as "write no caption"; kMetaFileKind is
// such a kind and has its own branch in WriteSamsung.
const SSubtitleKind* FindSubtitleKind(int kind) {
  for (const auto& entry : kSubtitleKinds) {
    if (entry.kind == kind)
      return &entry;
  }
  return nullptr;
}

// With `forced` set the mask is overruled, so a device that needs the attributes gets them even
// when its request did not name them.
bool Wanted(uint32_t mask, uint32_t flag, bool forced) { return forced || (mask & flag); }

// Seconds since 1970 of the item's date in local time; 0 when it does not parse.
long long CreationDate(const std::string& date) {
  CDateTime dt;
  if (!CDateTimeParser::Parse(date, CDateTimeParser::FORMAT_W3C, dt) || dt.year < 1970)
    return 0;
  // The first second of 1970 is moved on by a day, because its result could be 0, which means "no
  // date" here, or negative east of Greenwich. At UTC it gives 86400, and two hours ahead of UTC
  // 79200.
  if (dt.year == 1970 && dt.month == 1 && dt.day == 1 && dt.hours == 0 && dt.minutes == 0 && dt.seconds == 0)
    dt.day = 2;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2021 becomes 121 and 2.
  tm.tm_year = dt.year - 1900;
  tm.tm_mon = dt.month - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hours;
  tm.tm_min = dt.minutes;
  tm.tm_sec = dt.seconds;
  std::time_t seconds = 0;
  return vxm::LocalToUnix(tm, seconds) ? static_cast<long long>(seconds) : 0;
}

}  // namespace

CVXMMediaItem::CVXMMediaItem(const CDBItemFile* file, const CDBDevice* device, const CHttpRequest& request)
    : CVXMMediaItem(file, device, CMediaObjectText::HostPort(request)) {}

CVXMMediaItem::CVXMMediaItem(const CDBItemFile* file, const CDBDevice* device, std::string hostPort)
    : HostPort(std::move(hostPort)) {
  Reset(file, device);
}

// Since one item is reused for many files, each field declared in this class except HostPort has
// to be set back here; one left out would carry the last file's value into the next item.
void CVXMMediaItem::Reset(const CDBItemFile* file, const CDBDevice* device) {
  Clear();
  restricted = false;
  Externals.clear();
  DefinitionType = 0;
  DeviceID = FileID = 0;
  PlayCount = Rating = DeviceAdvanced = 0;
  ForceResourceAttributes = WritePath = false;
  Path.clear();
  // The device comes before the file because WritePath, set here, decides whether the path is
  // copied below.
  if (device) {
    DeviceID = device->ID;
    DeviceAdvanced = device->Advanced;
    if (const CDevice* definition = device->Definition) {
      DefinitionType = definition->Type;
      ForceResourceAttributes = definition->ForceDlna;
      WritePath = definition->ExtTags;
    }
  }
  if (file) {
    FileID = file->ID;
    PlayCount = file->PlayCount;
    Rating = file->Rating;
    if (WritePath)
      Path = file->Path;
  }
}

// Appends one res element: the attributes first, then the escaped URI as its text. Values of -1 or
// 0 are left out as not known, except for the size, where only -1 is, so an empty file still
// reports size 0. ForceResourceAttributes stands in for the mask on duration, size, resolution and
// the numbers in the table, but not on protection.
void CVXMMediaItem::WriteResource(const CMediaResource& res, uint32_t mask, std::string& out) const {
  const bool force = ForceResourceAttributes;
  out += "<res";
  if (Wanted(mask, CDidl::kResDuration, force) && res.duration != -1 && res.duration != 0) {
    out += " duration=\"";
    CDidl::AppendTimeStamp(out, res.duration);
    out += '"';
  }
  if (Wanted(mask, CDidl::kResSize, force) && res.size != -1)
    CDidl::Attribute(out, "size", res.size);
  if ((mask & CDidl::kResProtection) && !res.protection.empty())
    CDidl::Attribute(out, "protection", res.protection);
  if (Wanted(mask, CDidl::kResResolution, force) && !res.resolution.empty())
    CDidl::Attribute(out, "resolution", res.resolution);
  // Written whenever it has a value, without asking the mask.
  if (res.colorDepth != -1 && res.colorDepth != 0)
    CDidl::Attribute(out, "colorDepth", res.colorDepth);
  // These four share one rule, so a further numeric attribute with its own flag needs only a new
  // row.
  const struct {
    uint32_t flag;
    const char* name;
    int64_t value;
  } numbers[] = {{CDidl::kResBitrate, "bitrate", res.bitrate},
                 {CDidl::kResBitsPerSample, "bitsPerSample", res.bitsPerSample},
                 {CDidl::kResSampleFrequency, "sampleFrequency", res.sampleFrequency},
                 {CDidl::kResChannels, "nrAudioChannels", res.nrAudioChannels}};
  for (const auto& number : numbers) {
    if (Wanted(mask, number.flag, force) && number.value != -1 && number.value != 0)
      CDidl::Attribute(out, number.name, number.value);
  }
  // Both types get the codec names, under their own prefix: type 3 writes sec:vcodec, type 1
  // av:vcodec. Other types get neither.
  if (DefinitionType == 3 || DefinitionType == 1) {
    const char* prefix = DefinitionType == 3 ? "sec:" : "av:";
    if (!res.videoCodec.empty())
      CDidl::Attribute(out, std::string(prefix) + "vcodec", res.videoCodec);
    if (!res.audioCodec.empty())
      CDidl::Attribute(out, std::string(prefix) + "acodec", res.audioCodec);
    if (DefinitionType == 1)
      CDidl::Attribute(out, "av:transformed", res.transformed ? 1 : 0);
  }
  CDidl::Attribute(out, "protocolInfo", res.protocolInfo);
  // A mask of kAll does not bring these attributes; the subtitle flag must come in a narrower
  // mask. Only the first entry is looked at, so a first entry of kind 1 gives type "SRT", and one
  // of an unlisted kind gives no attributes.
  if (mask != CDidl::kAll && (mask & CDidl::kResSubtitle) && !Externals.empty()) {
    if (const SSubtitleKind* kind = FindSubtitleKind(Externals.front().Kind)) {
      CDidl::Attribute(out, "pv:subtitleFileUri", Externals.front().URL);
      CDidl::Attribute(out, "pv:subtitleFileType", kind->pvType);
    }
  }
  out += '>';
  CDidl::Escape(out, res.uri);
  out += "</res>";
}

// The bookmark is the second text stored for this file and device, read as a decimal number:
// "1500" gives BM=1500. It stays 0 when the database is not open or that text is empty, and the
// block is written all the same.
void CVXMMediaItem::WriteSamsungMetadata(const std::string& url, std::string& out) const {
  std::string dataA, dataB, dataC, dataD;
  if (CDB* db = CDB::GetDB(true); db && db->IsOpen())
    db->GetAuxFileData(FileID, DeviceID, dataA, dataB, dataC, dataD);
  long long bookmark = 0;
  if (!dataB.empty())
    bookmark = std::strtoll(dataB.c_str(), nullptr, 10);
  out += "<sec:dcmInfo>CREATIONDATE=" + std::to_string(CreationDate(date)) + ",BM=" + std::to_string(bookmark) +
         "</sec:dcmInfo>";
  CDidl::Element(out, "sec:modifiationDate", date);
  out += "<sec:MetaFileInfo sec:type=\"mta\">";
  CDidl::Escape(out, url);
  out += "</sec:MetaFileInfo>";
  CDidl::Element(out, "sec:initUpdateID", refId);
  out += "<sec:preference>0</sec:preference>";
}

// Writes each listed subtitle twice, under both caption tags, with the same type and address: kind
// 2 gives sec:type "smi" in each. An entry of kMetaFileKind adds the metadata block instead, and
// other kinds are passed over.
void CVXMMediaItem::WriteSamsung(std::string& out) const {
  for (const CExternalSubtitleURL& entry : Externals) {
    if (const SSubtitleKind* kind = FindSubtitleKind(entry.Kind)) {
      for (const char* tag : {"sec:CaptionInfoEx", "sec:CaptionInfo"}) {
        out += '<';
        out += tag;
        CDidl::Attribute(out, "sec:type", kind->secType);
        out += '>';
        CDidl::Escape(out, entry.URL);
        out += "</";
        out += tag;
        out += '>';
      }
    } else if (entry.Kind == kMetaFileKind) {
      WriteSamsungMetadata(entry.URL, out);
    }
  }
}

// Only the id, parentID and restricted attributes, the title and the class are written whatever
// the mask and the field values are. The other parts depend on a mask flag, a non-empty or
// non-zero field, or the device. The return value is 0 in each case.
int CVXMMediaItem::ToDidl(uint32_t mask, std::string& out) {
  out += "<item";
  CDidl::Attribute(out, "id", id);
  CDidl::Attribute(out, "parentID", parentId);
  if ((mask & CDidl::kRefId) && !refId.empty())
    CDidl::Attribute(out, "refID", refId);
  CDidl::Attribute(out, "restricted", restricted ? 1 : 0);
  out += '>';
  // Has to run before the title is written, as it may change it.
  CMediaObjectText::Capitalise(*this, DeviceAdvanced);
  CDidl::Element(out, "dc:title", title);
  if (mask & CDidl::kCreator) {
    if (creator.empty())
      creator = "Unknown";
    CDidl::Element(out, "dc:creator", creator);
  }
  if ((mask & CDidl::kDate) && !date.empty())
    CDidl::Element(out, "dc:date", date);
  if (mask & CDidl::kArtist)
    CDidl::People(out, artists, "artist");
  if (mask & CDidl::kActor)
    CDidl::People(out, actors, "actor");
  if (mask & CDidl::kAuthor)
    CDidl::People(out, authors, "author");
  if ((mask & CDidl::kAlbum) && !album.empty())
    CDidl::Element(out, "upnp:album", album);
  if (mask & CDidl::kGenre) {
    // The placeholder goes into the list itself, so that the loop below writes it like a real
    // genre.
    if (genres.empty())
      genres.push_back("Unknown");
    for (const std::string& genre : genres) CDidl::Element(out, "upnp:genre", genre);
  }
  if ((mask & CDidl::kDescription) && !description.empty())
    CDidl::Element(out, "dc:description", description);
  if ((mask & CDidl::kLongDescription) && !longDescription.empty())
    CDidl::Element(out, "upnp:longDescription", longDescription);
  if ((mask & CDidl::kTrackNumber) && originalTrackNumber != 0)
    CDidl::Element(out, "upnp:originalTrackNumber", originalTrackNumber);
  if ((mask & CDidl::kProgramTitle) && !programTitle.empty())
    CDidl::Element(out, "upnp:programTitle", programTitle);
  if ((mask & CDidl::kSeriesTitle) && !seriesTitle.empty())
    CDidl::Element(out, "upnp:seriesTitle", seriesTitle);
  if ((mask & CDidl::kEpisodeNumber) && episodeNumber != 0)
    CDidl::Element(out, "upnp:episodeNumber", episodeNumber);
  // The table of contents has no flag of its own here and follows the long description's.
  if ((mask & CDidl::kLongDescription) && !toc.empty())
    CDidl::Element(out, "upnp:toc", toc);
  if (mask & CDidl::kRes) {
    for (const CMediaResource& res : resources) WriteResource(res, mask, out);
  }
  CMediaObjectText::AlbumArtAndIcon(*this, mask, out);
  CMediaObjectText::ClassElement(*this, out);
  if (DefinitionType == 3)
    WriteSamsung(out);
  // Rating and play count ignore the mask; 0, the default from Reset, leaves the element out.
  if (Rating > 0)
    CDidl::Element(out, "upnp:rating", Rating);
  if (PlayCount > 0)
    CDidl::Element(out, "upnp:playbackCount", PlayCount);
  if (mask & CDidl::kDirector) {
    if (!creator.empty())
      CDidl::Element(out, "upnp:director", creator);
    else
      CDidl::People(out, authors, "director");
  }
  if (WritePath && !Path.empty())
    CDidl::Element(out, "upnp:x-vxm-path", Path);
  out += "</item>";
  return 0;
}

// Fills three cells: the link, the duration and the date. A missing value leaves its cell empty
// but still present, so the columns of the table stay aligned.
int CVXMMediaItem::ToHtmlRow(std::string& out, int index) const {
  CMediaObjectText::HtmlRowStart(out, index, iconUri);
  out += "<td width=\"100%\">";
  // The link and the duration come from the first resource alone; without one the link address is
  // empty.
  const CMediaResource* first = resources.empty() ? nullptr : &resources.front();
  CMediaObjectText::HtmlLink(out, first ? first->uri : std::string(), title, description);
  out += "</td><td>";
  if (first && first->duration > 0) {
    std::string stamp = CDidl::FormatTimeStamp(first->duration);
    // Cuts the last four characters. The subtraction is unsigned and would wrap for a shorter
    // stamp, so this relies on FormatTimeStamp returning at least four.
    stamp.resize(stamp.size() - 4);
    out += stamp;
  }
  out += "</td><td>";
  CDateTime dt;
  if (!date.empty() && CDateTimeParser::Parse(date, CDateTimeParser::FORMAT_W3C, dt)) {
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hours;
    tm.tm_min = dt.minutes;
    tm.tm_sec = dt.seconds;
    // Called for its effect on `tm`: it works out the weekday that %a prints. Without it tm_wday
    // would stay 0 and each date would show as a Sunday.
    std::mktime(&tm);
    char buffer[128];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
    // so it must not be read.
    if (std::strftime(buffer, sizeof buffer, "%a %x %X", &tm) > 0) {
      // Non-breaking spaces keep the browser from wrapping the date within its narrow cell.
      for (const char* p = buffer; *p; ++p) out += *p == ' ' ? std::string("&nbsp;") : std::string(1, *p);
    }
  }
  out += "</td></tr>";
  return 0;
}
