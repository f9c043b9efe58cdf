// The main frame's command bars: menu bar, "Main" toolbar, the tray menu and
// the toolbar's drop-downs built from the menu table, the status bar panes,
// and the passes of the enable rules over them.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "core/db/DBFuncs.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/ControlDeviceMute.h"
#include "manager/shell/ControlDevicePause.h"
#include "manager/shell/ControlDevicePlay.h"
#include "manager/shell/ControlLanguageList.h"
#include "manager/shell/ControlParentalRatings.h"
#include "manager/shell/ControlRendererList.h"
#include "manager/shell/ControlServer.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/Msg.h"
#include "manager/shell/QuickFilterEdit.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/StringTable.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ReadableColours.h"

namespace {

using namespace vxm::cmd;

// The "Main" toolbar, in order; 0 a separator.
constexpr int kMainToolBar[] = {kAddDropDown, 0, kProperties, kDelete, kUpdateFolder, 0, kBack, kUp, 0, kPlayLocally,
                                kPlayToDeviceDropDown, 0, kTranscode, 0, kServerControl, 0, kQuickFilter};

constexpr int kRightPadding = 30;

// The prompt and the tooltip of a command string ("prompt\ntooltip").
bool CommandString(int id, QString& prompt, QString& tip) {
  // The text is split at the first line break: "Open the folder\nOpen" gives the prompt "Open the
  // folder" and the tip "Open". Without a break both get the whole text, and when the lookup fails
  // both stay untouched.
  QString text;
  if (!CStringTable::Instance().Lookup(id, text)) return false;
  const qsizetype lineBreak = text.indexOf(u'\n');
  prompt = lineBreak < 0 ? text : text.left(lineBreak);
  tip = lineBreak < 0 ? text : text.mid(lineBreak + 1);
  return true;
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// Serves as the text callback of the command registry and runs again for each registered action in
// Retranslate, so it must bear repeated calls. An action without a menu text shows its tip
// instead, and an icon already set is kept.
void CMainFrame::ApplyTexts(QAction* action, int id) {
  QString prompt, tip;
  const bool described = CommandString(id, prompt, tip);
  const QString text = CMenuTable::MenuText(id);
  action->setText(text.isEmpty() ? tip : text);
  if (described) {
    action->setIconText(tip);
    action->setToolTip(tip);
    action->setStatusTip(prompt);
  }
  if (action->icon().isNull()) action->setIcon(CCommandIcons::Icon(id));
  // The pane toggles show their check mark in menus, not their picture.
  const bool toggle = id == vxm::cmd::kPaneMyFolders || id == vxm::cmd::kPaneStatus || id == vxm::cmd::kPaneDevices ||
                      id == vxm::cmd::kPaneRemotePlayer;
  action->setIconVisibleInMenu(!action->icon().isNull() && !toggle);
  const QKeySequence shortcut = CMenuTable::Shortcut(id);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

// Turns a flat table into nested menus by recursion, with `at` as the one read position shared by
// all levels. For Begin, Command, End, Begin the inner call starts at 1 and returns at 2, still on
// the End, and the loop of the outer call then steps to 3. Callers start with `at` at 0.
void CMainFrame::BuildMenu(QMenu* menu, std::span<const CMenuEntry> entries, size_t& at) {
  for (; at < entries.size(); ++at) {
    const CMenuEntry& entry = entries[at];
    switch (entry.kind) {
      case EMenuEntry::kBegin: {
        QMenu* popup = menu->addMenu(CMenuTable::Text(entry));
        BuildMenu(popup, entries, ++at);
        WatchMenu(popup);
        break;
      }
      case EMenuEntry::kEnd: return;
      case EMenuEntry::kCommand: {
        // The registry's action is shared between menus and toolbar, so renaming it for one menu
        // would rename it everywhere. The comparison relies on its text already being in the
        // language of the table.
        QAction* shared = m_commands->Action(entry.id);
        // A command named otherwise in this menu gets an action of its own.
        if (shared && shared->text() != CMenuTable::Text(entry)) {
          QAction* own = m_commands->MakeAction(entry.id, menu);
          own->setText(CMenuTable::Text(entry));
          shared = own;
        }
        menu->addAction(shared);
        break;
      }
      case EMenuEntry::kSeparator: menu->addSeparator(); break;
      case EMenuEntry::kPlaceholder: {
        QAction* placeholder = menu->addAction(CMenuTable::Text(entry));
        // The list controls get the placeholder action that marks their place in the menu.
        // UpdateMenu finds them again as direct children of the menu, which is why no pointer is
        // needed here except for the menu bar's renderer list.
        if (entry.id == kPlayToDevicePlaceholder) {
          auto* list = new CControlRendererList(*m_commands, menu, placeholder, m_setup.renderers);
          if (menu != m_playToDropDown && !m_buildingPopup) m_rendererList = list;
        } else if (entry.id == kParentalPlaceholder) {
          new CControlParentalRatings(*m_commands, menu, placeholder);
        } else if (entry.id == kLanguagePlaceholder) {
          CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
          new CControlLanguageList(*m_commands, menu, placeholder, app ? &app->Language() : nullptr);
        }
        break;
      }
      case EMenuEntry::kControl:
        // These actions belong to controls that BuildBars creates before it builds the first menu;
        // an earlier call would go through a null pointer.
        if (entry.id == kPlayerPlay) menu->addAction(m_playControl->Action());
        if (entry.id == kPlayerPause) menu->addAction(m_pauseControl->Action());
        if (entry.id == kPlayerMute) menu->addAction(m_muteControl->Action());
        break;
    }
  }
}

// Each popup announces its own opening, so BuildMenu connects the submenus it makes and its
// callers connect the menus they pass in. The menu bar's root is not connected because it is never
// shown itself.
void CMainFrame::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
}

void CMainFrame::UpdateMenu(QMenu* menu) {
  // The lists are laid out before the actions are fetched, so that entries they add now also pass
  // through the enable rules.
  for (CListControl* list : menu->findChildren<CListControl*>(Qt::FindDirectChildrenOnly)) list->Layout();
  m_commands->UpdateActions(menu->actions());
  // A disabled entry that says why shows it when pointed at.
  const QList<QAction*> actions = menu->actions();
  // Qt can switch tooltips only for a whole menu, so a single entry with a reason turns them on
  // for its neighbours too.
  menu->setToolTipsVisible(std::any_of(actions.begin(), actions.end(), [](const QAction* action) {
    return !action->property(CCommandRegistry::kReasonProperty).toString().isEmpty();
  }));
  UpdateStateButtons();
}

void CMainFrame::BuildMenuBar() {
  // The bar is emptied before the old popups are deleted, and m_rendererList is reset because its
  // list goes with them.
  menuBar()->clear();
  m_rendererList = nullptr;
  delete m_menuRoot;
  auto* root = m_menuRoot = new QMenu(this);
  const std::span<const CMenuEntry> entries = CMenuTable::MenuBar();
  size_t at = 0;
  BuildMenu(root, entries, at);
  // The root is only a holder: its popups are hung into the menu bar but remain its children, so
  // deleting it frees them. Each top-level table entry must open a submenu, since its menu is used
  // without a null test.
  for (QAction* top : root->actions()) menuBar()->addMenu(top->menu());
}

void CMainFrame::BuildToolBar() {
  m_mainToolBar = addToolBar(QStringLiteral("Main"));
  m_mainToolBar->setObjectName(QStringLiteral("toolbarMain"));
  m_mainToolBar->setIconSize(QSize(16, 16));
  m_mainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (int id : kMainToolBar) {
    if (id == 0) {
      m_mainToolBar->addSeparator();
    } else if (id == kServerControl) {
      m_mainToolBar->addAction(m_serverControl->Action());
    } else if (id == kQuickFilter) {
      m_mainToolBar->addWidget(m_quickFilter);
    } else {
      QAction* action = m_commands->Action(id);
      m_mainToolBar->addAction(action);
      // Only the two drop-down commands get a menu. With InstantPopup a click anywhere on the
      // button opens it rather than triggering the command.
      QMenu* dropDown = id == kAddDropDown ? m_addDropDown : id == kPlayToDeviceDropDown ? m_playToDropDown : nullptr;
      if (!dropDown) continue;
      action->setMenu(dropDown);
      if (auto* button = qobject_cast<QToolButton*>(m_mainToolBar->widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
    }
  }
}

void CMainFrame::BuildStatusBar() {
  m_folderInfo = new QLabel(this);
  m_folderInfo->setObjectName(QStringLiteral("paneFolderInfo"));
  m_folderInfo->setTextFormat(Qt::RichText);
  m_folderInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_folderInfo->setContentsMargins(0, 0, kRightPadding, 0);
  m_product = new QLabel(this);
  m_product->setObjectName(QStringLiteral("paneProduct"));
  m_product->setTextFormat(Qt::RichText);
  // Permanent widgets sit at the right end and are not covered by temporary messages, so command
  // prompts leave both panes visible.
  statusBar()->addPermanentWidget(m_folderInfo);
  statusBar()->addPermanentWidget(m_product);
}

// The order matters: the controls and the quick filter come first because menus and toolbar take
// them in, and the drop-downs exist before BuildToolBar attaches them. BuildMenu also compares
// against m_playToDropDown, which must be set by then.
void CMainFrame::BuildBars() {
  m_quickFilter = new CQuickFilterEdit(this);
  m_serverControl = new CControlServer(*m_commands, this);
  m_playControl = new CControlDevicePlay(*m_commands, this);
  m_pauseControl = new CControlDevicePause(*m_commands, this);
  m_muteControl = new CControlDeviceMute(*m_commands, this);
  m_serverControl->SetState(m_server->State());

  m_addDropDown = new QMenu(this);
  m_playToDropDown = new QMenu(this);
  m_trayMenu = new QMenu(this);
  for (QMenu* menu : {m_addDropDown, m_playToDropDown, m_trayMenu}) WatchMenu(menu);
  size_t at = 0;
  BuildMenu(m_addDropDown, CMenuTable::AddDropDown(), at);
  at = 0;
  BuildMenu(m_playToDropDown, CMenuTable::PlayToDeviceDropDown(), at);
  at = 0;
  BuildMenu(m_trayMenu, CMenuTable::TrayMenu(), at);
  m_trayMenu->setDefaultAction(m_commands->Action(kRestore));

  BuildMenuBar();
  BuildToolBar();
  BuildStatusBar();
  // A command's prompt in the status bar ends with the command.
  connect(menuBar(), &QMenuBar::triggered, statusBar(), &QStatusBar::clearMessage);
  connect(m_mainToolBar, &QToolBar::actionTriggered, statusBar(), &QStatusBar::clearMessage);
}

void CMainFrame::UpdateStateButtons() {
  const uint32_t serverState = m_server->State();
  m_serverControl->SetState(serverState);
  m_serverControl->Update();
  // Runs on each timer pass and menu opening, so the status view is refreshed only when the state
  // differs from the one last seen. The new state is recorded even if there is no status view.
  if (serverState != m_shownServerState) {
    // The status page follows at once, not at its next refresh.
    m_shownServerState = serverState;
    CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
    if (auto* status = app ? dynamic_cast<IStatusView*>(app->StatusView.data()) : nullptr) status->RefreshStatus();
  }
  for (CStateButton* button : std::initializer_list<CStateButton*>{m_playControl, m_pauseControl, m_muteControl}) {
    // The button is passed along with its command id, so the rule can take it into account; only
    // the enabled flag of the result is used here.
    const CCommandState state = m_commands->State(button->CommandId(), button);
    button->Action()->setEnabled(state.enabled);
  }
}

void CMainFrame::UpdateCommandUi() {
  // Needs both status labels and all state buttons, so the constructor calls it only after the
  // bars are built.
  m_commands->UpdateActions(m_commands->Actions());
  UpdateStateButtons();
  m_folderInfo->setText(FolderInfoText());
  m_product->setText(ProductText());
}

QString CMainFrame::FolderInfoText() const {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  const auto* tree = app ? dynamic_cast<const IFolderTreeView*>(app->TreeView.data()) : nullptr;
  int64_t folders = 0, files = 0;
  // Without a tree or a count from it the general text 437 is shown. Otherwise 3 folders and 12
  // files give both parts, 0 and 12 only the file part, and 0 and 0 the text 572. Message texts
  // are escaped because the label reads them as HTML.
  if (!tree || !tree->GetSelectedFolderCounts(folders, files)) return Escaped(CMsg(437));
  auto count = [](int64_t n) { return QString::fromStdString(CDBFuncs::GetInt64Text(n)); };
  const QString folderPart = QStringLiteral("%1: <b>%2</b>").arg(Escaped(CMsg(512)), count(folders));
  const QString filePart = QStringLiteral("%1: <b>%2</b>").arg(Escaped(CMsg(520)), count(files));
  if (folders > 0 && files > 0) return folderPart + QStringLiteral(", ") + filePart;
  if (files > 0) return filePart;
  if (folders > 0) return folderPart;
  return Escaped(CMsg(572));
}

// Built anew on each UpdateCommandUi pass with the current palette, so a change of theme reaches
// the text without a call of its own.
QString CMainFrame::ProductText() const {
  QString text = QStringLiteral("<b><span style=\"color:#365f91\">Vexmira Media</span></b>");
  if (!m_setup.web.site.isEmpty())
    text += QStringLiteral(" <span style=\"color:#888888\">%1</span>").arg(Escaped(m_setup.web.site));
  // The designed colours, kept readable on the status bar of the theme in use.
  return CReadableColours::AdjustHtml(text, {palette().color(QPalette::Window)});
}

void CMainFrame::Retranslate() {
  // The actions get their new texts before the menu bar is rebuilt. In the other order BuildMenu
  // would find old texts that differ from the table and give those commands separate actions.
  for (QAction* action : m_commands->Actions()) ApplyTexts(action, action->property(CCommandRegistry::kIdProperty).toInt());
  for (CStateButton* button : std::initializer_list<CStateButton*>{m_serverControl, m_playControl, m_pauseControl,
                                                                   m_muteControl})
    button->Retranslate();
  m_quickFilter->Retranslate();
  BuildMenuBar();
  for (QDockWidget* pane : m_panes) pane->setWindowTitle(CMsg(pane->objectName().mid(4).toInt()));
  UpdateCommandUi();
}

void CMainFrame::PopupMenu(std::span<const CMenuEntry> entries, const QPoint& globalPos) {
  QMenu popup(this);
  size_t at = 0;
  // Keeps the popup's renderer list out of m_rendererList. The popup lives on the stack and takes
  // its children with it on return, which would leave that pointer dangling.
  m_buildingPopup = true;
  BuildMenu(&popup, entries, at);
  m_buildingPopup = false;
  WatchMenu(&popup);
  popup.exec(globalPos);
}
