// Start-up of the manager (CVexmiraMediaApp::InitInstance and its steps).
#include <unistd.h>

#include <FreeImage.h>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>

#include <cstdio>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBLibraryConnection.h"
#include "core/db/ProgramLogging.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/VXMMediaController.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WorkerThreads.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "manager/dialogs/DlgIncompatibleFiles.h"
#include "manager/player/PlayerNotifier.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/SingleInstance.h"
#include "manager/shell/StopSignals.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/shell/WindowNotifier.h"
#include "manager/views/VexmiraMediaTreeView.h"

namespace {

using namespace vxm::settings;

constexpr bool kManagerSide = false;
constexpr const char* kInitInstance = "CVexmiraMediaApp::InitInstance";
constexpr SLogFileNames kLogFiles{"VexmiraMediaLog_", "VexmiraMediaTranscoder_"};
constexpr int kStringInitializing = 477;
constexpr int kStringLoadingDevices = 478;
constexpr int kStringOpeningDatabases = 479;
constexpr int kStringLoadingFinished = 480;
constexpr int kStringStartingUpnp = 481;

int Setting(const CIntSetting& setting) {
  return CProfile::GetInt(QString::fromLatin1(kSection), QString::fromLatin1(setting.key), setting.defaultValue);
}

void ShowError(const QString& text) {
  ThePrompt().Ask(CPromptRequest::MessageBox(nullptr, text, vxm::prompt::kIconError, vxm::prompt::kButtonOk));
}

// The day the program was built, from the compiler's "Mmm dd yyyy".
QDate BuildDate() {
  return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
}

}  // namespace

bool CVexmiraMediaApp::Fail(const QString& text) {
  m_splash.Close(nullptr);
  LOG_VXMM(LOG_SEVERE, "%s", text.toUtf8().constData());
  ShowError(text);
  return false;
}

bool CVexmiraMediaApp::InitInstance() {
  CDBFuncs::SetDefaultLocale();
  if (!TakeInstanceLock()) return m_endsAtOnce;
  if (!CheckDataFolder() || !ConfigureLogging()) return false;
  m_freeImage = true;
  FreeImage_Initialise(FALSE);
  m_language.LoadBestLanguage();
  const bool startMinimized = Setting(kStartMinimized) != 0;
  const bool showSplash = !startMinimized && Setting(kShowSplashWhileLoading) != 0;
  m_firstRun = !QFile::exists(QString::fromStdString(CDBLibraryConnection::DatabaseFolder(kManagerSide) + CDB::kFileName));
  CDB* db = CDB::GetDB(kManagerSide);
  if (!db || !db->IsOpen()) return Fail(QStringLiteral("Failed to open the main database!"));
  const QDate built = BuildDate();
  LOG_VXMM(LOG_INFO, "Version build date: %04d/%02d/%02d", built.year(), built.month(), built.day());
  if (!m_splash.Create(showSplash)) return Fail(QStringLiteral("Failed to create splash screen"));
  m_splash.SetTexts(QStringLiteral("Vexmira Media"), QStringLiteral("Welcome!"), CMsg(kStringInitializing));
  m_splash.Raise();
  if (!LoadDevices() || !OpenDatabases() || !CreateMainFrame(startMinimized)) return false;
  if (!StartWorkerThreads()) {  // the failing thread's text is in the log
    m_splash.Close(nullptr);
    return false;
  }
  if (!StartUpnp()) return false;
  m_splash.SetStatusText(CMsg(kStringLoadingFinished));
  m_splash.Close(m_frame.get());
  if (m_firstRun)
    CRegisteredMessages::Post(m_frame.get(), CRegisteredMessages::WelcomeDialog());
  else
    db->ResetRemotePlayerFiles();
  return true;
}

// A later start asks the running manager to come to the front and ends (true
// with m_endsAtOnce), before it opens a database or a log file.
bool CVexmiraMediaApp::TakeInstanceLock() {
  m_instance = std::make_unique<CSingleInstance>();
  switch (m_instance->Acquire()) {
    case CSingleInstance::EResult::kFirst: break;
    case CSingleInstance::EResult::kOtherAsked: m_endsAtOnce = true; return false;
    case CSingleInstance::EResult::kOtherNotFound:
      ShowError(QStringLiteral("Another instance of Vexmira Media is running, but cannot be found! Please check "
                               "other user accounts on this machine."));
      m_endsAtOnce = true;
      return false;
    case CSingleInstance::EResult::kNoLock:
      ShowError(QStringLiteral("No private runtime folder for the lock of Vexmira Media (XDG_RUNTIME_DIR must be a "
                               "folder only you can open)."));
      return false;
  }
  QObject::connect(m_instance.get(), &CSingleInstance::ActivationRequested, [this] {
    if (m_frame && !m_stopBegun.load()) BringWindowToFront(m_frame.get());
  });
  m_stopSignals = std::make_unique<CStopSignals>();
  if (!m_stopSignals->Install()) return false;
  QObject::connect(m_stopSignals.get(), &CStopSignals::StopRequested, [this](int) { RequestExit(); });
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    gui->setQuitOnLastWindowClosed(false);  // the shutdown ends the event loop when it is done
    QObject::connect(gui, &QGuiApplication::commitDataRequest, m_instance.get(),
                     [this](QSessionManager&) { RequestExit(); });
    // An event loop ended some other way still runs the Exit (ExitInstance waits for it).
    QObject::connect(gui, &QCoreApplication::aboutToQuit, m_instance.get(), [this] { RequestExit(); });
  }
  return true;
}

bool CVexmiraMediaApp::CheckDataFolder() {
  const std::string folder = CDBConfig::GetDBPath();
  if (folder.empty() || access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
    ShowError(QStringLiteral("The data folder %1 cannot be written to!").arg(QString::fromStdString(folder)));
    return false;
  }
  return true;
}

// The database chooses between off and normal logging; the preference
// "logSetting" can turn it on (1) or make it verbose (2).
bool CVexmiraMediaApp::ConfigureLogging() {
  const std::string logs = CDBFuncs::GetLogsPath();
  CDBConfig* config = CDBConfig::GetDB(kManagerSide, false);
  if (!config || !config->IsOpen()) {
    ShowError(QStringLiteral("Failed to open the config db!"));
    return false;
  }
  LoggingOn = config->GetLogging();
  const int logSetting = Setting(kLogSetting);
  if (logSetting == 1 || logSetting == 2) LoggingOn = true;
  VerboseLogging = logSetting == 2;
  CDBConfig::CloseDB(false);
  LoggingThisRun = LoggingOn;
  CProgramLogging::Configure(LoggingOn, VerboseLogging, logs, kLogFiles);
  CProgramLogging::Banner(kInitInstance, "================= Vexmira Media GUI =================",
                          m_programPath.toStdString());
  config = CDBConfig::GetDB(kManagerSide, true);  // its migrations run once logging is set
  if (!config || !config->IsOpen()) {
    ShowError(QStringLiteral("Failed to open the config db!"));
    return false;
  }
  return true;
}

bool CVexmiraMediaApp::LoadDevices() {
  m_splash.SetStatusText(CMsg(kStringLoadingDevices));
  m_devices = std::make_unique<CDevices>();
  if (!m_devices->Loaded) return Fail(QStringLiteral("Failed to load device definitions!"));
  return true;
}

bool CVexmiraMediaApp::OpenDatabases() {
  m_splash.SetStatusText(CMsg(kStringOpeningDatabases));
  CDBHelper* helper = CDBHelper::GetDB(kManagerSide);
  if (!helper || !helper->IsOpen()) return Fail(QStringLiteral("Failed to open the helper database!"));
  return true;
}

// The window is made hidden, filled, placed and then shown.
// The Remote Player pane is made with the frame; its directory gets the
// media controller once UPnP starts.
bool CVexmiraMediaApp::CreateMainFrame(bool startMinimized) {
  m_playerNotifier = std::make_unique<CPlayerNotifier>(nullptr);
  m_playerDirectory = std::make_unique<CThreadPlayerDirectory>(nullptr, m_devices.get(), *m_playerNotifier);
  CMainFrameSetup setup;
  setup.renderers = m_playerDirectory.get();
  setup.serverProgram = ProgramFolder() + QStringLiteral("VexmiraMediaServer");  // beside this program
  m_frame = std::make_unique<CMainFrame>(setup);
  m_frame->ShutdownHook = [this] { StopThreads(); };
  m_frame->Commands().SetHandler(vxm::cmd::kPrepareFiles, [this](int) {
    CDlgIncompatibleFiles dialog(*m_devices, m_frame.get());
    dialog.exec();
  });
  m_playerNotifier->SetOwner(m_frame.get());
  m_frameNotifier = std::make_unique<CWindowNotifier>(m_frame.get());
  m_devicesNotifier = std::make_unique<CWindowNotifier>(DevicesView.data());
  m_rendererNotifier = std::make_unique<CWindowNotifier>(RendererView.data());
  m_splash.Raise();
  // The tree's first fill tells its progress on the splash's status line.
  auto* tree = qobject_cast<CVexmiraMediaTreeView*>(TreeView.data());
  if (tree) tree->SplashStatus = [this](const QString& status) { m_splash.SetStatusText(status); };
  const bool populated = m_frame->InitialPopulate();
  if (tree) tree->SplashStatus = nullptr;
  if (!populated) return Fail(QStringLiteral("Failed to populate main window!"));
  const bool placed = m_frame->RestorePlacement(startMinimized);
  if (startMinimized)
    m_frame->showMinimized();
  else
    m_frame->show();  // in the restored placement when there was one
  if ((startMinimized || !placed) && Setting(kMinimizeToSystemTray) != 0) m_frame->MinimizeToTray();
  m_frame->update();
  return true;
}

// The manager starts the event watcher first: the others hand it their change events.
bool CVexmiraMediaApp::StartWorkerThreads() {
  using EThread = CWorkerThreads::EThread;
  static constexpr CWorkerThreads::SStep kOrder[] = {
      {EThread::kWatcher, "Failed to start mutex watching thread!"},
      {EThread::kCriteria, "Failed to start file criteria queue thread!"},
      {EThread::kTranscoders, "Failed to start transcoders thread!"},
      {EThread::kFileQueue, "Failed to start file queue thread!"},
      {EThread::kFolderQueue, "Failed to start process folders thread!"},
      {EThread::kFolderWatcher, "Failed to start folder update thread!"},
      {EThread::kStreamingStatus, "Failed to start streaming status thread!"},
      {EThread::kTranscodingFolder, "Failed to start transcoding folder size thread!"},
      {EThread::kOnlineQueue, "Failed to start online queue thread!"},
  };
  m_threads = std::make_unique<CWorkerThreads>(kManagerSide, *m_devices, [this] {
    return std::make_unique<CThreadWatchMutex>(m_frameNotifier.get(), m_devicesNotifier.get(),
                                               [this](int index) { WatchMutexCallback(index); });
  });
  if (!m_threads->Start(kOrder)) return false;
  // The library commands of the window hand their work to these threads.
  if (m_frame)
    m_frame->SetWorkers({m_threads->FileQueue(), m_threads->FolderQueue(), m_threads->Criteria(),
                         m_threads->Watcher(), m_threads->FolderWatcher()});
  return true;
}

// The manager's own control point (a search port it cannot bind is put to
// the user), the media controller, then the listener that records the devices
// it finds; the Devices pane and the renderer list hear of every change.
bool CVexmiraMediaApp::StartUpnp() {
  m_splash.SetStatusText(CMsg(kStringStartingUpnp));
  m_ctrlPoint = std::make_unique<CDBCtrlPoint>(CDBCtrlPoint::DefaultOptions(),
                                               [this](int port) { return AskSearchPort(m_frame.get(), port); });
  m_controller = std::make_unique<CVXMMediaController>(*m_ctrlPoint, *m_devices);
  m_ctrlPoint->AddListener(m_controller.get());
  if (m_playerDirectory) m_playerDirectory->SetController(m_controller.get());
  if (const int result = m_ctrlPoint->Start(); result != KIT_SUCCESS) {
    LOG_VXMM(LOG_SEVERE, "NPT_CHECK failed, result=%d (%s) [%s]", result, KitResultText(result),
             "(m_pUpnp->Start())");
    m_splash.Close(nullptr);
    return false;
  }
  m_listener = std::make_unique<CDBMediaServerListener>(*m_devices, kManagerSide);
  m_listener->SetDevicesChanged([devices = m_devicesNotifier.get(), renderers = m_rendererNotifier.get()] {
    devices->Post(CRegisteredMessages::kUpdateDevices);
    if (renderers) renderers->Post(CRegisteredMessages::kUpdateDevices);
  });
  m_ctrlPoint->AddListener(m_listener.get());
  return true;
}

// As the Exit command does: the frame saves its layout, then the shutdown runs.
void CVexmiraMediaApp::RequestExit() {
  if (m_frame && !m_stopBegun.load())
    m_frame->Commands().Execute(vxm::cmd::kAppExit);
  if (!m_stopBegun.load()) StopThreads();  // no frame, or its Exit is disabled
}

void CVexmiraMediaApp::WatchMutexCallback(int index) {
  // Through the frame, which hands it to the folder tree: a view pointer is
  // the GUI thread's to read.
  if (index >= 3 && index <= 6 && m_frameNotifier) m_frameNotifier->Post(CRegisteredMessages::kUpdateFolders);
}
