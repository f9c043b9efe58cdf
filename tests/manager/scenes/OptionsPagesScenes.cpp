/*
 * Walks through the options sheet and then the device dialog, saving one picture for each page
 * under a name taken from a table. Both are fed fixed data: a service that always reports stopped,
 * a server path that does not exist, and one device row tied to one definition made in memory. The
 * device row goes into the configuration database, so that has to be open for the second half. The
 * first failed picture ends the run.
 */
#include "manager/scenes/OptionsPagesScenes.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <memory>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "manager/dialogs/DlgDevice.h"
#include "manager/dialogs/DlgDevicePS.h"
#include "manager/dialogs/OptionsTreeNavigator.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/Msg.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/scenes/SceneSupport.h"

namespace {

// Indexed by page number, so the order must follow the sheet's pages and there must be a name for
// each: page 2 becomes options-page-update-folders.png. A page added to the sheet needs an entry
// here.
const char* const kOptionsNames[] = {"general", "server", "update-folders", "transcoding",
                                     "file-locations", "advanced", "defaults", "parental"};
// The same rule holds for the pages of the device dialog.
const char* const kDeviceNames[] = {"general", "transcoding", "access-control", "subtitles", "advanced"};

class CNoService : public IServiceStatus {
public:
  uint32_t GetServiceStatus() override { return vxm::service::kStopped; }
};

bool SaveOptionsPages(const QString& folder, QStringList& written, QString& error) {
  // Service, program and sheet are declared in the order they depend on each other, so the sheet
  // is destroyed first and the other two outlast it.
  CNoService service;
  CServerProgram server(QStringLiteral("/nonexistent/VexmiraMediaServer"), service);
  CPSOptions sheet(CMsg(613), nullptr, CPSOptions::kAllPages);
  sheet.SetNavigator(std::make_unique<COptionsTreeNavigator>(CPSOptions::kAllPages));
  sheet.SetServerProgram(&server);
  sheet.resize(760, 520);
  sheet.show();
  bool done = true;
  // Testing `done` in the condition stops at the first failed page and still reaches the hide()
  // below.
  for (int page = 0; done && page < sheet.PageCount(); ++page) {
    sheet.SetActivePage(page);
    done = SaveSettledScene(sheet, folder, QStringLiteral("options-page-%1.png").arg(QLatin1String(kOptionsNames[page])), written,
                error);
  }
  sheet.hide();
  return done;
}

// Adds the device row the dialog is opened on and gives its ID, or 0 when the configuration
// database is not open.
int64_t FixtureDevice() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) return 0;
  CDBDevice device;
  device.IPAddress = "192.168.5.20";
  device.MACAddress = "00:11:22:33:44:55";
  device.DeviceUUID = "uuid:scene-tv";
  device.DeviceFriendlyName = "Living Room TV";
  // Has to equal the Id of the definition SaveDevicePages makes, or the dialog finds no entry for
  // this device.
  device.DeviceDefinition = "7";
  device.DeviceRegion = 1;
  device.MaximumBitrate = 8000;
  device.AltRatingEnabled = true;
  device.AltRating = 2;
  device.AltRatingStart = 0.25;
  device.AltRatingEnd = 0.75;
  return config->AddDevice(device);
}

bool SaveDevicePages(const QString& folder, QStringList& written, QString& error) {
  CDevices definitions(std::string("/nonexistent/definitions.vxmx"));
  auto tv = std::make_unique<CDevice>();
  tv->Id = "7";
  tv->Name = "Vendor Television";
  tv->Details = "A television that plays video, music and pictures from the network.";
  tv->Systems = {1, 2, 0, 0, 0};
  // The map holds a plain pointer and the vector owns the object. The map entry must come first,
  // as `tv` is null after the move; the object itself stays at the same address.
  definitions.DevicesById[tv->Id] = tv.get();
  definitions.Devices.push_back(std::move(tv));
  const int64_t id = FixtureDevice();
  CDlgDevice dialog(id, &definitions, nullptr);
  if (!dialog.Loaded()) {
    error = QStringLiteral("no fixture device");
    return false;
  }
  dialog.show();
  bool done = true;
  for (int page = 0; done && page < dialog.Sheet()->PageCount(); ++page) {
    dialog.Sheet()->setCurrentIndex(page);
    done = SaveSettledScene(dialog, folder, QStringLiteral("device-page-%1.png").arg(QLatin1String(kDeviceNames[page])), written,
                error);
  }
  dialog.hide();
  return done;
}

}  // namespace

bool SaveOptionsPagesScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  return SaveOptionsPages(folder, written, error) && SaveDevicePages(folder, written, error);
}
