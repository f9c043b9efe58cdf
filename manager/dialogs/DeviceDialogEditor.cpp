/*
 * Runs the device dialog modally and returns true when the user accepts it; a device that cannot
 * be loaded is logged and gives false without showing the dialog.
 */
#include "manager/dialogs/DeviceDialogEditor.h"

#include "kit/LogManager.h"
#include "manager/dialogs/DlgDevice.h"
#include "manager/shell/VexmiraMediaApp.h"

bool CDeviceDialogEditor::EditDevice(QWidget* parent, int64_t deviceId) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  CDlgDevice dialog(deviceId, app ? app->Devices() : nullptr, parent);
  if (!dialog.Loaded()) {
    LOG_VXMM(LOG_WARNING, "Device %lld not found", static_cast<long long>(deviceId));
    return false;
  }
  return dialog.exec() == QDialog::Accepted;
}
