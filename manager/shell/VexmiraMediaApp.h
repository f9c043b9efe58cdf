#pragma once
// The manager's application object: one per process, made by main() after
// the QApplication. It owns what the manager runs apart from its windows (the
// language support, the single-instance lock, the worker threads, the device
// definitions, the control point and the renderer listener, the splash),
// knows the views that registered themselves, and offers the small services
// many windows use. GUI thread unless a member says otherwise.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "manager/shell/LanguageSupport.h"
#include "manager/shell/SplashFactory.h"

class CDBCtrlPoint;
class CDBMediaServerListener;
class CDevices;
class CMainFrame;
class CPlayerNotifier;
class CSingleInstance;
class CStopSignals;
class CThreadPlayerDirectory;
class CThreadRemotePlayer;
class CVXMMediaController;
class CWindowNotifier;
class CWorkerThreads;

class CVexmiraMediaApp {
public:
  // `programPath`: the running program (translations, help and the server
  // program lie beside it).
  explicit CVexmiraMediaApp(QString programPath);
  ~CVexmiraMediaApp();
  CVexmiraMediaApp(const CVexmiraMediaApp&) = delete;
  CVexmiraMediaApp& operator=(const CVexmiraMediaApp&) = delete;

  // The application object; null before main() made it and after it ended.
  static CVexmiraMediaApp* Instance();

  // Start-up: the single-instance lock, logging, the databases, the device
  // definitions, the main window (shown), the worker threads and UPnP, in
  // that order. False (said through the prompt or logged) at the first step
  // that fails; what had started stops again in ExitInstance. True also for a
  // later start that handed its activation to the running manager: then
  // EndsAtOnce() is true and no event loop is needed.
  bool InitInstance();
  bool EndsAtOnce() const { return m_endsAtOnce; }
  // Begins the ordered shutdown on a worker thread, so that the window stays
  // responsive while threads and UPnP end; the event loop quits when it is
  // done. The main window's Exit, SIGTERM, SIGINT and the end of the session
  // come here. Once.
  void StopThreads();
  // What SIGTERM, SIGINT and the end of the session do: the main window's Exit.
  void RequestExit();
  // Stops what is still running (waiting for StopThreads' worker), closes
  // the main window and every database connection, hands a pending database
  // move to the server program; returns `exitCode`.
  int ExitInstance(int exitCode);
  // The event watcher's callback (its thread): posts the folder update to
  // the folder tree for indexes 3 to 6.
  void WatchMutexCallback(int index);

  CMainFrame* MainFrame() const { return m_frame.get(); }
  CSplashFactory& Splash() { return m_splash; }
  CDevices* Devices() const { return m_devices.get(); }
  CWorkerThreads* Threads() const { return m_threads.get(); }
  // The control point; null while UPnP does not run.
  CDBCtrlPoint* ControlPoint() const { return m_ctrlPoint.get(); }
  // The remote player: the renderers the control point found, the players'
  // notifier and their directory; null before start-up made them.
  CVXMMediaController* MediaController() const { return m_controller.get(); }
  CPlayerNotifier* PlayerNotifier() const { return m_playerNotifier.get(); }
  CThreadPlayerDirectory* PlayerDirectory() const { return m_playerDirectory.get(); }
  // True when the main database did not exist before this start.
  bool FirstRun() const { return m_firstRun; }

  const QString& ProgramPath() const { return m_programPath; }
  // The folder of the program, with a trailing '/'.
  QString ProgramFolder() const;
  CLanguageSupport& Language() { return m_language; }

  // Runs `argv` (argv[0] an absolute program path; never a shell) and waits
  // up to `limit`, killing it there. True with `exitCode` set when it ran to
  // its end; false (logged, `exitCode` untouched) when it did not start, was
  // killed or died from a signal. Refused on the GUI thread. Any other thread.
  static bool executeCommandLine(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                 int& exitCode);

  // The remote-player thread of a renderer (filled by the renderer list);
  // null, logged at level 500, when it has none.
  CThreadRemotePlayer* GetThreadRemotePlayer(int64_t deviceId) const;
  void SetThreadRemotePlayer(int64_t deviceId, CThreadRemotePlayer* thread);
  std::map<int64_t, CThreadRemotePlayer*>& RemotePlayerThreads() { return m_remotePlayers; }

  // The database folder chosen on the file-locations page, handed to the
  // server program at exit; empty when none.
  QString PendingDatabaseFolder;
  // The logging switch (Tools > Enable Logging), whether this run logs (fixed
  // at start-up), and whether it is verbose.
  bool LoggingOn = false;
  bool LoggingThisRun = false;
  bool VerboseLogging = false;

  // The views, each set by the view itself; null while it does not exist.
  QPointer<QWidget> TreeView;
  QPointer<QWidget> ItemView;
  QPointer<QWidget> StatusView;
  QPointer<QWidget> DevicesView;
  QPointer<QWidget> RendererView;
  QPointer<QWidget> PlaylistView;

private:
  bool TakeInstanceLock();
  bool CheckDataFolder();
  bool ConfigureLogging();
  bool OpenDatabases();
  bool LoadDevices();
  bool CreateMainFrame(bool startMinimized);
  bool StartWorkerThreads();
  bool StartUpnp();
  void StopThreadsNow();
  void StopPlayers();
  void ReleaseRemotePlayer();
  void RunDatabaseMove();
  bool Fail(const QString& text);

  QString m_programPath;
  CLanguageSupport m_language;
  std::map<int64_t, CThreadRemotePlayer*> m_remotePlayers;
  CSplashFactory m_splash;
  std::unique_ptr<CSingleInstance> m_instance;
  std::unique_ptr<CStopSignals> m_stopSignals;
  std::unique_ptr<CDevices> m_devices;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<CWindowNotifier> m_frameNotifier;
  std::unique_ptr<CWindowNotifier> m_devicesNotifier;
  std::unique_ptr<CWorkerThreads> m_threads;
  std::unique_ptr<CPlayerNotifier> m_playerNotifier;
  std::unique_ptr<CThreadPlayerDirectory> m_playerDirectory;
  std::unique_ptr<CWindowNotifier> m_rendererNotifier;
  std::unique_ptr<CDBCtrlPoint> m_ctrlPoint;
  std::unique_ptr<CVXMMediaController> m_controller;
  std::unique_ptr<CDBMediaServerListener> m_listener;
  std::thread m_stopper;
  std::atomic<bool> m_stopBegun{false};
  bool m_endsAtOnce = false;
  bool m_firstRun = false;
  bool m_freeImage = false;
};
