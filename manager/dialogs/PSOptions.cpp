/*
 * Builds the options sheet from a table of pages and wraps its OK in a database transaction. The
 * constructor registers a factory for each page in the mask, and the base sheet calls it when the
 * page first shows. On OK, accept checks the front page, prepares folder moves, opens the
 * transaction and hands over to the base accept, which applies the pages and then calls OnApplied.
 */
#include "manager/dialogs/PSOptions.h"


#include "core/db/DBConfig.h"
#include "core/scan/FolderUpdateSettings.h"
#include "kit/LogManager.h"
#include "manager/dialogs/DialogCaptions.h"
#include "core/db/DBWriteTransaction.h"
#include "manager/dialogs/PPOptionsAddFiles.h"
#include "manager/dialogs/PPOptionsAdvanced.h"
#include "manager/dialogs/PPOptionsDefaults.h"
#include "manager/dialogs/PPOptionsFileLocations.h"
#include "manager/dialogs/PPOptionsGeneral.h"
#include "manager/dialogs/PPOptionsParental.h"
#include "manager/dialogs/PPOptionsServer.h"
#include "manager/dialogs/PPOptionsTranscoding.h"
#include "manager/dialogs/PropertyPage.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/Msg.h"

namespace {

struct SPageInfo {
  uint32_t bit;
  int dialogId;  // its caption is vxm::dialog::Caption(dialogId)
  CPropertyPage* (*make)(CPSOptions&);
};
template <class Page>
CPropertyPage* MakeWithSheet(CPSOptions& sheet) {
  return new Page(sheet);
}
// Takes the sheet and ignores it, so that both templates yield the function type SPageInfo::make
// needs.
template <class Page>
CPropertyPage* Make(CPSOptions&) {
  return new Page;
}
// The row order is the page order. A page's index depends on the mask: with 0x12 the Server page
// is 0 and the Transcoding page 1.
constexpr SPageInfo kPages[] = {{CPSOptions::kGeneral, 149, MakeWithSheet<CPPOptionsGeneral>},
                                {CPSOptions::kServer, 150, MakeWithSheet<CPPOptionsServer>},
                                {CPSOptions::kAddFiles, 184, MakeWithSheet<CPPOptionsAddFiles>},
                                {CPSOptions::kTranscoding, 197, Make<CPPOptionsTranscoding>},
                                {CPSOptions::kFileLocations, 153, MakeWithSheet<CPPOptionsFileLocations>},
                                {CPSOptions::kAdvanced, 718, MakeWithSheet<CPPOptionsAdvanced>},
                                {CPSOptions::kDefaults, 751, Make<CPPOptionsDefaults>},
                                {CPSOptions::kParental, 813, MakeWithSheet<CPPOptionsParental>}};

}  // namespace

QString CPSOptions::PageCaptionOf(uint32_t bit) {
  for (const SPageInfo& page : kPages)
    if (page.bit == bit) return CMsg(vxm::dialog::Caption(page.dialogId));
  return QString();
}

CPSOptions::CPSOptions(const QString& caption, QWidget* parent, uint32_t pageMask)
    : CPropertySheet(caption, parent), m_mask(pageMask), m_folderSettings(vxm::ReadFolderUpdateSettings(false)) {
  SetHelpContext(kHelpContext);
  for (const SPageInfo& info : kPages) {
    if (!(pageMask & info.bit)) continue;
    const QString title = PageCaptionOf(info.bit);
    // The pointer is copied so that the factory, which runs long after this loop, doesn't depend
    // on the loop's variable.
    auto* const make = info.make;
    AddPage(title, [this, make] { return make(*this); });
  }
}

// Runs inside the transaction that accept opened. A failure is only logged: returning true still
// lets the sheet close and the pages' values be committed.
bool CPSOptions::OnApplied() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen() || !config->SetUpdateFolderSettings(m_folderSettings))
    LOG_VXMM(LOG_SEVERE, "Failed to store the folder update settings");
  return true;
}

CPSOptions::~CPSOptions() = default;

// A server set by SetServerProgram wins; otherwise one is made on first use and kept. The status
// object is made first because the server program is built on it, and the member order destroys it
// last.
CServerProgram& CPSOptions::Server() {
  if (m_server) return *m_server;
  if (!m_ownServer) {
    m_ownStatus = std::make_unique<CServiceHostStatus>();
    m_ownServer = std::make_unique<CServerProgram>(CServerProgram::DefaultProgramPath(), *m_ownStatus);
  }
  return *m_ownServer;
}

void CPSOptions::accept() {
  // Checked before the moves, so that invalid input in front stops OK before any move is prepared.
  // The base accept asks the page again.
  if (CPropertyPage* current = Page(ActiveIndex()); current && !current->OnKillActive()) return;
  for (int index = 0; index < PageCount(); ++index) {
    // A page never shown is null here; the cast then gives null too and the loop passes on.
    auto* locations = dynamic_cast<CPPOptionsFileLocations*>(Page(index));
    if (!locations || locations->PrepareMoves()) continue;
    SetActivePage(index);
    return;
  }
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) {
    CPropertySheet::accept();
    return;
  }
  CDBWriteTransaction transaction(config->Handle(), "options");
  // The pages are still applied without an open transaction; only the commit below is skipped.
  if (!transaction.IsOpen()) LOG_VXMM(LOG_SEVERE, "Failed to begin the options transaction");
  CPropertySheet::accept();
  // Nothing of a refused OK stays; the transaction rolls back when it goes.
  if (result() == QDialog::Accepted && transaction.IsOpen() && !transaction.Commit())
    LOG_VXMM(LOG_SEVERE, "Failed to store the options");
}
