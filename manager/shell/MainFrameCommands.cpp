// The commands the main frame carries out itself, and the routing of the
// others to the views that own them.
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QUrl>

#include "core/db/DBConfig.h"
#include "kit/LogManager.h"
#include "manager/shell/AboutDlg.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/UpdateCheck.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

using namespace vxm::cmd;
using namespace vxm::prompt;

constexpr int kHelpContext = 19;
// Identifies the one link in the prompt of OnToggleLogging. Ask gives this number back when the
// link is chosen, and another answer leaves the server alone.
constexpr int kStartOrStopLink = 101;
// OnServerFailed picks one of the first three by the word it is given; the fourth is shown when
// OnToggleLogging cannot store the switch.
constexpr int kMsgServerNotStarted = 45903;
constexpr int kMsgServerNotStopped = 45904;
constexpr int kMsgServerProgramNotRun = 45905;
constexpr int kMsgLoggingNotStored = 45906;

// Finds a view through the app's QPointer member and casts it to the interface or class asked for.
// The result is null when there is no app, when the widget has been destroyed (QPointer then
// clears itself) or when it is not a View, so callers test it each time and do not keep it.
template <class View>
View* AppView(QPointer<QWidget> CVexmiraMediaApp::*member) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? dynamic_cast<View*>((app->*member).data()) : nullptr;
}

// The folder tree while the focus is in it, else the item list.
ICommandTarget* FocusedView() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (!app) return nullptr;
  QWidget* tree = app->TreeView.data();
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf does not count a widget as its own ancestor, so the tree itself having the focus
  // is tested separately.
  if (tree && focus && (focus == tree || tree->isAncestorOf(focus))) return dynamic_cast<IFolderTreeView*>(tree);
  return dynamic_cast<IItemView*>(app->ItemView.data());
}

// The registry calls this to find who carries out a command. Null for kFrame means that no view
// owns it: those commands run through the handlers bound below. The switch has no default label,
// so a compiler can warn when a new owner is added without a case.
ICommandTarget* ViewOf(ECommandOwner owner) {
  switch (owner) {
    case ECommandOwner::kTreeView: return AppView<IFolderTreeView>(&CVexmiraMediaApp::TreeView);
    case ECommandOwner::kItemView: return AppView<IItemView>(&CVexmiraMediaApp::ItemView);
    case ECommandOwner::kFocusedView: return FocusedView();
    case ECommandOwner::kDevicesView: return AppView<IDevicesView>(&CVexmiraMediaApp::DevicesView);
    case ECommandOwner::kRendererView: return AppView<IRendererView>(&CVexmiraMediaApp::RendererView);
    case ECommandOwner::kPlaylistView: return AppView<IPlaylistView>(&CVexmiraMediaApp::PlaylistView);
    case ECommandOwner::kFrame: return nullptr;
  }
  return nullptr;
}

}  // namespace

// Fills the command registry. The handlers capture this and reach for the server, the update check
// and the views when they run, so the frame must outlive their use. m_commands and m_library must
// exist before the call, since BindLibraryCommands writes to m_library at once.
void CMainFrame::BindCommands() {
  CCommandRegistry& commands = *m_commands;
  commands.SetTargetResolver(ViewOf);
  commands.SetDevicesGate([this] { return IsPaneInFront(CMainFrame::kPaneDevices); });
  const auto nothing = [](int) {};
  commands.SetHandler(kPlayToDeviceDropDown, nothing);
  commands.SetHandler(kAddDropDown, nothing);
  commands.SetHandler(kRefresh, [](int) {
    if (auto* tree = AppView<IFolderTreeView>(&CVexmiraMediaApp::TreeView)) tree->OnRefreshView();
  });
  commands.SetHandler(kFileExit, [this](int) { OnFileExit(); });
  commands.SetHandler(kAppExit, [this](int) { OnAppExit(); });
  commands.SetHandler(kRestore, [this](int) { OnRestore(); });
  commands.SetHandler(kCheckForUpdates, [this](int) { m_updateCheck->Check(false); });
  // Evaluated anew at each query: the command goes grey while a check is running and stays grey
  // when no update address is set.
  commands.SetUpdateHandler(kCheckForUpdates, [this](int, CCommandState& state) {
    state.enabled = !m_setup.web.update.isEmpty() && !m_updateCheck->Running();
  });
  commands.SetHandler(kHelp, [](int) { ShowHelp(kHelpContext); });
  commands.SetHandler(kAbout, [this](int) {
    CAboutDlg about(this);
    about.exec();
  });
  commands.SetHandler(kToggleLogging, [this](int) { OnToggleLogging(); });
  // The mark follows LoggingOn in memory, which OnToggleLogging changes after the database has
  // taken the new value, so a failed store leaves the mark as it was.
  commands.SetUpdateHandler(kToggleLogging, [](int, CCommandState& state) {
    const CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
    state.enabled = app != nullptr;
    state.checked = app && app->LoggingOn;
  });
  commands.SetHandler(kLoopPlayback, [this](int) { OnLoopPlayback(); });
  commands.SetUpdateHandler(kLoopPlayback, [](int, CCommandState& state) {
    const auto* renderers = AppView<IRendererView>(&CVexmiraMediaApp::RendererView);
    state.enabled = renderers != nullptr;
    state.checked = renderers && renderers->LoopPlayback();
  });
  // Bound once under the first language id; the handler gets the id actually chosen and passes it
  // on whole, not as an index.
  commands.SetHandler(kFirstLanguage, [this](int id) { OnLanguage(id); });
  commands.SetUpdateHandler(kFirstLanguage, [](int id, CCommandState& state) {
    CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
    state.enabled = true;
    if (!app) return;
    const QStringList& languages = app->Language().AvailableLanguages();
    // The distance from the first id is the place in the list: kFirstLanguage + 2 gives 2, the
    // third language. The size test comes first in the condition below, so an id past the end is
    // left unmarked without reading beyond the list.
    const int index = id - kFirstLanguage;
    state.checked = index < languages.size() && languages[index] == app->Language().CurrentLanguage();
  });
  BindPaneToggles();
  BindLibraryCommands();
  BindServerCommands();
  BindWebLinks();
}

// Pairs each toggle command with its pane. Both sets of constants use the same names, and inside a
// member function the bare name would mean the frame's pane id, so both are written out in full.
void CMainFrame::BindPaneToggles() {
  const std::pair<int, int> toggles[] = {{vxm::cmd::kPaneMyFolders, CMainFrame::kPaneMyFolders},
                                         {vxm::cmd::kPaneStatus, CMainFrame::kPaneStatus},
                                         {vxm::cmd::kPaneDevices, CMainFrame::kPaneDevices},
                                         {vxm::cmd::kPaneRemotePlayer, CMainFrame::kPaneRemotePlayer}};
  for (const auto& [command, paneId] : toggles) {
    // The pane id is copied into the lambda by name, because the loop variable is gone when the
    // command runs and C++17 does not let a structured binding be captured directly.
    m_commands->SetHandler(command, [this, paneId = paneId](int) {
      QDockWidget* pane = Pane(paneId);
      // isHidden looks at the pane's own state, so a pane does not count as closed just because
      // the whole window is hidden.
      if (pane->isHidden()) {
        pane->show();
        // A pane docked in tabs with others could stay behind them after show; raise brings its
        // tab to the front.
        pane->raise();
      } else {
        pane->close();
      }
    });
    m_commands->SetUpdateHandler(command, [this, paneId = paneId](int, CCommandState& state) {
      state.enabled = true;
      state.checked = !Pane(paneId)->isHidden();
    });
  }
}

// The state is asked for at each query. A server in a state other than running, stopped or not
// installed has both Start and Stop disabled.
void CMainFrame::BindServerCommands() {
  m_commands->SetHandler(kStartServer, [this](int) {
    m_server->Start();
    UpdateStateButtons();
  });
  m_commands->SetUpdateHandler(kStartServer, [this](int, CCommandState& state) {
    const uint32_t service = m_server->State();
    // A server that is not installed can be started too; OnServerFailed accordingly reports a
    // failed "install" with the same message as a failed "start".
    state.enabled = service == vxm::service::kStopped || service == vxm::service::kNotInstalled;
  });
  m_commands->SetHandler(kStopServer, [this](int) {
    m_server->Stop();
    UpdateStateButtons();
  });
  m_commands->SetUpdateHandler(kStopServer, [this](int, CCommandState& state) {
    state.enabled = m_server->State() == vxm::service::kRunning;
  });
  m_commands->SetHandler(kServerPending, [this](int) { OnServerPending(); });
  m_commands->SetUpdateHandler(kServerPending, [](int, CCommandState& state) { state.enabled = true; });
}

// The addresses are copied into the handlers here, so a later change to m_setup.web has no effect
// until the links are bound again.
void CMainFrame::BindWebLinks() {
  const std::pair<int, QString> links[] = {
      {kOnlineForum, m_setup.web.ForumPage()},   {kOnlineSupport, m_setup.web.SupportPage()},
      {kWebSite, m_setup.web.SitePage()},        {kSocialPage, m_setup.web.SocialPage()},
      {kVideoTutorials, m_setup.web.TutorialsPage()},
  };
  for (const auto& [command, page] : links) {
    m_commands->SetHandler(command, [this, page = page](int) { OpenPage(page); });
    // A page whose address the build left empty cannot open.
    m_commands->SetUpdateHandler(command,
                                 [enabled = !page.isEmpty()](int, CCommandState& state) { state.enabled = enabled; });
  }
}

void CMainFrame::OpenPage(const QString& address) {
  if (address.isEmpty()) return;
  // openUrl tells no more than success or failure, hence the fixed 0 in the log. True means that
  // the system accepted the request, not that the page has loaded.
  if (!QDesktopServices::openUrl(QUrl(address))) LOG_VXMM(LOG_SEVERE, "Execution error: %ld", 0L);
}

void CMainFrame::OnServerPending() {
  CPromptRequest request;
  request.parent = this;
  request.mainIcon = kIconInformation;
  request.mainInstruction = CMsg(625);
  request.commonButtons = kButtonOk;
  request.allowCancel = true;
  ThePrompt().Ask(request);
}

void CMainFrame::OnServerFailed(const QString& word, const QString& reason) {
  // For example, "install" gives 45903, "stop" gives 45904 and an unknown word falls through to
  // 45905. The reason is passed on to the prompt unchanged.
  const int what = word == QLatin1String("stop")                                        ? kMsgServerNotStopped
                   : word == QLatin1String("start") || word == QLatin1String("install") ? kMsgServerNotStarted
                                                                                        : kMsgServerProgramNotRun;
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(what), reason, true));
}

void CMainFrame::OnToggleLogging() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (!app) return;
  // The configuration database holds the switch for both programs' next start.
  CDBConfig* config = CDBConfig::GetDB(false, false);
  // The opposite of the present value is stored first, and the flag in memory follows on success,
  // so the two cannot part when the database is closed or refuses the write.
  if (!config || !config->IsOpen() || !config->SetLogging(!app->LoggingOn)) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kMsgLoggingNotStored), QString(), true));
    return;
  }
  app->LoggingOn = !app->LoggingOn;
  // Read once before the prompt opens: the link's text and the action after it both rest on this
  // reading, even if the server changes state while the prompt is up.
  const uint32_t service = m_server->State();
  const bool running = service == vxm::service::kRunning;
  const bool stopped = service == vxm::service::kStopped || service == vxm::service::kNotInstalled;
  CPromptRequest request;
  request.parent = this;
  request.mainIcon = kIconInformation;
  request.mainInstruction = CMsg(612);
  // LoggingOn already holds the new value here. With the server running and logging just switched
  // on, string 611 is filled with strings 532 and 609.
  request.links = {{kStartOrStopLink, FormatMsg(611, {CMsg(running ? 532 : 608), CMsg(app->LoggingOn ? 609 : 610)})}};
  request.commonButtons = kButtonOk;
  request.allowCancel = true;
  if (ThePrompt().Ask(request) != kStartOrStopLink) return;
  if (running) m_server->Stop();
  if (stopped) m_server->Start();
}

void CMainFrame::OnLoopPlayback() {
  auto* renderers = AppView<IRendererView>(&CVexmiraMediaApp::RendererView);
  if (!renderers) return;
  // The value is read back from the view for the profile, so what is saved is what the view really
  // holds.
  renderers->SetLoopPlayback(!renderers->LoopPlayback());
  CProfile::WriteInt(QString::fromLatin1(vxm::settings::kSection),
                     QString::fromLatin1(vxm::settings::kLoopRemotePlayerPlayback.key), renderers->LoopPlayback() ? 1 : 0);
}

void CMainFrame::OnLanguage(int id) {
  // The language has to be selected before the rest, as the calls below fetch their texts again.
  // Views that are absent are skipped.
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->Language().SelectLanguage(id);
  Retranslate();
  // Renames the built-in folders in the database before the views are filled again, so that a view
  // reading titles there gets the new ones.
  SetDefaultFolderTitles();
  if (auto* items = AppView<IItemView>(&CVexmiraMediaApp::ItemView)) items->PopulateView();
  if (auto* devices = AppView<IDevicesView>(&CVexmiraMediaApp::DevicesView)) devices->PopulateView();
  if (auto* status = AppView<IStatusView>(&CVexmiraMediaApp::StatusView)) status->UpdateCaptions();
  if (auto* items = AppView<CVexmiraMediaView>(&CVexmiraMediaApp::ItemView)) items->UpdateColumnCaptions();
  if (auto* renderers = AppView<CVexmiraMediaPlayerDevicesView>(&CVexmiraMediaApp::RendererView)) {
    renderers->Actions().Retranslate();
    renderers->PopulateView();
  }
  if (auto* playlist = AppView<CVexmiraMediaPlayerView>(&CVexmiraMediaApp::PlaylistView)) {
    playlist->Actions().Retranslate();
    playlist->UpdateColumnCaptions();
    playlist->PopulateView();
  }
}
