#pragma once
// Fixture of the browse and search tests: a fresh main database (with its
// default folder tree) on the test thread's connection, and helpers that add
// rows directly. Every VXMM record is captured (see CDBTestEnv).
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "db/DBTestEnv.h"

class CBrowseFixture : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_db = CDB::GetDB(true);
    ASSERT_TRUE(m_db && m_db->IsOpen()) << (m_db ? m_db->OpenError() : "");
  }

  void Exec(const std::string& sql) { ASSERT_EQ(CDBFuncs::SQLExecute(m_db->Handle(), sql.c_str()), SQLITE_DONE) << sql; }
  int64_t Int(const std::string& sql) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }

  // A folder row; `parental` and `path` are written as given.
  int64_t AddFolder(int32_t type, int64_t parentId, const std::string& title, int32_t subtype = 0,
                    int32_t parental = 0, const std::string& path = "", int32_t sortAttribute = 19) {
    const int64_t id = m_db->InsertFolder(type, parentId, 0, sortAttribute, true, title, "", subtype, 0, 0, path);
    EXPECT_GT(id, 0) << title;
    Exec("UPDATE Folders SET Parental=" + std::to_string(parental) + " WHERE ID=" + std::to_string(id));
    return id;
  }

  // A file row (SortTitle = title); `parental` < 0 stores NULL.
  int64_t AddFile(int32_t type, const std::string& title, int32_t parental = 0, int32_t track = 0,
                  const std::string& path = "") {
    CDBStatement st(m_db->Handle(),
                    "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileName,Parental,TrackOrder) "
                    "VALUES(?1,0,?2,?3,?3,?4,?5,?6)");
    st.BindInt(1, type);
    st.BindText(2, path.empty() ? "/media/" + std::to_string(++m_paths) + "/" + title : path);
    st.BindText(3, title);
    st.BindText(4, title);
    if (parental >= 0) st.BindInt(5, parental); else st.BindNull(5);
    st.BindInt(6, track);
    EXPECT_EQ(st.Step(), SQLITE_DONE) << title;
    return sqlite3_last_insert_rowid(m_db->Handle());
  }

  void Link(int64_t fileId, int64_t folderId) {
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(fileId) + "," + std::to_string(folderId) + ")");
  }

  void AddStream(int64_t fileId, int32_t type, const std::string& codec) {
    CDBStatement st(m_db->Handle(), "INSERT INTO FileStreams (FileID,Type,Codec) VALUES(?1,?2,?3)");
    st.BindInt64(1, fileId);
    st.BindInt(2, type);
    st.BindText(3, codec);
    EXPECT_EQ(st.Step(), SQLITE_DONE);
  }

  // Finds or adds the value and links it to the file; the value's ID.
  int64_t AddMetadata(int64_t fileId, int32_t kind, const std::string& value) {
    CDBStatement find(m_db->Handle(), "SELECT ID FROM Metadata WHERE DataType=?1 AND Data=?2");
    find.BindInt(1, kind);
    find.BindText(2, value);
    int64_t id = find.Step() == SQLITE_ROW ? find.ColumnInt64(0) : 0;
    if (id == 0) {
      CDBStatement add(m_db->Handle(), "INSERT INTO Metadata (DataType,Data) VALUES(?1,?2)");
      add.BindInt(1, kind);
      add.BindText(2, value);
      EXPECT_EQ(add.Step(), SQLITE_DONE);
      id = sqlite3_last_insert_rowid(m_db->Handle());
    }
    Exec("INSERT INTO MetadataToFiles VALUES(" + std::to_string(id) + "," + std::to_string(fileId) + ")");
    return id;
  }

  // A client device whose parental level in force is `level`.
  static CDBDevice Device(int level) {
    CDBDevice device;
    device.DeviceRating = level;
    return device;
  }

  template <class List>
  static std::vector<std::string> Titles(const List& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item->Title);
    return titles;
  }

  CDB* m_db = nullptr;
  int m_paths = 0;
};
