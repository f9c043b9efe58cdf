/*
 * Turns a forced conversion row into six text cells: device, format, video stream, audio stream,
 * size and path. The constructor fills them once, looking up streams in the database and the path
 * through CForcedOutput. Streams and sizes that cannot be found become empty cells, so the columns
 * keep their positions.
 */
#include "manager/views/TranscodingRecord.h"

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"
#include "manager/views/ForcedOutput.h"

namespace {

constexpr int kUpscaledText = 654;
constexpr int kTypeVideo = 11;

const char* AspectText(int32_t code) {
  switch (code) {
    case 1: return " 1.78:1";
    case 2: return " 2.39:1";
    case 3: return " 1.85:1";
    case 4: return " 1.66:1";
    case 5: return " 1.33:1";
    default: return "";
  }
}

}  // namespace

// Container "mkv" with aspect code 2 and Upscale set gives "mkv 2.39:1, " followed by string 654;
// an unknown code adds nothing.
QString CTranscodingRecord::FormatText(const CDBForcedFile& forced, int32_t itemType) {
  QString text = QString::fromStdString(forced.ContainerID);
  if (itemType != kTypeVideo) return text;
  text += QLatin1String(AspectText(forced.AspectRatio));
  if (forced.Upscale) text += QStringLiteral(", ") + CMsg(kUpscaledText).Text();
  return text;
}

CTranscodingRecord::CTranscodingRecord(CDB& db, CDevices& devices, int32_t itemType,
                                       std::unique_ptr<CDBForcedFile> forced)
    : m_forced(std::move(forced)), m_itemType(itemType) {
  // `forced` has been moved from by now, so the member is tested.
  if (!m_forced) {
    LOG_VXMM(LOG_SEVERE, "NULL item!");
    return;
  }
  Cells.push_back(CReportCell::Text(QString::fromStdString(CDevices::GetDeviceFriendlyName(m_forced->DeviceID, false))));
  Cells.push_back(CReportCell::Text(FormatText(*m_forced, itemType)));
  const bool video = itemType == kTypeVideo;
  Cells.push_back(CReportCell::Text(video ? StreamText(db, m_forced->VideoCodecID, m_forced->VideoIndex) : QString()));
  Cells.push_back(CReportCell::Text(video ? StreamText(db, m_forced->AudioCodecID, m_forced->AudioIndex) : QString()));
  const QString path = OutputPath(db, devices);
  bool found = false;
  const int64_t size = path.isEmpty() ? 0 : CDBFuncs::GetFileSize(path.toStdString(), found);
  // A missing file and a file of size 0 both leave the size cell empty.
  Cells.push_back(CReportCell::Text(found && size > 0 ? FormatSize(size, 1) : QString()));
  Cells.push_back(CReportCell::Text(path));
}

// The number shown is the StreamIndex of the stream's database row, not `streamId`: codec "h264"
// with StreamIndex 1 gives "h264:1".
QString CTranscodingRecord::StreamText(CDB& db, const std::string& codec, int64_t streamId) const {
  if (codec.empty()) return QString();
  std::unique_ptr<CDBStream> stream;
  db.GetStream(streamId, stream);
  if (!stream) return QString();
  return QStringLiteral("%1:%2").arg(QString::fromStdString(codec)).arg(stream->StreamIndex);
}

QString CTranscodingRecord::OutputPath(CDB& db, CDevices& devices, CDBForcedFile* request) const {
  if (!m_forced) return QString();
  return QString::fromStdString(CForcedOutput::Path(db, devices, *m_forced, request));
}
