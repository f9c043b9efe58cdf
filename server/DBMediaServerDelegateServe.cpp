// The body of a media answer: a finished file through the kit's zero-copy
// path, a file a conversion still writes through a growing-file stream, a
// live capture through its UDP relay; each recorded in the Streaming table.
#include <filesystem>
#include <memory>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBStreaming.h"
#include "core/devices/Device.h"
#include "core/library/DBItemFile.h"
#include "core/library/ItemRowFields.h"
#include "core/library/ItemTypes.h"
#include "core/library/OnlineUrl.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "server/DBGrowingBufferStream.h"
#include "server/DBGrowingBufferStreamUDP.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaHeaderBuilder.h"
#include "server/StreamRecords.h"

namespace {

constexpr int kThumbnail = 13;

// Online URLs (the schemes a conversion takes) and capture devices have no
// file behind them.
bool SourceExists(const CDBItemFile& item) {
  if (vxm::IsOnlineUrl(item.Path) || vxm::EqualsNoCase(item.ContainerName, "dshow")) return true;
  std::error_code error;
  return !item.Path.empty() && std::filesystem::exists(item.Path, error);
}

// "127.0.0.1:6000" -> address and port (0 when missing or no number).
void SplitAddress(const std::string& path, std::string& address, int& port) {
  const size_t colon = path.find(':');
  address = path.substr(0, colon);
  port = 0;
  if (colon == std::string::npos) return;
  long value = 0;
  for (size_t i = colon + 1; i < path.size() && path[i] >= '0' && path[i] <= '9' && value <= 65535; ++i)
    value = value * 10 + (path[i] - '0');
  port = value <= 65535 ? static_cast<int>(value) : 0;
}

}  // namespace

CDBStreaming CDBMediaServerDelegate::StreamingRecord(const CDBItemFile& item, const CDBDevice& device,
                                                     int64_t totalBytes, int64_t jobId) {
  CDBStreaming row;
  vxm::CopyItemFields(row, item, device);
  row.TotalBytes = totalBytes;
  row.Origin = 1;
  row.TranscodingID = jobId;
  row.StatusSeconds = device.Definition ? device.Definition->StatusSeconds : 5;
  return row;
}

int64_t CDBMediaServerDelegate::StreamingRow(const CDBItemFile& item, const CDBDevice& device, int64_t totalBytes,
                                             int64_t jobId) {
  CDBStreaming row = StreamingRecord(item, device, totalBytes, jobId);
  return m_records.FindOrAdd(row);
}

int CDBMediaServerDelegate::ServeFile(CHttpResponse& response, const std::string& path, const CDBItemFile* item,
                                      int kind, int64_t startByte, const CDBDevice* device, int64_t jobId,
                                      const CDevicesFormat* format) {
  if (!item || !device) {
    LOG_VXMM(LOG_SEVERE, "pFile: %p, pDevice: %p", static_cast<const void*>(item), static_cast<const void*>(device));
    return KIT_ERROR_NO_SUCH_ITEM;
  }
  LOG_VXMM(LOG_INFO, "File: %lld, device: %lld", static_cast<long long>(item->ID), static_cast<long long>(device->ID));
  // A library file served as it is is checked by opening it below.
  const bool opensSource = jobId <= 0 && path == item->Path;
  if (!opensSource && !SourceExists(*item)) {
    LOG_VXMM(LOG_SEVERE, "File does not exist: %s", item->Path.c_str());
    return KIT_ERROR_NO_SUCH_ITEM;
  }
  int64_t total = 0;
  if (kind != kThumbnail) {
    bool found = false, pcm = false;
    CDBItemFile& file = const_cast<CDBItemFile&>(*item);
    total = CMediaHeaderBuilder::GetFileSize(file, path, kind, item->Subtype, format, found, jobId, pcm);
  }
  if (jobId > 0) {
    // A job still writes the output: follow it as it grows.
    const int64_t row = kind != kThumbnail ? StreamingRow(*item, *device, total, jobId) : 0;
    auto stream = std::make_unique<CDBGrowingBufferStream>(path, kind, row);
    if (!stream->IsOpen()) return KIT_ERROR_NO_SUCH_ITEM;
    if (kind != kThumbnail) stream->KeepAwake(KeepAwake());
    if (!response.SetStreamBody(std::move(stream), startByte))
      LOG_VXMM(LOG_SEVERE, "Failed to seek in stream to byte: %lld", static_cast<long long>(startByte));
    response.SetIdleTimeout(0);
    return KIT_SUCCESS;
  }
  // A finished file goes out through the kernel; its row, written by the
  // records' worker, notes where the send starts, how far the client has
  // taken it (about once a second), then where it ended.
  if (!response.SetFileBody(path, startByte)) {
    LOG_VXMM(LOG_SEVERE, "Failed to seek in stream to byte: %lld", static_cast<long long>(startByte));
    return KIT_ERROR_NO_SUCH_ITEM;
  }
  if (kind != kThumbnail) {
    CStreamRecords::Sent sent = m_records.Started(StreamingRecord(*item, *device, total, jobId), startByte);
    response.SetOnProgress(sent);
    // The answer drops its end report when it ends, and the hold with it.
    auto awake = std::make_shared<CSleepInhibitor::CHold>(KeepAwake());
    response.SetOnSent([sent = std::move(sent), awake](long long bytes) { sent(bytes); });
    // A paused player keeps its stream however long it pauses; a reader that
    // stalls gives its slot up only when every slot is taken.
    response.SetIdleTimeout(0);
  }
  return KIT_SUCCESS;
}

// The GET's body: a live capture, a job's output or an output it would start
// are streams of no length; a finished file is sent from the start byte, and
// a file that is gone is not found.
int CDBMediaServerDelegate::AnnounceHeadLength(CHttpResponse& response, const std::string& path,
                                               const CDBItemFile& item, bool converted, int64_t startByte,
                                               int64_t jobId) {
  const bool stream = item.Type == vxm::kTypeLiveStream || jobId > 0;
  std::error_code error;
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error && !stream && !converted) return KIT_ERROR_NO_SUCH_ITEM;
  if (response.ContentLength() >= 0 || response.Headers().Has("Content-Length")) return KIT_SUCCESS;
  if (stream || error)  // an error here: a conversion's output not made yet
    response.SetContentLength(CHttpResponse::kUnknownLength);
  else
    response.SetContentLength(startByte < size ? size - startByte : 0);
  return KIT_SUCCESS;
}

int CDBMediaServerDelegate::ServeLiveStream(CHttpResponse& response, const CDBItemFile* item,
                                            const CDBDevice* device, int64_t jobId) {
  if (!item || !device) return KIT_ERROR_NO_SUCH_ITEM;
  const int64_t row = StreamingRow(*item, *device, 0, jobId);
  std::string address;
  int port = 0;
  SplitAddress(item->Path, address, port);
  auto stream = std::make_unique<CDBGrowingBufferStreamUDP>(address, port, row);
  stream->KeepAwake(KeepAwake());
  response.SetStreamBody(std::move(stream));
  response.SetIdleTimeout(0);
  return KIT_SUCCESS;
}

CSleepInhibitor::CHold CDBMediaServerDelegate::KeepAwake() const {
  return m_sleep ? m_sleep->AcquireInBackground() : CSleepInhibitor::CHold();
}
