// The options sheet and the frame's reactions to it, the colour themes and
// the names of the built-in folders in the language in use.
#include <QApplication>
#include <QSystemTrayIcon>

#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadWatchMutex.h"
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"
#include "manager/dialogs/OptionsTreeNavigator.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/ColorTheme.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/LibraryCommands.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/QuickFilterEdit.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StringTable.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/VexmiraMediaTreeView.h"

namespace {

using namespace vxm::cmd;
using namespace vxm::prompt;

constexpr int kOptionsCaption = 613;
constexpr int kShutDownNeeded = 614;
constexpr int kRunAgain = 615;
// The index SetDefaultFolderKindTitle triggers after a renaming; it is unrelated to the equal
// number of parental levels below.
constexpr int kServerUpdateIndex = 7;
constexpr int kParentalLevels = 7;

// Kinds of the built-in folders and the strings of their names.
struct SKindTitles {
  // Both ends of the range belong to it, and the strings must be numbered without gaps in the
  // order of the kinds.
  int firstKind, lastKind, firstString;
};
// Kind 1 takes string 278, kinds 2 to 19 take 260 to 277, and kinds 20 to 23 take 806 to 809.
constexpr SKindTitles kKindTitles[] = {{1, 1, 278}, {2, 19, 260}, {20, 23, 806}};

int Setting(const vxm::settings::CIntSetting& setting) {
  return CProfile::GetInt(QString::fromLatin1(vxm::settings::kSection), QString::fromLatin1(setting.key),
                          setting.defaultValue);
}

// Null when there is no app, the widget is gone or it is of another type; each caller has to allow
// for that.
template <class View>
View* AppView(QPointer<QWidget> CVexmiraMediaApp::*member) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? dynamic_cast<View*>((app->*member).data()) : nullptr;
}

// The criteria thread's queue as the editing dialogs see it.
class CCriteriaQueueLink : public ICriteriaQueue {
public:
  // The thread is borrowed and may be null, in which case added ids are dropped. It must live at
  // least as long as the dialog using the link.
  explicit CCriteriaQueueLink(CThreadProcessCriteria* thread) : m_thread(thread) {}
  void AddItem(int64_t id, int) override {
    if (m_thread) m_thread->AddItem(id);
  }

private:
  CThreadProcessCriteria* m_thread;
};

// A string missing from the table gives a visible placeholder instead of an empty title;
// SetDefaultFolderKindTitle stores it like any other text.
QString TextOrMissing(int id) {
  QString text;
  return CStringTable::Instance().Lookup(id, text) ? text : QStringLiteral("MISSING STRING!");
}

}  // namespace

void CMainFrame::BindLibraryCommands() {
  CCommandRegistry& commands = *m_commands;
  commands.SetHandler(kOptions, [this](int) { OnOptions(); });
  commands.SetHandler(kMaintenance, [this](int) { m_library->OnMaintenance(); });
  commands.SetHandler(kResetAllPlayCounts, [this](int) { m_library->OnResetAllPlayCounts(); });
  commands.SetHandler(kRemoveOrphans, [this](int) { m_library->OnRemoveOrphans(); });
  commands.SetHandler(kEditMetadata, [this](int) { m_library->OnEditMetadata(); });
  // Lets the library commands open the dialog through the frame, which knows the folder tree that
  // has to follow the edits.
  m_library->EditMetadataDialog = [this](QWidget* parent) { return ShowEditMetadata(parent); };
  commands.SetHandler(kUpdateAllDiskFolders, [this](int) { m_library->OnUpdateAllDiskFolders(); });
}

bool CMainFrame::ShowEditMetadata(QWidget* parent) {
  // The link lives on the stack, which is enough because exec does not return before the dialog is
  // closed. The criteria thread is taken as set at this moment, so SetWorkers has to come before.
  CCriteriaQueueLink criteria(m_library->Workers().criteria);
  CDlgDynamicCriteriaEdit dialog(parent, &criteria,
                                 [](const QString& oldText, const QString& newText, int kind, bool merge) {
                                   // The tree is looked up at each reported change instead of
                                   // being captured, so one that has gone is simply skipped.
                                   if (auto* tree = AppView<CVexmiraMediaTreeView>(&CVexmiraMediaApp::TreeView))
                                     tree->UpdateMetadataFolders(oldText, newText, kind, merge);
                                 });
  return dialog.exec() == QDialog::Accepted;
}

// Passes one set of workers to the library commands, the folder tree and the item list. A view
// that does not exist yet is passed over, so the views have to be built first.
void CMainFrame::SetWorkers(const CLibraryWorkers& workers) {
  m_library->SetWorkers(workers);
  // The My Folders pane is the first; the item list is the centre.
  if (auto* tree = dynamic_cast<IFolderTreeView*>(m_paneViews[0].data())) tree->SetWorkers(workers);
  if (auto* items = dynamic_cast<IItemView*>(centralWidget())) items->SetWorkers(workers);
}

void CMainFrame::OnOptions() {
  ShowOptions(CPSOptions::kAllPages);
}

// Shows the pages chosen by mask and returns the dialog's result. The tray, layout lock, parental
// names and restart are dealt with after acceptance alone; the column and layout resets and the
// theme also after a cancel.
int CMainFrame::ShowOptions(uint32_t mask) {
  CPSOptions sheet(CMsg(kOptionsCaption), this, mask);
  sheet.SetNavigator(std::make_unique<COptionsTreeNavigator>(mask));
  sheet.SetServerProgram(m_server);
  const int result = sheet.exec();
  if (result == QDialog::Accepted) {
    // The settings are read back from the profile, so this relies on the sheet having written them
    // before exec returns.
    if (Setting(vxm::settings::kAlwaysShowTrayIcon) == 0) {
      if (m_tray) m_tray->hide();
    } else if (m_tray) {
      m_tray->show();
    } else {
      CreateTrayIcon();  // logs a failure
    }
    LockLayout(Setting(vxm::settings::kLockCurrentLayout) != 0);
    // The ratings are loaded again before their names are asked for. Each name then goes to the
    // database and to the tree; without an open library database the loop ends before its first
    // level.
    if (sheet.ParentalNamesChanged) {
      CDBConfig* config = CDBConfig::GetDB(false, false);
      if (config && config->IsOpen()) config->LoadParentalRatings();
      CDB* db = CDB::GetDB(false);
      auto* tree = AppView<IFolderTreeView>(&CVexmiraMediaApp::TreeView);
      for (int level = 1; level <= kParentalLevels && db && db->IsOpen(); ++level) {
        const std::string name = CDBFuncs::GetParentalRatingName(level);
        db->SetParentalFolderTitle(level, name);
        if (tree) tree->SetParentalFolderTitles(level, QString::fromStdString(name));
      }
      if (auto* devices = AppView<IDevicesView>(&CVexmiraMediaApp::DevicesView)) devices->PopulateView();
    }
    if (sheet.RestartRequired) {
      CPromptRequest request;
      request.parent = this;
      request.mainIcon = kIconInformation;
      request.mainInstruction = CMsg(kShutDownNeeded);
      request.content = CMsg(kRunAgain);
      request.commonButtons = kButtonOk;
      ThePrompt().Ask(request);
      // Queued, so that the exit starts from the event loop after this method has finished and the
      // sheet, a child of this window, has been destroyed. The steps below still run first.
      QMetaObject::invokeMethod(this, [this] { m_commands->Execute(kAppExit); }, Qt::QueuedConnection);
    }
  }
  if (sheet.ColumnsReset) {
    if (auto* items = AppView<IItemView>(&CVexmiraMediaApp::ItemView)) items->PopulateView();
    if (auto* playlist = AppView<IPlaylistView>(&CVexmiraMediaApp::PlaylistView)) playlist->SetDefaultColumnWidths();
  }
  // A layout reset holds until the exit, whatever later sheets do.
  if (sheet.LayoutReset) SetKeepDefaultLayout(true);
  // Applied from the stored value after a cancel too, so the look agrees with the settings however
  // the sheet was closed.
  SetColorTheme(CColorTheme::Stored());
  return result;
}

void CMainFrame::SetColorTheme(int value) {
  CColorTheme::Apply(value);
  // Has to follow Apply, so that the filter box gets the application font as it stands with the
  // new theme.
  if (m_quickFilter) m_quickFilter->setFont(QApplication::font());
}

void CMainFrame::SetDefaultFolderTitles() {
  // The string number moves along with the kind: kind 5 gives 260 + 5 - 2 = 263, and kind 21 gives
  // 806 + 21 - 20 = 807.
  for (const SKindTitles& range : kKindTitles)
    for (int kind = range.firstKind; kind <= range.lastKind; ++kind)
      SetDefaultFolderKindTitle(kind, range.firstString + kind - range.firstKind);
}

void CMainFrame::SetDefaultFolderKindTitle(int kind, int stringId) {
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return;
  std::vector<int64_t> ids;
  db->GetDefaultFolderIDs(ids, kind);
  // With no folder of this kind nothing is written and nothing triggered.
  if (ids.empty()) return;
  const QString title = TextOrMissing(stringId);
  auto* tree = AppView<IFolderTreeView>(&CVexmiraMediaApp::TreeView);
  for (const int64_t id : ids) {
    if (id <= 0) continue;
    db->SetFolderTitle(id, title.toStdString());
    if (tree) tree->UpdateFolderTitle(id, title);
  }
  // The changed ids are recorded before the trigger, so that whoever it wakes finds them already
  // there.
  if (CDBHelper* helper = CDBHelper::GetDB(false); helper && helper->IsOpen())
    for (const int64_t id : ids) helper->AddUpdateID(id);
  CThreadWatchMutex::TriggerMutex(kServerUpdateIndex);
}
