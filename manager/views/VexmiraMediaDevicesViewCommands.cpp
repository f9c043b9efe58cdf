// The devices view's commands.
#include <QGuiApplication>
#include <QPointer>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "kit/ControlPoint.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/DeviceEditor.h"
#include "manager/views/DeviceTranscodedFiles.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ProgressWork.h"
#include "manager/views/VexmiraMediaDevicesView.h"

namespace {

constexpr int kDeleteDeviceText = 504;
constexpr int kDeleteAllText = 505;
constexpr int kDeleteAllContent = 506;
constexpr int kDeleteTranscodedText = 724;
constexpr int kDeleteTranscodedContent = 725;
constexpr const char* kSearchTarget = "ssdp:all";
constexpr int kSearchMx = 5;

}  // namespace

// True means the id belongs to this view, even if the handler then did nothing because the
// selection did not fit or the user declined. False leaves the id unhandled.
bool CVexmiraMediaDevicesView::OnCommand(int id) {
  switch (id) {
    case vxm::cmd::kDeviceEdit:
      OnDevicesEdit();
      return true;
    case vxm::cmd::kDeviceDelete:
      OnDevicesDelete();
      return true;
    case vxm::cmd::kDeviceDeleteAll:
      OnDevicesDeleteAll();
      return true;
    case vxm::cmd::kDeviceRefresh:
      OnDevicesRefresh();
      return true;
    case vxm::cmd::kDeviceDeleteTranscoded:
      OnDevicesDeleteTranscodedFiles();
      return true;
    default:
      return false;
  }
}

// Mirrors the checks in the handlers: with two devices selected, edit and delete are disabled
// while deleting transcoded files stays enabled. For an id outside the switch, state is left
// untouched.
bool CVexmiraMediaDevicesView::OnUpdateCommand(int id, CCommandState& state) {
  const size_t selected = SelectedDevices().size();
  switch (id) {
    case vxm::cmd::kDeviceEdit:
    case vxm::cmd::kDeviceDelete:
      state.enabled = selected == 1;
      return true;
    case vxm::cmd::kDeviceDeleteAll:
    case vxm::cmd::kDeviceRefresh:
      state.enabled = true;
      return true;
    case vxm::cmd::kDeviceDeleteTranscoded:
      state.enabled = selected >= 1;
      return true;
    default:
      return false;
  }
}

// Only Yes gives true; No, Cancel and any other result are treated alike, so callers simply return
// on false.
bool CVexmiraMediaDevicesView::Confirm(const QString& instruction, const QString& content) const {
  CPromptRequest request;
  request.parent = window();
  request.mainInstruction = instruction;
  request.content = content;
  request.mainIcon = vxm::prompt::kIconQuestion;
  request.commonButtons = vxm::prompt::kButtonYes | vxm::prompt::kButtonNo | vxm::prompt::kButtonCancel;
  request.allowCancel = true;
  return ThePrompt().Ask(request) == vxm::prompt::kIdYes;
}

void CVexmiraMediaDevicesView::OnDevicesRefresh() {
  // Without a control point no search is made, but the update message below is still posted.
  if (CControlPoint* cp = ControlPoint())
    cp->Search(kSearchTarget, kSearchMx, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  CRegisteredMessages::Post(this, CRegisteredMessages::UpdateDevices());
}

void CVexmiraMediaDevicesView::EditDevice(const CDBDevice& device) {
  // A missing editor or a false result ends here, so no view is told to update.
  if (!m_editor || !m_editor->EditDevice(this, device.ID)) return;
  CRegisteredMessages::Post(this, CRegisteredMessages::UpdateDevices());
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance(); app && app->RendererView)
    CRegisteredMessages::Post(app->RendererView.data(), CRegisteredMessages::UpdateDevices());
}

void CVexmiraMediaDevicesView::OnDevicesEdit() {
  const std::vector<CDBDevice*> selected = SelectedDevices();
  // Counts the selection itself instead of relying on the enabled state set by OnUpdateCommand.
  if (selected.size() == 1) EditDevice(*selected.front());
}

void CVexmiraMediaDevicesView::OnReportDblClick(int row) {
  // Works on the row that was clicked, whatever is selected; a row without a device is ignored.
  if (const CDBDevice* device = RowDevice(row)) EditDevice(*device);
}

void CVexmiraMediaDevicesView::DeleteDevice(const CDBDevice& device) {
  // The three steps are independent: a database or control point that is not available skips its
  // own step only. The record must outlive them all, since ID and DeviceUUID are read along the
  // way; the callers run PopulateView afterwards.
  if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->DeleteDevice(device.ID);
  if (CDB* db = CDB::GetDB(false)) db->DeleteRemotePlayerFiles(0, device.ID);
  if (CControlPoint* cp = ControlPoint(); cp && !device.DeviceUUID.empty()) cp->RemoveDevice(device.DeviceUUID);
}

void CVexmiraMediaDevicesView::OnDevicesDelete() {
  const std::vector<CDBDevice*> selected = SelectedDevices();
  if (selected.size() != 1) return;
  if (!Confirm(CMsg(kDeleteDeviceText), QString::fromStdString(selected.front()->DeviceFriendlyName))) return;
  DeleteDevice(*selected.front());
  PopulateView();
}

void CVexmiraMediaDevicesView::OnDevicesDeleteAll() {
  if (!Confirm(CMsg(kDeleteAllText), CMsg(kDeleteAllContent))) return;
  // Walks the view's rows, not the selection. Repopulating waits until the loop has ended, since
  // rebuilding the rows inside it would change what a row number refers to.
  for (int row = 0; row < RowCount(); ++row)
    if (const CDBDevice* device = RowDevice(row)) DeleteDevice(*device);
  PopulateView();
}

void CVexmiraMediaDevicesView::OnDevicesDeleteTranscodedFiles() {
  std::vector<int64_t> ids;
  // Copies the IDs out first, so that the work does not depend on the view's device records
  // staying as they are.
  for (const CDBDevice* device : SelectedDevices()) ids.push_back(device->ID);
  if (ids.empty()) return;
  if (!Confirm(CMsg(kDeleteTranscodedText), CMsg(kDeleteTranscodedContent))) return;
  // The work dereferences this pointer for each device, hence the check before it starts.
  CDevices* devices = Definitions();
  if (!devices) return;
  // Deleting may retry for long; the worker has its own connections.
  CProgressWork::Run(this, CMsg(kDeleteTranscodedText), static_cast<int>(ids.size()),
                     [ids, devices](CProgressWork::CControl& control) {
                       // Fetched inside the work rather than captured, and closed at its end, so
                       // the connections live only as long as the work.
                       CDB* db = CDB::GetDB(false);
                       CDBConfig* config = CDBConfig::GetDB(false, false);
                       for (const int64_t id : ids) {
                         if (db && config) CDeviceTranscodedFiles::Delete(*db, *config, *devices, id);
                         // Counts a device even when a database was missing and nothing was
                         // deleted, so three IDs always end at 3 of 3.
                         ++control.done;
                       }
                       CDB::CloseDB(false);
                       CDBConfig::CloseDB(false);
                     });
}
