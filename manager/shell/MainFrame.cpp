/*
 * Builds the main window, fills its panes and keeps its geometry, dock layout and timers. The
 * constructor replaces null seams with objects the frame owns, then makes the commands, the bars
 * and the panes in that order, because later steps use what earlier ones made. The pane table,
 * m_panes and m_paneViews share one index, and ShowPaneView makes a pane's view when it is first
 * needed. The dock layout is applied in the constructor and again after the first show, once the
 * window has its real size. A 500 ms timer reruns the command rules, and InitialPopulate starts
 * the update timer, which OnUpdateTimer then rearms.
 */
#include "manager/shell/MainFrame.h"

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <vector>
#include <QTabBar>
#include <QToolBar>

#include "kit/LogManager.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/Msg.h"
#include "manager/shell/PlaceholderViews.h"
#include "manager/shell/ColorTheme.h"
#include "manager/shell/LibraryCommands.h"
#include "manager/shell/QuickFilterEdit.h"
#include "manager/shell/Profile.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/UpdateCheck.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

using namespace vxm::settings;

constexpr int kUiTimerMs = 500;
constexpr int kFirstUpdateCheckMs = 5000;
constexpr int kUpdateCheckMs = 12 * 60 * 60 * 1000;
constexpr int kNewsDelayMs = 2000;
// Qt writes this number into the saved state, and restoreState refuses a state that carries
// another one. Raising it therefore drops the dock layouts users have stored, and SaveLayout and
// both restores must use the same value.
constexpr int kLayoutVersion = 1;
constexpr int kFirstRunShare = 80;     // per cent of the screen the first window takes
constexpr int kWidestPaneShare = 35;   // a side pane takes at most this share of its width
constexpr int kStatusPaneShare = 25;   // the bottom panes' share of its height
constexpr int kPaneMargin = 24;

// A row's position in the table is also the pane's index in m_panes and m_paneViews, and some code
// names rows by number, such as kPanes[3] for the player. Adding or moving rows means changing
// those uses, the loops that run to 4 and the array sizes in the class.
struct CPaneSpec {
  int id;
  int toggleId;
  Qt::DockWidgetArea area;
  int extent;  // width of a side pane, height of a bottom one
};
constexpr CPaneSpec kPanes[] = {
    {CMainFrame::kPaneMyFolders, vxm::cmd::kPaneMyFolders, Qt::LeftDockWidgetArea, 200},
    {CMainFrame::kPaneStatus, vxm::cmd::kPaneStatus, Qt::BottomDockWidgetArea, 220},
    {CMainFrame::kPaneDevices, vxm::cmd::kPaneDevices, Qt::BottomDockWidgetArea, 220},
    // Wide enough for the playlist's title and duration.
    {CMainFrame::kPaneRemotePlayer, vxm::cmd::kPaneRemotePlayer, Qt::RightDockWidgetArea, 270},
};

// Width the tree's first column needs with the top entry's children open, as
// a new user opens them (the default folders of each media root). The column
// is measured once: sized to its contents, every opening and closing would
// measure it again (the view measures up to a thousand rows each time).
int WidthWithRootsOpen(QTreeView& tree) {
  const QAbstractItemModel* model = tree.model();
  if (!model) return 0;
  QHeaderView& header = *tree.header();
  const QHeaderView::ResizeMode mode = header.sectionResizeMode(0);
  // Held at Fixed, a column sized to its contents is not measured again at each expansion below.
  // The previous mode is put back before the width is returned.
  header.setSectionResizeMode(0, QHeaderView::Fixed);
  // Persistent indexes stay valid if expanding a node makes the model insert rows. Only nodes
  // opened here are listed, so those that were already open stay open.
  std::vector<QPersistentModelIndex> opened;
  for (int top = 0; top < model->rowCount(); ++top) {
    const QModelIndex entry = model->index(top, 0);
    for (int row = 0; row < model->rowCount(entry); ++row) {
      const QModelIndex child = model->index(row, 0, entry);
      if (tree.isExpanded(child)) continue;
      tree.expand(child);
      opened.emplace_back(child);
    }
  }
  // QTreeView declares this method protected while its base class has it public, hence the cast.
  // The call is virtual and still runs the tree's own measurement.
  const int width = static_cast<QAbstractItemView&>(tree).sizeHintForColumn(0);
  for (const QPersistentModelIndex& index : opened) tree.collapse(index);
  header.setSectionResizeMode(0, mode);
  return width;
}

// The ids have a gap, so they are searched for: 203 gives 2 and 211 gives 3. An unknown id gives
// -1, which callers must test before they index an array.
int PaneIndex(int paneId) {
  for (int i = 0; i < 4; ++i)
    if (kPanes[i].id == paneId) return i;
  return -1;
}

int Setting(const CIntSetting& setting) {
  return CProfile::GetInt(QString::fromLatin1(kSection), QString::fromLatin1(setting.key), setting.defaultValue);
}

}  // namespace

CMainFrame::CMainFrame(const CMainFrameSetup& setup, QWidget* parent)
    : QMainWindow(parent), m_setup(setup), m_commands(new CCommandRegistry(this)),
      m_library(new CLibraryCommands(this)) {
  setObjectName(QStringLiteral("VexmiraMediaMainWindow"));
  setWindowTitle(QStringLiteral("Vexmira Media"));
  setWindowIcon(CCommandIcons::AppIcon());
  setDockOptions(AnimatedDocks | AllowTabbedDocks);
  // After these two blocks m_setup.views and m_setup.service are never null, so the other methods
  // use them without a test. Replacements belong to the frame, while pointers from the caller stay
  // borrowed and must remain valid as long as the frame uses them.
  if (!m_setup.views) {
    m_ownViews = std::make_unique<CPlaceholderViews>();
    m_setup.views = m_ownViews.get();
  }
  if (!m_setup.service) {
    m_ownService = std::make_unique<CServiceHostStatus>();
    m_setup.service = m_ownService.get();
  }
  m_server = new CServerProgram(
      m_setup.serverProgram.isEmpty() ? CServerProgram::DefaultProgramPath() : m_setup.serverProgram,
      *m_setup.service, this);
  connect(m_server, &CServerProgram::Failed, this, &CMainFrame::OnServerFailed);
  connect(m_server, &CServerProgram::RunEnded, this, [this] { UpdateCommandUi(); });
  m_updateCheck = std::make_unique<CUpdateCheck>(m_setup.web.UpdateFile(), this);
  connect(m_updateCheck.get(), &CUpdateCheck::DownloadPageWanted, this,
          [this] { OpenPage(m_setup.web.DownloadPage(m_updateCheck->CurrentVersion())); });
  // Starting a running timer begins its delay anew, so several requests within two seconds open
  // the news page once.
  connect(m_updateCheck.get(), &CUpdateCheck::ReleaseNotesWanted, this, [this] { m_newsTimer.start(kNewsDelayMs); });

  m_commands->SetTexts([this](QAction* action, int id) { ApplyTexts(action, id); });
  BindCommands();
  // Reads the server's state and creates the quick filter that BuildPanes attaches to the item
  // view, so it has to stand after m_server is made and before the panes.
  BuildBars();
  BuildPanes();
  // The stored layout goes on once the window has its size (RestorePlacement
  // and the first show), so that a maximised window's panes keep their widths.
  m_storedLayout = CProfile::GetBinary(QString::fromLatin1(kLayoutsSection), QStringLiteral("VXMLayout"));
  if (!m_storedLayout.isEmpty()) restoreState(m_storedLayout, kLayoutVersion);

  if (TrayWanted() && !TryCreateTrayIcon()) {
    m_trayRetry.setInterval(1000);
    connect(&m_trayRetry, &QTimer::timeout, this, &CMainFrame::RetryTrayIcon);
    m_trayRetry.start();
  }

  m_newsTimer.setSingleShot(true);
  connect(&m_newsTimer, &QTimer::timeout, this, [this] { OpenPage(m_setup.web.NewsPage()); });
  connect(&m_updateTimer, &QTimer::timeout, this, &CMainFrame::OnUpdateTimer);
  m_uiTimer.setInterval(kUiTimerMs);
  connect(&m_uiTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
  m_uiTimer.start();
  // Walks the panes and the toolbar, so it can run only after both have been built.
  LockLayout(Setting(kLockCurrentLayout) != 0);
  SetColorTheme(CColorTheme::Stored());
  UpdateCommandUi();
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the complete types.
CMainFrame::~CMainFrame() = default;

QDockWidget* CMainFrame::AddPane(int paneId, int toggleId, Qt::DockWidgetArea area) {
  auto* pane = new QDockWidget(CMsg(paneId), this);
  // Qt matches saved dock states to panes by object name, and Retranslate reads the title's string
  // id back from the digits: "pane201" yields 201. A change of format breaks both.
  pane->setObjectName(QStringLiteral("pane%1").arg(paneId));
  pane->setWindowIcon(CCommandIcons::Icon(toggleId));
  addDockWidget(area, pane);
  // Qt also emits this signal when a tabbed pane comes to the front, so choosing a tab for the
  // first time is enough to create its view.
  connect(pane, &QDockWidget::visibilityChanged, this, [this, paneId](bool visible) {
    if (visible) ShowPaneView(paneId);
  });
  return pane;
}

void CMainFrame::BuildPanes() {
  setCentralWidget(m_setup.views->CreateItemView(this));
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) {
    if (auto* items = dynamic_cast<IItemView*>(app->ItemView.data())) items->AttachQuickFilter(m_quickFilter);
  }
  for (int i = 0; i < 4; ++i) m_panes[i] = AddPane(kPanes[i].id, kPanes[i].toggleId, kPanes[i].area);
  // The tree, the devices and the player exist at once; the status view when first shown.
  for (int paneId : {kPaneMyFolders, kPaneDevices, kPaneRemotePlayer}) ShowPaneView(paneId);
  // Tabifying lays Devices over Status, so Status has to be raised afterwards to be the front tab.
  tabifyDockWidget(Pane(kPaneStatus), Pane(kPaneDevices));
  Pane(kPaneStatus)->raise();
  Pane(kPaneRemotePlayer)->close();
  resizeDocks({Pane(kPaneMyFolders), Pane(kPaneRemotePlayer)}, {kPanes[0].extent, kPanes[3].extent}, Qt::Horizontal);
  resizeDocks({Pane(kPaneStatus)}, {kPanes[1].extent}, Qt::Vertical);
}

void CMainFrame::ShowPaneView(int paneId) {
  const int index = PaneIndex(paneId);
  // The slots are QPointers: a view destroyed elsewhere reads as null here and is made anew, while
  // a living one is left alone.
  if (index < 0 || m_paneViews[index]) return;
  QDockWidget* pane = m_panes[index];
  QWidget* view = nullptr;
  switch (paneId) {
    case kPaneMyFolders: view = m_setup.views->CreateTreeView(pane); break;
    case kPaneStatus: view = m_setup.views->CreateStatusView(pane); break;
    case kPaneDevices: view = m_setup.views->CreateDevicesView(pane); break;
    case kPaneRemotePlayer: view = m_setup.views->CreatePlayerFrame(pane); break;
    default: break;
  }
  if (!view) return;
  m_paneViews[index] = view;
  pane->setWidget(view);
}

QDockWidget* CMainFrame::Pane(int paneId) const {
  const int index = PaneIndex(paneId);
  return index < 0 ? nullptr : m_panes[index];
}

bool CMainFrame::IsPaneInFront(int paneId) const {
  QDockWidget* pane = Pane(paneId);
  if (!pane || pane->isHidden()) return false;
  const QList<QDockWidget*> siblings = tabifiedDockWidgets(pane);
  if (siblings.isEmpty() || pane->isFloating()) return true;
  // A tabbed pane is in front when its tab is the current one of its tab bar.
  for (QTabBar* bar : findChildren<QTabBar*>()) {
    for (int i = 0; i < bar->count(); ++i) {
      // The tab is found by its text, so the pane titles must differ from one another.
      if (bar->tabText(i) == pane->windowTitle() && bar->isVisible()) return bar->currentIndex() == i;
    }
  }
  return !pane->visibleRegion().isEmpty();
}

bool CMainFrame::InitialPopulate() {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  auto* tree = app ? dynamic_cast<IFolderTreeView*>(app->TreeView.data()) : nullptr;
  if (!tree) {
    LOG_VXMM(LOG_SEVERE, "Tree view missing!");
    return false;
  }
  if (!tree->InitialPopulate()) return false;
  if (auto* devices = dynamic_cast<IDevicesView*>(app->DevicesView.data())) devices->PopulateView();
  m_updateTimer.stop();
  // A setting of 0 or an empty update address leaves the timer stopped. This point is reached only
  // after the tree has been filled.
  if (Setting(kCheckForUpdates) != 0 && !m_setup.web.update.isEmpty()) m_updateTimer.start(kFirstUpdateCheckMs);
  return true;
}

void CMainFrame::OnUpdateTimer() {
  // Stopped first so that it cannot fire again while Check runs. The restart replaces the first
  // interval of 5 seconds with 12 hours, or 43,200,000 ms, counted from the return of Check.
  m_updateTimer.stop();
  m_updateCheck->Check(true);
  m_updateTimer.start(kUpdateCheckMs);
}

bool CMainFrame::RestorePlacement(bool startMinimized) {
  const QByteArray placement = CProfile::GetBinary(QString::fromLatin1(kSection), QString::fromLatin1(kMainFrame));
  const bool applied = !placement.isEmpty() && restoreGeometry(placement);
  // A stored placement that Qt cannot apply is treated like a missing one. Minimising is tied to
  // an applied placement, so a first run ignores startMinimized.
  if (!applied) FirstRunPlacement();
  if (applied && startMinimized) setWindowState(windowState() | Qt::WindowMinimized);
  return applied;
}

// No stored placement: most of the screen, centred, with panes wide enough
// for what they show by default.
void CMainFrame::FirstRunPlacement() {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect area = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 800);
  // An available area of 1920 x 1040 gives a window of 1536 x 832, side panes of at most 537
  // pixels and bottom panes 208 high.
  const QSize size(area.width() * kFirstRunShare / 100, area.height() * kFirstRunShare / 100);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
  const int widest = size.width() * kWidestPaneShare / 100;
  // The cap wins over the minimum: in a window 500 wide it is 175, so a pane with a default of 200
  // asks for 175. A pane without a view asks for its default, within the same cap.
  const auto wanted = [widest](QWidget* view, int least) {
    int width = least;
    if (auto* tree = qobject_cast<QTreeView*>(view))
      width = std::max(width, WidthWithRootsOpen(*tree) + tree->indentation() +
                                  tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + kPaneMargin);
    else if (view)
      width = std::max(width, view->sizeHint().width());
    return std::min(width, widest);
  };
  resizeDocks({Pane(kPaneMyFolders), Pane(kPaneRemotePlayer)},
              {wanted(m_paneViews[0], kPanes[0].extent), wanted(m_paneViews[3], kPanes[3].extent)}, Qt::Horizontal);
  resizeDocks({Pane(kPaneStatus)}, {size.height() * kStatusPaneShare / 100}, Qt::Vertical);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_layoutShown) return;
  // Set on the first show, so that later ones, such as a return from the tray, do not undo what
  // the user has moved since. The restore is queued to run after this event has been handled.
  m_layoutShown = true;
  // Once more when the window has its final (maximised) size.
  if (!m_storedLayout.isEmpty())
    QMetaObject::invokeMethod(this, [this] { restoreState(m_storedLayout, kLayoutVersion); }, Qt::QueuedConnection);
}

void CMainFrame::SaveLayout() {
  // Neither value is written in this case, so whatever the profile already holds stays as it is.
  if (m_keepDefaultLayout) return;
  CProfile::WriteBinary(QString::fromLatin1(kSection), QString::fromLatin1(kMainFrame), saveGeometry());
  CProfile::WriteBinary(QString::fromLatin1(kLayoutsSection), QStringLiteral("VXMLayout"), saveState(kLayoutVersion));
}

void CMainFrame::LockLayout(bool lock) {
  const QDockWidget::DockWidgetFeatures features =
      lock ? QDockWidget::NoDockWidgetFeatures
           : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
  for (QDockWidget* pane : m_panes) pane->setFeatures(features);
  if (m_mainToolBar) m_mainToolBar->setMovable(!lock);
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == CRegisteredMessages::UpdateFolders()) {
    if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance())
      CRegisteredMessages::Post(app->TreeView.data(), CRegisteredMessages::UpdateFolders());
    return true;
  }
  if (event->type() == CRegisteredMessages::WelcomeDialog()) {
    // A hook replaces the built-in welcome flow; the two never run for the same event.
    if (WelcomeHook)
      WelcomeHook();
    else
      OnMsgWelcomeDialog();
    return true;
  }
  return QMainWindow::event(event);
}
