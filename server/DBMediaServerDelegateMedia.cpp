// Media requests: the client, the object id and its kind decide whether the
// library file, a conversion, a live stream, a side file, a folder picture or
// a page is answered.
#include <memory>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Device.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBObjectID.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaHeaderBuilder.h"

namespace {

// Object id types as ProcessFileRequest compares them. Subtitle, metadata and picture requests
// leave by their own routes; a thumbnail is handled by ServeMedia as a converted picture.
constexpr int kSubtitle = 14, kMetadata = 15, kFolderPicture = 16, kThumbnail = 13, kLive = 60;
// Sent as Retry-After with status 503, when the transcoder refuses another job.
constexpr int kRetryAfterSeconds = 10;

struct SSubtitleSuffix {
  const char* suffix;
  int kind;
};
// Links the ending of a subtitle URL to the kind number. The numbers are the ones IsSubtitleKind
// accepts, so a new ending needs an entry in both places.
constexpr SSubtitleSuffix kSuffixes[] = {{".srt", 9}, {".smi", 10}, {".sub", 11}, {".ass", 21}, {".idx", 23}};

// Both sides are put into lower case, so "SUB=" and ".SRT" match as well.
bool ContainsNoCase(const std::string& text, std::string_view part) {
  return vxm::ToLowerAscii(text).find(vxm::ToLowerAscii(part)) != std::string::npos;
}

// Tells whether an id names a subtitle. Such an id goes to ServeExternal whatever its object type
// says.
bool IsSubtitleKind(int kind) { return kind == 9 || kind == 10 || kind == 11 || kind == 21 || kind == 23; }

// The first subtitle extension named anywhere in the query; 0 when none.
int QuerySubtitleKind(const std::string& query) {
  // The table's order decides, not the place in the query: "sub=Heat.srt" gives 9, and so does a
  // query that holds both ".srt" and ".sub".
  for (const SSubtitleSuffix& entry : kSuffixes) {
    if (ContainsNoCase(query, entry.suffix)) return entry.kind;
  }
  return 0;
}

// Closes the calling thread's configuration, main and helper connections on every way out.
struct SRelease {
  ~SRelease() {
    CDBConfig::CloseDB(false);
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
};

void NotFound(CHttpResponse& response) { response.SetStatus(404); }

}  // namespace

// Entry point for media URLs. It identifies the client, checks the method, parses the path, and
// then sends the request to a page, a folder picture, a side file or ServeMedia. Item requests
// need a library record; pages and folder pictures branch off before that lookup. A missing object
// is answered with status 404 and KIT_SUCCESS, because the response itself is complete.
int CDBMediaServerDelegate::ProcessFileRequest(const CHttpRequest& request, CHttpResponse& response) {
  // Declared first so that it is destroyed last: the connections close after the device and item
  // objects are gone, on each return below.
  SRelease release;
  CDB::GetDB(true);
  std::unique_ptr<CDBDevice> device = IdentifyClient(request);
  if (!device) {
    LOG_VXMM(LOG_SEVERE, "Device not found!");
    return KIT_SUCCESS;
  }
  const bool head = request.IsHead();
  if (!request.IsMethod("GET") && !head) {
    LOG_VXMM(LOG_SEVERE, "Unknown request method!");
    return KIT_ERROR_NOT_SUPPORTED;  // 501 with the kit's small page
  }
  std::string path;
  GetResourcePath(request.Path(), path);
  LOG_VXMM(LOG_INFO, "Url: %s, path: %s", request.Target().c_str(), path.c_str());
  CDBObjectID objectId;
  // A decoded NUL names no object.
  const bool parsed = path.find('\0') == std::string::npos && objectId.Parse(std::string_view(path));
  // Pages are tested before the result of parsing is used, since a path such as "html/0" is read
  // by ServeHTML itself and need not be a valid object id here.
  if (path.size() >= 4 && vxm::StartsWithNoCase(path, "html")) return ServeHTML(request, response, device.get());
  if (!parsed) {
    LOG_VXMM(LOG_SEVERE, "Object ID not valid!");
    NotFound(response);
    return KIT_SUCCESS;
  }
  // Here the id is that of a folder, so this must leave before the file lookup, which would take
  // the same number for a file.
  if (objectId.Type == kFolderPicture) return ServeFolderImage(response, objectId.ID);
  // Live streams are let through by name, next to the types that IsFileIDType accepts.
  if (!CDBFuncs::IsFileIDType(objectId.Type) && objectId.Type != kLive) {
    NotFound(response);
    LOG_VXMM(LOG_SEVERE, "Wrong ID type!");
    return KIT_SUCCESS;
  }
  std::unique_ptr<CDBItemFile> item;
  CDB* db = CDB::GetDB(true);
  // Covers a missing connection, a failed query and an id without a record; the client sees 404 in
  // each case.
  if (!db || !db->GetItemFile(objectId.ID, item) || !item) {
    LOG_VXMM(LOG_SEVERE, "File not found!");
    NotFound(response);
    return KIT_SUCCESS;
  }
  // A subtitle kind in the id wins over the id's own type.
  int kind = IsSubtitleKind(objectId.SubtitleKind) ? kSubtitle : objectId.Type;
  const std::string query = request.Query();
  // Without a query the kind comes from the id. With "sub=" in the query, the form LG clients are
  // given, it comes from the ending there.
  if (kind == kSubtitle || kind == kMetadata) {
    if (!request.HasQuery())
      ServeExternal(request, response, *item, kind, objectId.SubtitleKind, *device, head, objectId);
    else if (!query.empty() && ContainsNoCase(query, "sub="))
      ServeExternal(request, response, *item, kind, QuerySubtitleKind(query), *device, head, objectId);
    return KIT_SUCCESS;
  }
  if (request.HasQuery()) {
    // The whole query has to match, ignoring case. The item's own URL then answers with its
    // thumbnail instead of the media.
    if (vxm::EqualsNoCase(query, "albumArt=true") || vxm::EqualsNoCase(query, "thumbnail=true")) {
      // ServeMedia counts this kind as converted, so the picture comes from the transcoder and not
      // from the item's own path.
      kind = kThumbnail;
    } else if (!query.empty() && ContainsNoCase(query, "sub=")) {
      ServeExternal(request, response, *item, kSubtitle, QuerySubtitleKind(query), *device, head, objectId);
      return KIT_SUCCESS;
    }
  }
  return ServeMedia(request, response, *item, *device, kind, objectId);
}

// Finds the target format for the client, has the transcoder make or find the file, and returns
// its path. An empty path means there is nothing to send, and busy then tells a full machine from
// a failure. format and jobId are results too; jobId keeps the caller's value when the helper
// database cannot be opened.
std::string CDBMediaServerDelegate::ConvertedPath(CDBItemFile& item, const CDBDevice& device, int kind, int system,
                                                  bool head, const std::string& client, CDBForcedFile& forced,
                                                  const CDevicesFormat*& format, int64_t& jobId, bool& busy) {
  // The file and device ids must be set before GetForcedFile, which receives its key through this
  // object.
  forced.FileID = item.ID;
  forced.DeviceID = device.ID;
  forced.QueueOnly = false;
  if (CDB* db = CDB::GetDB(true)) db->GetForcedFile(forced);
  // Set after the stored choice is read, so that the system asked for in the URL is the one used.
  forced.DeviceSystem = system;
  // This subtype is remuxed whatever the stored choice says.
  if (item.Subtype == 12) forced.IsRemuxing = true;
  CDevicesFormatChoice choice;
  // Thumbnails and images share one search, told apart by a flag. A kind that is neither picture
  // nor audio falls through to video.
  if (kind == kThumbnail || kind == CTranscoder::kKindImage)
    format = m_devices.FindTranscodingFormatImage(device, item, choice, kind == kThumbnail, forced, false);
  else if (kind == CTranscoder::kKindAudio)
    format = m_devices.FindTranscodingFormatAudio(device, item, choice, forced, false);
  else
    format = m_devices.FindTranscodingFormatVideo(device, item, choice, forced, true, false);
  // No conversion target: nothing to make (the format search gives none).
  if (!format) return "";
  CTranscoder transcoder(true, m_scheduler);
  // The client's address goes along with the limit, and a refused job shows up in Refused below.
  transcoder.SetBounded(true, client);
  transcoder.SetGivesBackConnections(true);
  // A HEAD starts no job, but a picture is made at once, as for its GET, so
  // that both announce its length.
  const bool make = !head || kind == kThumbnail || kind == CTranscoder::kKindImage;
  // These two subtypes are fetched as a stream, and a HEAD does not start one; the others go
  // through GetFilePath with the wider rule above.
  const std::string path = item.Subtype == 19 || item.Subtype == 20
                               ? transcoder.GetStream(item, device, m_devices, format, choice, !head, forced)
                               : transcoder.GetFilePath(item, kind, device, m_devices, format, choice, make, forced);
  // Refusal counts only when no path came back.
  busy = path.empty() && transcoder.Refused();
  if (CDBHelper* helper = CDBHelper::GetDB(true)) jobId = helper->GetTranscodingIDByPath(path);
  CDBHelper::CloseDB(false);
  return path;
}

// Finds the path to send, converted or native, then the MIME type, then the headers, and last the
// body. The order matters: the headers need path, type and job, and the body needs the start byte
// that BuildHeader works out. A failure in an earlier step returns before any media is sent.
int CDBMediaServerDelegate::ServeMedia(const CHttpRequest& request, CHttpResponse& response, CDBItemFile& item,
                                       const CDBDevice& device, int kind, CDBObjectID& objectId) {
  const bool head = request.IsHead();
  CDBForcedFile forced;
  const CDevicesFormat* format = nullptr;
  int64_t jobId = 0;
  std::string path;
  const std::string definition = device.Definition ? device.Definition->Name : "";
  // Kinds outside these four are answered with the library file itself.
  const bool converted = kind == kThumbnail || kind == CTranscoder::kKindAudio || kind == CTranscoder::kKindVideo ||
                         kind == CTranscoder::kKindImage;
  if (converted) {
    bool busy = false;
    // The resource index from the object id is passed as the system, so each of a video's
    // per-system URLs leads to its own conversion.
    path = ConvertedPath(item, device, kind, objectId.ResourceIndex, head, request.RemoteAddress().Ip(), forced, format,
                         jobId, busy);
    // Tested before the empty path, because a refused job has an empty path too and would
    // otherwise be answered with 404.
    if (busy) {
      // Every conversion the machine can run is running: the client may ask again.
      response.SetStatus(503);
      response.SetHeader("Retry-After", std::to_string(kRetryAfterSeconds));
      return KIT_SUCCESS;
    }
    if (path.empty()) {
      LOG_VXMM(LOG_SEVERE, "Failed to transcode the file!");
      NotFound(response);
      return KIT_SUCCESS;
    }
    LOG_VXMM(LOG_INFO, "Responding with transcoded file (device definition: %s, %s): %s",
             device.DeviceDefinition.c_str(), definition.c_str(), path.c_str());
  } else {
    path = item.Path;
    LOG_VXMM(LOG_INFO, "Responding with native file (device definition: %s, %s): %s",
             device.DeviceDefinition.c_str(), definition.c_str(), path.c_str());
  }
  const std::string mime = m_devices.GetMime(device, item, kind, forced);
  if (mime.empty()) {
    LOG_VXMM(LOG_SEVERE, "Unable to find mime type for the file!");
    // Leaves before the content type is set, since a response without one would be of no use to
    // the client.
    return KIT_ERROR_NO_SUCH_ITEM;
  }
  response.SetContentType(mime);
  // Gathers what the header builder needs in one object; ServeExternal fills the same structure
  // for side files.
  SMediaAnswer answer{request, response, path, item, device, kind, item.Subtype, jobId, mime, forced, head,
                      objectId, format};
  // Stays 0 unless BuildHeader moves it for a request that starts further into the file.
  int64_t startByte = 0;
  BuildHeader(answer, startByte);
  // Refused and malformed requests carry no body.
  if (response.Status() == 400 || response.Status() == 406 || response.Status() == 416) return KIT_SUCCESS;
  // Comes before both body routes, so a HEAD on a live stream opens no stream.
  if (head) return AnnounceHeadLength(response, path, item, converted, startByte, jobId);
  // Decided by the item's type and not by the requested kind.
  if (item.Type == kLive) return ServeLiveStream(response, &item, &device, jobId);
  return ServeFile(response, path, &item, kind, startByte, &device, jobId, format);
}

// Shared by ServeMedia and ServeExternal. The builder works on the answer it is given, so callers
// must read the response status afterwards to learn whether a body may follow.
int CDBMediaServerDelegate::BuildHeader(SMediaAnswer& answer, int64_t& startByte) const {
  CMediaHeaderBuilder builder(*this, m_devices, answer);
  return builder.Build(startByte);
}
