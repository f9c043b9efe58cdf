#pragma once
// Fixture of the tests that act in the running manager: the application's own
// start-up (device definitions, databases, the main window with its real
// views, the worker threads, the control point inside the test namespace) on
// a small library the test made first, and helpers that reach the real
// widgets the way a user does. Only the prompt seam answers; dialogs are the
// real ones, found when they show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "core/library/DBItemFile.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/MainFrame.h"
#include <QDockWidget>
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"
#include "support/MediaFixtures.h"

class CRunningManagerEnv : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    ASSERT_TRUE(m_db && m_db->IsOpen());
  }
  void TearDown() override {
    if (m_app) m_app->ExitInstance(0);
    m_app.reset();
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }

  // The manager starts on the library made so far; its window shows.
  void Start() {
    m_app = std::make_unique<CVexmiraMediaApp>(ProgramFolder() + QStringLiteral("VexmiraMedia"));
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(m_app->MainFrame(), nullptr);
    m_app->MainFrame()->WelcomeHook = [] {};
    m_app->MainFrame()->resize(1000, 580);
    m_app->MainFrame()->move(0, 0);
    m_app->MainFrame()->show();
    QApplication::setActiveWindow(m_app->MainFrame());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app->MainFrame()));
    m_app->MainFrame()->resizeDocks({m_app->MainFrame()->Pane(CMainFrame::kPaneMyFolders)}, {260}, Qt::Horizontal);
    QApplication::processEvents();
    m_db = CDB::GetDB(false);
  }

  CVexmiraMediaApp& App() { return *m_app; }
  CMainFrame& Window() { return *m_app->MainFrame(); }
  CVexmiraMediaTreeView& Tree() { return *qobject_cast<CVexmiraMediaTreeView*>(m_app->TreeView.data()); }
  CVexmiraMediaView& List() { return *qobject_cast<CVexmiraMediaView*>(m_app->ItemView.data()); }
  CDB& Db() { return *m_db; }

  int64_t Folder(int type, int64_t parent, const std::string& title, int subtype = 0, const std::string& path = "") {
    const int64_t id = m_db->InsertFolder(type, parent, 0, 19, true, title, "", subtype, 0, 0, path);
    EXPECT_GT(id, 0) << title;
    return id;
  }
  int64_t File(const std::string& title, int64_t folder, int type = 10, const std::string& path = "") {
    CDBItemFile file;
    file.Type = type;
    file.Title = file.SortTitle = file.FileName = title;
    file.Path = path.empty() ? Root() + title + ".mp3" : path;
    const int64_t id = m_db->AddFile(file, folder);
    EXPECT_GT(id, 0) << title;
    return id;
  }
  int64_t Number(const std::string& sql, CDBConnection* on = nullptr) {
    CDBStatement st((on ? on : m_db)->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }
  std::string Text(const std::string& sql) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : "<none>";
  }
  int64_t Links(int64_t folder) {
    return Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(folder));
  }

  // The main window becomes the active one again, as a window manager makes
  // it after a dialog closed or when it is clicked.
  void Activate() {
    if (QApplication::activeWindow() != &Window()) QApplication::setActiveWindow(&Window());
  }
  // The centre of the tree's entry of `folder` (viewport coordinates), shown first.
  QPoint EntryPoint(int64_t folder) {
    CVexmiraMediaTreeView& tree = Tree();
    const QModelIndex index = tree.Model().IndexOf(tree.FindItem(folder));
    tree.scrollTo(index);
    const QRect rect = tree.visualRect(index);
    return {rect.left() + std::min(rect.width() / 2, 24), rect.center().y()};
  }
  // A click on the folder's entry in the tree; the list then shows the folder.
  void ClickFolder(int64_t folder) {
    Activate();
    const QPoint at = EntryPoint(folder);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(Tree().SelectedFolderId(), folder) << at.x() << "," << at.y() << " in " << Tree().viewport()->width()
                                                 << "x" << Tree().viewport()->height();
  }
  // A point of list row `row` away from its links and its toggle line (the row scrolled into view first).
  QPoint RowPoint(int row) {
    CItemReport& report = *List().Report();
    report.scrollTo(List().Proxy()->index(row, 0));
    const QRect rect = report.visualRect(List().Proxy()->index(row, 0));
    const int x = report.header()->sectionViewportPosition(4) + 10;
    return {std::min(x, report.viewport()->width() - 10), rect.center().y()};
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Activate();
    QTest::mouseClick(List().Report()->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }

  // A key pressed in `widget` once the window's enable rules ran (its short
  // timer runs them between a user's clicks and keys).
  void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Activate();
    Window().UpdateCommandUi();
    QTest::keyClick(widget, key, modifiers);
  }
  // The menu bar's entry of command `id` chosen as a user does: each menu on
  // the way about to show (its enable rules run), then the entry. False when
  // the menus hold no such entry or it is disabled.
  bool ChooseFromMenuBar(int id) {
    Activate();
    for (QAction* top : Window().menuBar()->actions())
      if (top->menu() && Choose(top->menu(), id)) return true;
    return false;
  }
  // The popup that shows next (a context menu): its entry of command `id` is
  // chosen; when it is disabled, `disabled` is set and the menu closes.
  static void OnNextPopup(int id, bool* chosen, bool* disabled, int tries = 1000) {
    QTimer::singleShot(tries == 1000 ? 0 : 10, [=] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        if (tries > 0) OnNextPopup(id, chosen, disabled, tries - 1);
        return;
      }
      QAction* action = FindIn(menu, id);
      if (!action || !action->isEnabled()) {
        if (disabled) *disabled = action != nullptr;
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
          popup->close();
        return;
      }
      if (chosen) *chosen = true;
      menu->close();
      action->trigger();
    });
  }
  static QAction* FindIn(QMenu* menu, int id) {
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      bool isCommand = false;
      if (action->property(CCommandRegistry::kIdProperty).toInt(&isCommand) == id && isCommand) return action;
      if (action->menu())
        if (QAction* found = FindIn(action->menu(), id)) return found;
    }
    return nullptr;
  }

  // The next folder chooser (a file dialog) goes to `folder` and is accepted
  // with its "Choose" button.
  static void ChooseDirectoryNext(const std::string& folder) {
    OnNextDialog<QFileDialog>([folder](QFileDialog& chooser) {
      chooser.setDirectory(QString::fromStdString(folder));
      ClickAccept(chooser);
    });
  }
  static void ClickAccept(QFileDialog& chooser) {
    auto* box = chooser.findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) QTest::mouseClick(button, Qt::LeftButton);
  }
  // The OK button of a dialog's button box, clicked.
  static void ClickOk(QDialog& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr) QTest::mouseClick(ok, Qt::LeftButton);
  }

  // Runs `act` on the next modal dialog of class `T` once it shows (within 10 s).
  template <class T>
  static void OnNextDialog(std::function<void(T&)> act) {
    PollForDialog<T>(std::move(act), QDeadlineTimer(10000), 0);
  }
  // Handles events until `done` holds or `ms` passed; true when it holds.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

private:
  static bool Choose(QMenu* menu, int id) {
    QAction* action = FindIn(menu, id);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  // The program folder of the test: the manager's path in it, the device file beside it.
  QString ProgramFolder() {
    const std::string bin = Root() + "bin/";
    QDir().mkpath(QString::fromStdString(bin));
    const std::string devices = QFileInfo(VXM_MANAGER_EXE).absolutePath().toStdString() + "/VexmiraDevices.vxmx";
    EXPECT_TRUE(vxmtest::WriteFile(bin + "VexmiraDevices.vxmx", vxmtest::ReadFile(devices)));
    return QString::fromStdString(bin);
  }
  template <class T>
  static void PollForDialog(std::function<void(T&)> act, QDeadlineTimer deadline, int delayMs) {
    QTimer::singleShot(delayMs, [act = std::move(act), deadline]() mutable {
      if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
        act(*dialog);
        return;
      }
      if (!deadline.hasExpired()) PollForDialog<T>(std::move(act), deadline, 10);
    });
  }

  CDB* m_db = nullptr;
  std::unique_ptr<CVexmiraMediaApp> m_app;
};
