/*
 * Builds the device sheet's pages as tabs over one shared record and saves them in tab order.
 */
#include "manager/dialogs/DlgDevicePS.h"

#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DlgDevicePPAdvanced.h"
#include "manager/dialogs/DlgDevicePPGeneral.h"
#include "manager/dialogs/DlgDevicePPParental.h"
#include "manager/dialogs/DlgDevicePPSubtitles.h"
#include "manager/dialogs/DlgDevicePPTranscoding.h"
#include "manager/shell/Msg.h"

CDlgDevicePS::CDlgDevicePS(CDBDevice& device, const CDevices* definitions, QWidget* parent) : QTabWidget(parent) {
  // The pages start without a parent; addTab hands each one to the tab widget, which then deletes
  // it, so m_pages holds plain pointers. Each number is the dialog id from which the tab's caption
  // is looked up.
  const std::pair<int, CDlgDevicePage*> pages[] = {
      {252, new CDlgDevicePPGeneral(device, definitions)}, {253, new CDlgDevicePPTranscoding(device)},
      {670, new CDlgDevicePPParental(device)},             {717, new CDlgDevicePPSubtitles(device)},
      {819, new CDlgDevicePPAdvanced(device)}};
  for (const auto& [dialogId, page] : pages) {
    addTab(page, CMsg(vxm::dialog::Caption(dialogId)));
    m_pages.push_back(page);
  }
  setCurrentIndex(0);
}

bool CDlgDevicePS::SaveValues() {
  for (CDlgDevicePage* page : m_pages) {
    if (page->SaveValues()) continue;
    setCurrentWidget(page);
    return false;
  }
  return true;
}
