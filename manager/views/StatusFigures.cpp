/*
 * Gathers in one pass the numbers and lists the status page shows. Read queries the helper and the
 * database first, then looks at the running server's log and addresses, and last joins each stream
 * with its device. The result owns the records it holds, so the page can be formatted from it
 * without a connection.
 */
#include "manager/views/StatusFigures.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/ProgramLogging.h"
#include "core/devices/ServerEndpoints.h"
#include "platform/OpenFiles.h"
#include "platform/ServiceState.h"

namespace {

// Given to each Accepts call; the endpoints are tried one after another, so their waits add up.
constexpr int kConnectMs = 200;

// The server's logging and addresses, as the running server shows them:
// its log file held open, the endpoints that take connections.
void ReadServer(CStatusFigures& f, CDBConfig* config) {
  if (config) f.loggingSetting = config->GetLogging();
  const SServiceState service = QueryServiceState();
  // Without a running server there is no process to look at: loggingNow stays false and the
  // address list empty.
  if (!service.running) return;
  f.loggingNow = vxm::HoldsFileStartingWith(service.pid, CDBFuncs::GetLogsPath() + kServerLogFiles.log);
  for (const auto& endpoint : CServerEndpoints::Endpoints(config, CServerEndpoints::kDefaultPort))
    if (CServerEndpoints::Accepts(endpoint, kConnectMs)) f.serverAddresses.push_back(CServerEndpoints::BaseUrl(endpoint));
}

}  // namespace

std::unique_ptr<CStatusFigures> CStatusFigures::Read(CDB& db, CDBHelper& helper, CDBConfig* config) {
  auto figures = std::make_unique<CStatusFigures>();
  CStatusFigures& f = *figures;
  f.items = helper.GetItemsToProcessCount();
  helper.GetFailedFiles(f.failed);
  f.criteria = helper.GetCriteriaToProcessCount();
  helper.GetProcessingFoldersTotals(f.fileCount, f.currentCount);
  helper.GetProcessingItems(f.processing, f.processingFolders);
  std::vector<std::unique_ptr<CDBStreaming>> streams;
  helper.GetStreamings(streams, true);
  helper.GetTranscodings(f.jobs, false, true);
  f.online = helper.GetOnlineQueueCount();
  f.now = helper.Now();
  db.GetTotals(f.videos, f.photos, f.music, f.folders, f.duration, f.size);
  ReadServer(f, config);
  for (auto& record : streams) {
    CStatusStream stream;
    if (config) {
      // A failed lookup or a missing device leaves deviceFound false; the stream is listed all the
      // same.
      if (std::unique_ptr<CDBDevice> device; config->GetDevice(record->DeviceID, device) && device) {
        stream.deviceFound = true;
        stream.deviceName = device->DeviceFriendlyName;
        stream.deviceAddress = device->IPAddress;
      }
    }
    // Moved only after its DeviceID has been read; `record` is null from here on.
    stream.record = std::move(record);
    f.streams.push_back(std::move(stream));
  }
  return figures;
}
