#pragma once
// Fixture of the manager's library operations: the manager's own connections
// (main, helper, configuration) on fresh files made by the program's code,
// short retry figures, every VXMM record captured, and helpers that build a
// library with the library's own functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/RandomOrderTable.h"
#include "db/DBTestEnv.h"

class CManagerOpsTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    CRandomOrderTable::ResetForTest();
    m_main = CDB::GetDB(false);
    ASSERT_TRUE(m_main && m_main->IsOpen()) << (m_main ? m_main->OpenError() : "");
    m_helper = CDBHelper::GetDB(false);
    ASSERT_TRUE(m_helper && m_helper->IsOpen()) << (m_helper ? m_helper->OpenError() : "");
    m_config = CDBConfig::GetDB(false, true);
    ASSERT_TRUE(m_config && m_config->IsOpen()) << (m_config ? m_config->OpenError() : "");
  }
  void TearDown() override {
    CRandomOrderTable::ResetForTest();
    CDBTestEnv::TearDown();
  }

  CDB& Main() { return *m_main; }
  CDBHelper& Helper() { return *m_helper; }
  CDBConfig& Config() { return *m_config; }

  // The first column of the first row as text ("NULL", "<none>" without a row).
  static std::string Text(CDBConnection& db, const std::string& sql) {
    CDBStatement st(db.Handle(), sql.c_str());
    EXPECT_TRUE(st.IsPrepared()) << sql;
    if (st.Step() != SQLITE_ROW) return "<none>";
    return st.ColumnIsNull(0) ? "NULL" : st.ColumnText(0);
  }
  static int64_t Number(CDBConnection& db, const std::string& sql) { return std::stoll(Text(db, sql)); }
  static std::vector<int64_t> Column(CDBConnection& db, const std::string& sql) {
    std::vector<int64_t> values;
    CDBStatement st(db.Handle(), sql.c_str());
    while (st.Step() == SQLITE_ROW) values.push_back(st.ColumnInt64(0));
    return values;
  }
  void Exec(CDBConnection& db, const std::string& sql) {
    ASSERT_EQ(CDBFuncs::SQLExecute(db.Handle(), sql.c_str()), SQLITE_DONE) << sql;
  }

  // A folder stored by CDB::AddFolder; its ID.
  int64_t AddFolder(int64_t parent, const std::string& title, int type = 32, int subtype = 4,
                    const std::string& path = "", int order = 0) {
    CDBItemFolder folder;
    folder.Type = type;
    folder.Subtype = subtype;
    folder.ParentID = parent;
    folder.FolderOrder = order;
    folder.SortAttribute = 19;
    folder.Title = folder.SortTitle = title;
    folder.Path = path;
    const int64_t id = Main().AddFolder(folder);
    EXPECT_GT(id, 0) << title;
    return id;
  }
  // A file stored by CDB::AddFile in `folder` (0: none), with one stream of its type.
  int64_t AddFile(int64_t folder, int type, const std::string& title, const std::string& path = "",
                  int subtype = 0) {
    CDBItemFile file;
    file.Type = type;
    file.Subtype = subtype;
    file.Title = file.SortTitle = title;
    file.Path = path.empty() ? "/media/" + std::to_string(++m_paths) + "/" + title : path;
    file.FileName = title;
    file.FileSize = 1000;
    file.Duration = 1000000;
    auto stream = std::make_unique<CDBStream>();
    stream->Type = type == 12 ? 12 : type;
    (type == 10 ? file.AudioStreams : file.VideoStreams).push_back(std::move(stream));
    const int64_t id = Main().AddFile(file, folder);
    EXPECT_GT(id, 0) << title;
    return id;
  }
  template <class List>
  static std::vector<std::string> Titles(const List& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item->Title);
    return titles;
  }

  CDB* m_main = nullptr;
  CDBHelper* m_helper = nullptr;
  CDBConfig* m_config = nullptr;
  int m_paths = 0;
};
