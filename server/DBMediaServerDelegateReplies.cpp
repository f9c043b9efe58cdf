// Answers made in memory: a folder's stored picture, an item's external
// subtitle file and its metadata file (the side file, or a generated Samsung
// video metadata document).
#include <cstdio>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Device.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/RfcDate.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaHeaderBuilder.h"
#include "server/SamsungMetadata.h"

namespace {

// 64 MiB, or 67,108,864 bytes. ReadWhole gives up beyond this, which bounds the memory one request
// can take for a side file.
constexpr size_t kMaxSideFile = 64 * 1024 * 1024;  // side files are read whole

struct SSubtitleMime {
  int kind;
  const char* mime;
};
constexpr SSubtitleMime kMimes[] = {{9, "text/srt"},  {10, "smi/caption"}, {11, "text/sub"},
                                    {21, "text/ssa"}, {22, "text/plain"},  {23, "text/idx"}};

// Kind 10 is "text/smi" for clients of type 2 and "smi/caption" for the others, in step with what
// BuildExternal announces to them. A kind without an entry gives an empty string.
std::string SubtitleMime(int subtitleKind, const CDBDevice& device) {
  if (subtitleKind == 10 && device.Definition && device.Definition->Type == 2) return "text/smi";
  for (const SSubtitleMime& entry : kMimes) {
    if (entry.kind == subtitleKind) return entry.mime;
  }
  return "";
}

// The whole file; false when it cannot be read (or is too large to hold).
bool ReadWhole(const std::string& path, std::string& bytes) {
  if (path.empty()) return false;
  // The pointer closes the file on each return below. The "e" in the mode, a glibc extension,
  // keeps the descriptor from being inherited by programs the server starts.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!file) return false;
  bytes.clear();
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    // Tested before the append, so bytes never grows past the limit; a file of exactly 64 MiB
    // still passes.
    if (bytes.size() + got > kMaxSideFile) {
      LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d)", path.c_str(), 0, 27);
      return false;
    }
    bytes.append(chunk, got);
  }
  // fread returns 0 both at the end and on an error, and this tells the two apart. An empty file
  // counts as read.
  return !std::ferror(file.get());
}

}  // namespace

// Reads the folder's record, then its stored picture, and sends the picture from memory with its
// headers set here instead of by BuildHeader.
int CDBMediaServerDelegate::ServeFolderImage(CHttpResponse& response, int64_t folderId) {
  CDB* db = CDB::GetDB(true);
  std::unique_ptr<CDBItemFolder> folder;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (db && db->GetItemFolder(folderId, folder, false, nullptr) && folder)
    CDBFuncs::GetThumbnailImage(db, folder->ThumbnailID, data, size);
  if (data && size > 0) {
    // Taken once, so that Date and Last-Modified cannot differ by a second.
    const std::string now = CRfcDate::Now();
    response.SetContentType("image/jpeg");
    response.SetHeader("Content-Length", std::to_string(size));
    response.SetHeader("Date", now);
    response.SetHeader("Last-Modified", now);
    response.AddHeaderIfAbsent("EXT", "");
    response.SetHeader("Cache-Control", "no-cache");
    response.SetHeader("TransferMode.DLNA.ORG", "Interactive");
    // The size is passed along because JPEG data holds zero bytes, at which a plain C string would
    // end.
    response.SetBody(std::string(reinterpret_cast<const char*>(data.get()), size));
  }
  CDB::CloseDB(false);
  return KIT_SUCCESS;
}

// Handles kind 14, a subtitle, and kind 15, a metadata file; another kind leaves have false and
// ends in 404. The bytes are loaded completely before the headers are built, so a file that cannot
// be read is still answered with a clean status.
int CDBMediaServerDelegate::ServeExternal(const CHttpRequest& request, CHttpResponse& response, CDBItemFile& item,
                                          int kind, int subtitleKind, const CDBDevice& device, bool head,
                                          const CDBObjectID& objectId) {
  CDB* db = CDB::GetDB(true);
  std::string bytes, mime, path;
  bool have = false;
  if (kind == 14) {
    // Zero means the subtitle kind has no stored counterpart; there is then no lookup and the
    // answer is 404.
    const int type = CMediaHeaderBuilder::SubtitleExternalType(subtitleKind);
    if (db && type != 0) db->GetExternalFilePath(item.ID, type, path);
    mime = SubtitleMime(subtitleKind, device);
    // An empty subtitle file still counts as found, unlike an empty metadata file below.
    have = type != 0 && ReadWhole(path, bytes);
  } else if (kind == 15) {
    if (db) db->GetExternalFilePath(item.ID, 16, path);
    have = ReadWhole(path, bytes) && !bytes.empty();
    // A missing, unreadable or empty metadata file is replaced by a document built from the item's
    // duration, so this kind does not end in 404.
    if (!have) {
      bytes = CSamsungMetadata::Build(item.Duration);
      have = true;
    }
    mime = "mta/metafile";
  }
  if (!have) {
    response.SetStatus(404);
    CDB::CloseDB(false);
    return KIT_SUCCESS;
  }
  CDBForcedFile forced;
  // The path is empty, the job 0 and the format null, because these bytes come from neither a
  // conversion nor the item's own file.
  SMediaAnswer answer{request, response, "", item, device, kind, subtitleKind, 0, mime, forced, head, objectId,
                      nullptr};
  int64_t startByte = 0;
  BuildHeader(answer, startByte);
  const int status = response.Status();
  // A HEAD gets the headers alone, and a request refused with 400 or 416 gets no body either.
  if (!head && status != 400 && status != 416) {
    // substr throws when the start lies beyond the end, so such a start falls back to 0. A start
    // equal to the size is allowed and gives an empty body.
    if (startByte > static_cast<int64_t>(bytes.size())) {
      LOG_VXMM(LOG_SEVERE, "Failed to seek in stream to byte: %lld, out of %lld", static_cast<long long>(startByte),
               static_cast<long long>(bytes.size()));
      startByte = 0;
    }
    // With 1,000 bytes and a start of 200, the last 800 are sent.
    response.SetBody(bytes.substr(static_cast<size_t>(startByte)));
  }
  CDB::CloseDB(false);
  return KIT_SUCCESS;
}
