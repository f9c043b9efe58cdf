/*
 * Fills the databases with fixture rows, then shows the status page and the devices view on them
 * and saves a picture of both. The devices go in first, because the streaming row needs the id of
 * the TV. The status page is painted from figures read after the inserts, while the devices view
 * loads its own rows. The rows are inserted with fixed ids and are not removed here, so the
 * databases should be fresh temporary ones.
 */
#include "manager/scenes/StatusDevicesScenes.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstring>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "manager/views/VexmiraMediaStatusView.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// Reports a running service whatever the machine is doing, so the status picture does not depend
// on a real one.
class CRunningService : public IServiceStatus {
 public:
  uint32_t GetServiceStatus() override { return vxm::service::kRunning; }
};

// SQLITE_DONE is the one result taken as success; otherwise the whole statement goes into `error`,
// which shows which fixture insert failed.
bool Exec(CDBConnection& db, const std::string& sql, QString& error) {
  if (CDBFuncs::SQLExecute(db.Handle(), sql.c_str()) == SQLITE_DONE) return true;
  error = QStringLiteral("fixture failed: ") + QString::fromStdString(sql);
  return false;
}

// A scan in progress: a folder being added, another updated, files waiting,
// in processing and failed, conversions in several states and one stream.
bool MakeScan(CDBHelper& helper, int64_t deviceId, QString& error) {
  const double now = helper.Now();
  // Times are counted in days, so 30.0 / 86400.0 puts the stream's start 30 seconds back.
  // std::to_string keeps six decimals, about 0.09 s, and follows LC_NUMERIC: a decimal comma would
  // split the number into two SQL values, which is why the "C" locale set in main matters here.
  const std::string started = std::to_string(now - 30.0 / 86400.0);
  return Exec(helper,
              "INSERT INTO ProcessingFolders VALUES (901,'/home/ana/Music/',480,120,2,0,1),"
              "(902,'/home/ana/Videos/Holidays/',0,57,2,0,3)",
              error) &&
         Exec(helper,
              "INSERT INTO ItemsToProcess (ItemID,ItemType,Path,Status) VALUES "
              "(1,10,'/home/ana/Music/Quartet/01 Allegro.flac',3),(2,11,'/home/ana/Videos/Holidays/Beach.mkv',2),"
              "(3,10,'/home/ana/Music/Quartet/02 Adagio.flac',0),(4,10,'/home/ana/Music/broken & empty.mp3',6)",
              error) &&
         Exec(helper,
              "INSERT INTO Transcoding (ID,FileTitle,FileType,Status,FileDuration,CurrentDuration,CurrentFps,"
              "ContainerName,VideoCodecName,AudioCodecName,IsRemuxing) VALUES "
              "(1,'Sunday Concert',11,7,0,0,0,'MPEG-TS','H.264','AAC',0),"
              "(2,'Quartet - Adagio',10,5,0,0,0,'MP3','','',0),"
              "(3,'Mountain Trip',11,9,0,0,0,'MPEG-TS','H.264','AAC',0),"
              "(4,'Old Film (1954)',11,1,0,0,0,'MPEG-PS','MPEG-2','AC-3',0),"
              "(5,'Beach at Dusk',11,3,1800000000,540,48,'MPEG-TS','H.264','AAC',0)",
              error) &&
         Exec(helper,
              "INSERT INTO Streaming (ID,FileID,DeviceID,FileTitle,FileType,Visible,CurrentByte,TotalBytes,StartTime) "
              "VALUES (1,11," +
                  std::to_string(deviceId) + ",'Night Train',10,1,3400000,8200000," + started + ")",
              error);
}

int64_t AddDevice(CDBConfig& config, const char* name, const char* ip, const char* maker, const char* model,
                  const char* definition, int region, int rating, bool access, bool burn) {
  CDBDevice device;
  device.DeviceFriendlyName = name;
  device.IPAddress = ip;
  device.MACAddress = std::string("3C:52:82:0A:1B:") + (ip + std::strlen(ip) - 2);
  device.DeviceManufacturer = maker;
  device.DeviceModel = model;
  device.DeviceDefinition = definition;
  device.DeviceRegion = region;
  device.DeviceRating = rating;
  device.DeviceAccess = access;
  device.SubtitlesBurn = burn;
  device.TranscodingAspectRatio = burn ? 1 : 0;
  return config.AddDevice(device);
}

}  // namespace

bool SaveStatusDevicesScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  CDB* db = CDB::GetDB(false);
  CDBHelper* helper = CDBHelper::GetDB(false);
  CDBConfig* config = CDBConfig::GetDB(false, true);
  if (!db || !helper || !config || !config->IsOpen()) {
    error = QStringLiteral("the databases did not open");
    return false;
  }
  const int64_t tv = AddDevice(*config, "Living Room TV", "192.168.1.20", "Lumeo", "LX-55", "0", 1, 0, true, true);
  // A device with no name, maker or model, to picture a row that has little more than its
  // addresses.
  AddDevice(*config, "", "192.168.1.31", "", "", "0", 5, 0, true, false);
  AddDevice(*config, "Kids' Tablet", "192.168.1.44", "Pinecone", "Tab 8", "0", 0, 3, false, false);
  if (!MakeScan(*helper, tv, error)) return false;

  CDevices definitions;
  // Declared outside the block below so that it outlives the status view, which is given a pointer
  // to it.
  CRunningService service;
  {
    CVexmiraMediaStatusView status(nullptr, &service);
    status.resize(1100, 520);
    status.show();
    auto figures = CStatusFigures::Read(*db, *helper, config);
    status.UpdateStatus(*figures);
    QApplication::processEvents();
    if (!SaveSceneGrab(status, folder, QStringLiteral("status-scan.png"), written, error)) return false;
  }
  CVexmiraMediaDevicesView devices;
  devices.SetDefinitions(&definitions);
  devices.resize(1100, 260);
  devices.show();
  devices.PopulateView();
  // The row can be selected only after PopulateView has filled the list.
  devices.SelectRow(0);
  QApplication::processEvents();
  return SaveSceneGrab(devices, folder, QStringLiteral("devices.png"), written, error);
}
