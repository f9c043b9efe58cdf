#pragma once
// Fixture of the helper-database tests: CDBTestEnv plus the helper file's
// path, connections of either program (one thread each, since a thread has one
// helper connection), a simulated program restart and the old-version fixture.
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBHelper.h"
#include "db/DBTestEnv.h"
#include "platform/Folders.h"

class CDBHelperTestEnv : public CDBTestEnv {
protected:
  static constexpr bool kServer = true;
  static constexpr bool kManager = false;

  std::string HelperPath() const { return DataFolder() + CDBHelper::kFileName; }

  // The calling thread's connection; the test fails when it did not open.
  CDBHelper* Helper(bool server = kServer) {
    CDBHelper* db = CDBHelper::GetDB(server);
    EXPECT_TRUE(db && db->IsOpen()) << (db ? db->OpenError() : "no connection");
    return db;
  }

  // Runs `body` with a connection of the other program (or this one) on its own thread.
  void OnThread(bool server, const std::function<void(CDBHelper&)>& body) {
    std::thread thread([&] {
      CDBHelper* db = Helper(server);
      if (db && db->IsOpen()) body(*db);
    });
    thread.join();
  }

  // As if the program started again: every connection closed, first-open work forgotten.
  void Restart() { CDBFuncs::ResetForTest(); }

  // First column of the first row as a double, exactly as stored; NaN without a row.
  double Real(const std::string& sql) const {
    CRawDB raw(HelperPath());
    sqlite3_stmt* st = nullptr;
    double value = std::nan("");
    sqlite3_prepare_v2(raw.Get(), sql.c_str(), -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return value;
  }

  // Writes the version-100 fixture into the helper file, then `extra` SQL.
  void WriteV100(const std::string& extra = "") {
    ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
    const std::string script = vxmtest::ReadFile(vxm::FolderOf(__FILE__) + "fixtures/HelperV100.sql");
    ASSERT_FALSE(script.empty());
    CRawDB raw(HelperPath());
    raw.Exec(script + extra);
  }
};
