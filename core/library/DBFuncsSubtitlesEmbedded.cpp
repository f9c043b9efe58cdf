// Subtitle streams inside a media file: their FileStreams rows are replaced
// and each stream is stored converted to ASS under the key "<file>_<index>".
#include <memory>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/ConvertedSubtitle.h"
#include "core/library/DBStream.h"
#include "kit/LogManager.h"

void CDBFuncs::ProcessSubtitlesEmbedded(int64_t fileId, const std::string& mediaPath, bool server) {
  CDB* db = CDB::GetDB(server);
  if (!db || !db->IsOpen() || !db->FFmpeg())
    return;
  CDB::StreamList stored;
  db->GetItemStreamsByType(fileId, stored, 14);
  for (const auto& stream : stored)
    db->DeleteStream(stream->ID);
  std::vector<std::unique_ptr<CDBStream>> streams;
  db->FFmpeg()->GetFileInformationSubtitles(mediaPath, streams);
  for (const auto& stream : streams) {
    db->AddStream(fileId, *stream);
    const std::string key = vxm::Format("%lld_%d", static_cast<long long>(fileId), stream->StreamIndex);
    std::string converted;
    db->FFmpeg()->ConvertSubtitles(converted, stream->StreamIndex, mediaPath);
    if (!converted.empty())
      CConvertedSubtitle::Store(*db, fileId, 64, stream->StreamLanguage, key, converted, LOG_SEVERE);
  }
}
