#pragma once
// Fixture of the manager's tests that use the library: the manager fixture
// plus fresh main, helper and configuration databases made by the program's
// code (the manager's own connections), short retry figures, the application
// object, and a main frame with a stub service and no server program.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/NextDialog.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/VexmiraMediaApp.h"

class CManagerDBEnv : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    CDBRetryFigures figures;
    figures.slowTries = 5;
    figures.lockedTries = 10;
    figures.severeTries = 15;
    figures.maxTries = 20;
    figures.sleepMs = 1;
    figures.busyTimeoutMs = 0;
    CDBFuncs::SetRetryFigures(figures);
    m_main = CDB::GetDB(false);
    ASSERT_TRUE(m_main && m_main->IsOpen());
    ASSERT_TRUE(CDBHelper::GetDB(false) && CDBHelper::GetDB(false)->IsOpen());
    ASSERT_TRUE(CDBConfig::GetDB(false, true) && CDBConfig::GetDB(false, true)->IsOpen());
  }
  void TearDown() override {
    m_frame.reset();
    m_app.reset();
    CDBFuncs::ResetForTest();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
    CManagerTestEnv::TearDown();
  }

  CDB& Main() { return *m_main; }
  CDBHelper& Helper() { return *CDBHelper::GetDB(false); }
  std::string DataFolder() const { return DataHome() + "VexmiraMedia/"; }

  // The application object (its program beside the test's files) and the frame.
  CMainFrame& Frame(const QString& program = QString()) {
    if (!m_frame) {
      m_app = std::make_unique<CVexmiraMediaApp>(program.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                   : program);
      CMainFrameSetup setup;
      setup.service = &Service;
      setup.serverProgram = QString::fromStdString(Root() + "no-server");
      m_frame = std::make_unique<CMainFrame>(setup);
    }
    return *m_frame;
  }

  // The first column of the first row as text ("<none>" without a row).
  static std::string Text(CDBConnection& db, const std::string& sql) {
    CDBStatement st(db.Handle(), sql.c_str());
    if (st.Step() != SQLITE_ROW) return "<none>";
    return st.ColumnText(0);
  }
  static int64_t Number(CDBConnection& db, const std::string& sql) {
    CDBStatement st(db.Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }

  // Runs `act` on the next modal dialog of class `T` once it shows (within 10 s).
  template <class T>
  static void OnNextDialog(std::function<void(T&)> act) {
    managertest::OnNextDialog<T>(std::move(act));
  }

  CFakeServiceStatus Service;

private:
  CDB* m_main = nullptr;
  std::unique_ptr<CVexmiraMediaApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
};
