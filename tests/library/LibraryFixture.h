#pragma once
// A fresh main database per test (with its default folder tree) on the test
// thread's connection, and helpers that write synthetic library rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFolder.h"
#include "core/library/RandomOrderTable.h"
#include "support/TestEnv.h"

// The columns of one synthetic file; unset numbers stay 0 (Parental NULL).
struct SFileRow {
  int type = 10;
  std::string title;
  double dateAdded = 0;
  int rating = 0;
  int parental = -1;  // -1: NULL
  double dateLastPlayed = 0;
  int year = 0;
  std::string path;  // "" for a made-up unique path

  SFileRow& Added(double value) { dateAdded = value; return *this; }
  SFileRow& Rated(int value) { rating = value; return *this; }
  SFileRow& Parental(int value) { parental = value; return *this; }
  SFileRow& Played(double value) { dateLastPlayed = value; return *this; }
  SFileRow& Year(int value) { year = value; return *this; }
  SFileRow& Path(std::string value) { path = std::move(value); return *this; }
};

inline SFileRow Row(int type, std::string title) {
  SFileRow row;
  row.type = type;
  row.title = std::move(title);
  return row;
}

class CLibraryTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    CDBFuncs::ResetForTest();
    CRandomOrderTable::ResetForTest();
    m_conn = CDB::GetDB(true);
    ASSERT_TRUE(m_conn && m_conn->IsOpen()) << (m_conn ? m_conn->OpenError() : "no connection");
    m_db = m_conn->Handle();
  }
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CRandomOrderTable::ResetForTest();
    CTestEnv::TearDown();
  }

  CDB& Db() { return *m_conn; }
  void Exec(const std::string& sql, int expected = SQLITE_DONE) {
    EXPECT_EQ(CDBFuncs::SQLExecute(m_db, sql.c_str()), expected) << sql;
  }
  // The first column of the first row, as text ("" without a row).
  std::string One(const std::string& sql) {
    CDBStatement st(m_db, sql.c_str());
    EXPECT_TRUE(st.IsPrepared()) << sql;
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
  }
  int64_t Number(const std::string& sql) { return std::stoll("0" + One(sql)); }
  // The first column of every row; `ok` false when the SQL did not prepare or run.
  std::vector<int64_t> Ids(const std::string& sql, bool* ok = nullptr) {
    std::vector<int64_t> ids;
    CDBStatement st(m_db, sql.c_str());
    int rc = SQLITE_ERROR;
    if (st.IsPrepared())
      while ((rc = st.Step()) == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
    if (ok) *ok = rc == SQLITE_DONE;
    return ids;
  }

  int64_t AddFile(const SFileRow& row) {
    CDBStatement st(m_db,
                    "INSERT INTO Files (Type,Path,Title,SortTitle,DateAdded,Rating,Parental,DateLastPlayed,"
                    "Year,FileSize,Duration,Bitrate,PlayCount,Month,TrackOrder,DateCreated,DateModified) "
                    "VALUES(?1,?2,?3,?3,?4,?5,?6,?7,?8,1,1,1,0,0,0,0.0,0.0)");
    st.BindInt(1, row.type);
    st.BindText(2, row.path.empty() ? "/media/" + std::to_string(++m_files) : row.path);
    st.BindText(3, row.title);
    st.BindDouble(4, row.dateAdded);
    st.BindInt(5, row.rating);
    if (row.parental >= 0) st.BindInt(6, row.parental);
    st.BindDouble(7, row.dateLastPlayed);
    st.BindInt(8, row.year);
    EXPECT_EQ(st.Step(), SQLITE_DONE);
    return sqlite3_last_insert_rowid(m_db);
  }
  // Links `fileId` to the metadata value (made when missing).
  void AddMetadata(int64_t fileId, int dataType, const std::string& value) {
    CDBStatement find(m_db, "SELECT ID FROM Metadata WHERE DataType=?1 AND Data=?2");
    find.BindInt(1, dataType);
    find.BindText(2, value);
    int64_t id = 0;
    if (find.Step() == SQLITE_ROW) {
      id = find.ColumnInt64(0);
    } else {
      CDBStatement insert(m_db, "INSERT INTO Metadata VALUES(NULL, ?1, ?2)");
      insert.BindInt(1, dataType);
      insert.BindText(2, value);
      EXPECT_EQ(insert.Step(), SQLITE_DONE);
      id = sqlite3_last_insert_rowid(m_db);
    }
    CDBStatement link(m_db, "INSERT INTO MetadataToFiles VALUES(?1, ?2)");
    link.BindInt64(1, id);
    link.BindInt64(2, fileId);
    EXPECT_EQ(link.Step(), SQLITE_DONE);
  }
  void AddStream(int64_t fileId, int type, int width, int height) {
    CDBStatement st(m_db, "INSERT INTO FileStreams (FileID,Type,Width,Height) VALUES(?1,?2,?3,?4)");
    st.BindInt64(1, fileId);
    st.BindInt(2, type);
    st.BindInt(3, width);
    st.BindInt(4, height);
    EXPECT_EQ(st.Step(), SQLITE_DONE);
  }

  // Loads a folder row with its rules and statements, as browsing does.
  std::unique_ptr<CDBItemFolder> LoadFolder(int64_t id) {
    CDBStatement st(m_db, "SELECT * FROM Folders WHERE ID=?1");
    st.BindInt64(1, id);
    if (st.Step() != SQLITE_ROW) return nullptr;
    auto folder = std::make_unique<CDBItemFolder>();
    CDBFuncs::ReadRowFolder(st, *folder);
    st.Finalize();
    if (folder->Type == 31) Db().GetFolderCriteria(folder->Criteria, *folder);
    return folder;
  }

  static std::unique_ptr<CDBCriteria> Rule(int type, int operand, int64_t number, std::string text = "",
                                           int relationSibling = 1) {
    auto rule = std::make_unique<CDBCriteria>();
    rule->Type = type;
    rule->Operand = operand;
    rule->NumericValue = number;
    rule->Value = std::move(text);
    rule->RelationSibling = relationSibling;
    return rule;
  }
  // A flat dynamic folder (no limit, sorted by title) with `rules` stored; its ID.
  int64_t AddFlatFolder(const std::string& title, const CDB::CriteriaList& rules, int sort = 19,
                        bool ascending = true, int limitType = 0, int limitValue = 0) {
    const int64_t id = Db().InsertFolder(31, 1, 0, sort, ascending, title, "", 6, limitType, limitValue, "");
    EXPECT_GT(id, 0);
    Db().AddCriteriaList(rules, id);
    return id;
  }
  // The IDs the folder's SELECT text of `level` lists (with its limit, as browsing appends it).
  std::vector<int64_t> Select(const CDBItemFolder& folder, int level = 0, bool* ok = nullptr) {
    std::string sql = folder.SelectSQL[level];
    if (folder.LimitType != 0 && folder.LimitValue > 0) sql += " LIMIT " + std::to_string(folder.LimitValue);
    return Ids(sql, ok);
  }
  int64_t Count(const CDBItemFolder& folder, int level = 0) { return Number(folder.CountSQL[level]); }

  CDB* m_conn = nullptr;
  sqlite3* m_db = nullptr;
  int m_files = 0;
};
