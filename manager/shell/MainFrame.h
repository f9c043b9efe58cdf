#pragma once
// The manager's main window: menu bar and "Main" toolbar with every command,
// the quick filter, four docking panes around the item list (My Folders;
// Status and Devices as tabs; Remote Player), a status bar, the tray icon, the
// server button and the update check. Most commands go to the view that owns
// them (CCommandRegistry); the frame carries out the rest. Its views come
// from a factory, the service state and the renderers from seams, so that it
// can be made on its own. GUI thread only.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <span>

#include "manager/shell/LibraryWorkers.h"
#include "manager/shell/WebAddresses.h"

class CCommandRegistry;
class CControlDeviceMute;
class CControlDevicePause;
class CControlDevicePlay;
class CControlRendererList;
class CControlServer;
class CLibraryCommands;
class CQuickFilterEdit;
class CServerProgram;
class CUpdateCheck;
class IFrameViewFactory;
class IRendererSource;
class IServiceStatus;
class QDockWidget;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolBar;
struct CMenuEntry;

// What the frame is built with; every pointer is borrowed and may be null.
struct CMainFrameSetup {
  IFrameViewFactory* views = nullptr;     // null: stand-ins that say what will be there
  IServiceStatus* service = nullptr;      // null: the service host read directly
  IRendererSource* renderers = nullptr;   // null: no media controller
  QString serverProgram;                  // empty: the server program beside the manager
  CWebAddresses web = CWebAddresses::FromBuild();
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
public:
  // Pane ids (their title strings).
  static constexpr int kPaneMyFolders = 201;
  static constexpr int kPaneStatus = 202;
  static constexpr int kPaneDevices = 203;
  static constexpr int kPaneRemotePlayer = 211;

  explicit CMainFrame(const CMainFrameSetup& setup = CMainFrameSetup(), QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The first fill of the views, once, before the window first shows; false
  // (logged) without a folder tree or when its fill failed. Arms the update check.
  bool InitialPopulate();
  // Applies the stored placement (not shown yet); true when there was one.
  bool RestorePlacement(bool startMinimized);
  // Stores placement and layout (unless the default layout is to be kept).
  void SaveLayout();
  // Panes and toolbar fixed (true) or movable.
  void LockLayout(bool lock);
  void SetKeepDefaultLayout(bool keep) { m_keepDefaultLayout = keep; }

  // Tray: create the icon (false, logged, where no tray is available); the
  // window into the tray (an ordinary minimise where there is none) and back.
  bool CreateTrayIcon();
  void MinimizeToTray();
  void OnRestore();
  QSystemTrayIcon* TrayIcon() const { return m_tray; }

  // Shows `entries` as a popup menu of the frame's commands at `globalPos`
  // (the views' context menus); returns when it closed.
  void PopupMenu(std::span<const CMenuEntry> entries, const QPoint& globalPos);
  // Runs every enable rule on the bars and the status panes (also on the timer).
  void UpdateCommandUi();
  // Reloads every text in the language in use.
  void Retranslate();

  CCommandRegistry& Commands() const { return *m_commands; }
  CQuickFilterEdit* QuickFilter() const { return m_quickFilter; }
  QDockWidget* Pane(int paneId) const;
  // The pane is open and is the front tab of its container.
  bool IsPaneInFront(int paneId) const;
  QToolBar* MainToolBar() const { return m_mainToolBar; }
  QMenu* TrayMenu() const { return m_trayMenu; }
  CControlServer* ServerControl() const { return m_serverControl; }
  CControlDevicePlay* PlayControl() const { return m_playControl; }
  CControlDevicePause* PauseControl() const { return m_pauseControl; }
  CControlDeviceMute* MuteControl() const { return m_muteControl; }
  // The renderer list of the menu bar's "Play To Device".
  CControlRendererList* RendererList() const { return m_rendererList; }
  CServerProgram& Server() const { return *m_server; }
  CUpdateCheck* UpdateChecker() const { return m_updateCheck.get(); }
  // The silent update check is due (armed by InitialPopulate).
  bool UpdateCheckArmed() const { return m_updateTimer.isActive(); }
  // The status panes' texts (Qt rich text).
  QString FolderInfoText() const;
  QString ProductText() const;

  // The worker threads the library commands and the welcome flow use (set by start-up).
  void SetWorkers(const CLibraryWorkers& workers);
  // The "Edit Metadata" dialog; true after OK.
  bool ShowEditMetadata(QWidget* parent);
  CLibraryCommands& LibraryCommands() const { return *m_library; }

  // The options sheet with every page (the Options command), and the frame's reactions to it.
  void OnOptions();
  // Applies theme `value` (outside 0..9: 0) to the whole window.
  void SetColorTheme(int value);
  // The built-in folders get their names in the language in use.
  void SetDefaultFolderTitles();
  void SetDefaultFolderKindTitle(int kind, int stringId);
  // The first-start flow: the welcome dialog and what its choices ask for.
  void OnMsgWelcomeDialog();

  // Set by the manager's start-up: its shutdown sequence (run on Exit before
  // the window closes) and the first-run welcome flow.
  std::function<void()> ShutdownHook;
  std::function<void()> WelcomeHook;

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildBars();
  void BuildMenu(QMenu* menu, std::span<const CMenuEntry> entries, size_t& at);
  void BuildMenuBar();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildPanes();
  void FirstRunPlacement();
  QDockWidget* AddPane(int paneId, int toggleId, Qt::DockWidgetArea area);
  void ShowPaneView(int paneId);
  void ApplyTexts(QAction* action, int id);
  void WatchMenu(QMenu* menu);
  void UpdateMenu(QMenu* menu);
  void UpdateStateButtons();

  void BindCommands();
  void BindPaneToggles();
  void BindServerCommands();
  void BindWebLinks();
  void OnToggleLogging();
  void OnServerPending();
  // Says why the server program could not start or stop the server.
  void OnServerFailed(const QString& word, const QString& reason);
  void OnLanguage(int id);
  void OnLoopPlayback();
  void BindLibraryCommands();
  // Shows the options sheet with `mask`; the modal result.
  int ShowOptions(uint32_t mask);
  void OnFileExit();
  void OnAppExit();
  // Timers stopped, layout saved, the shutdown sequence run; once.
  void PrepareExit();
  void OnUpdateTimer();
  void OpenPage(const QString& address);

  bool TryCreateTrayIcon();
  void RetryTrayIcon();
  bool TrayWanted() const;

  CMainFrameSetup m_setup;
  std::unique_ptr<IFrameViewFactory> m_ownViews;
  std::unique_ptr<IServiceStatus> m_ownService;
  CCommandRegistry* m_commands;
  CServerProgram* m_server;
  std::unique_ptr<CUpdateCheck> m_updateCheck;
  CLibraryCommands* m_library;

  QToolBar* m_mainToolBar = nullptr;
  CQuickFilterEdit* m_quickFilter = nullptr;
  QLabel* m_folderInfo = nullptr;
  QLabel* m_product = nullptr;
  QMenu* m_menuRoot = nullptr;  // the menu bar's popups
  QMenu* m_trayMenu = nullptr;
  QMenu* m_addDropDown = nullptr;
  QMenu* m_playToDropDown = nullptr;
  QSystemTrayIcon* m_tray = nullptr;
  CControlServer* m_serverControl = nullptr;
  CControlDevicePlay* m_playControl = nullptr;
  CControlDevicePause* m_pauseControl = nullptr;
  CControlDeviceMute* m_muteControl = nullptr;
  CControlRendererList* m_rendererList = nullptr;
  bool m_buildingPopup = false;  // a context menu's list controls are not the menu bar's

  QDockWidget* m_panes[4] = {};
  QPointer<QWidget> m_paneViews[4];

  QTimer m_uiTimer;      // enable rules
  QTimer m_updateTimer;  // the silent update check
  QTimer m_newsTimer;    // the release notes, once, after the update question
  QTimer m_trayRetry;    // the tray icon while no tray is up yet
  int m_trayTries = 0;
  uint32_t m_shownServerState = 0;
  bool m_wasMaximized = false;
  bool m_keepDefaultLayout = false;
  QByteArray m_storedLayout;  // the dock layout of the last session
  bool m_layoutShown = false;
  bool m_exiting = false;
};
