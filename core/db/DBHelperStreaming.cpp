// Files being served to devices (Streaming): the row reader and the
// operations of the HTTP side and the streaming-status thread.
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBStreaming.h"

namespace {

void BindRecord(CDBStatement& st, const CDBStreaming& record) {
  st.BindInt64(1, record.FileID);
  st.BindInt64(2, record.DeviceID);
  st.BindText(3, record.FilePath);
  st.BindText(4, record.FileTitle);
  st.BindInt(5, record.FileType);
  st.BindInt(6, record.FileSubtype);
  st.BindInt64(7, record.FileDuration);
  st.BindInt64(8, record.CurrentByte);
  st.BindInt64(9, record.TotalBytes);
  st.BindInt(10, record.Origin);
  st.BindDouble(11, record.StartTime.Value);
  st.BindDouble(12, record.LastSent.Value);
  st.BindInt(13, 0);  // Processing
  st.BindBool(14, record.Visible);
  st.BindBool(15, record.PlayCountSet);
  st.BindInt64(16, record.TranscodingID);
  st.BindInt(17, record.StatusSeconds);
}

}  // namespace

bool CDBFuncs::ReadRowStreaming(const CDBStatement& st, CDBStreaming& record) {
  record.ID = st.ColumnInt64(0);
  record.FileID = st.ColumnInt64(1);
  record.DeviceID = st.ColumnInt64(2);
  record.FilePath = st.ColumnText(3);
  record.FileTitle = st.ColumnText(4);
  record.FileType = st.ColumnInt(5);
  record.FileSubtype = st.ColumnInt(6);
  record.FileDuration = st.ColumnInt64(7);
  record.CurrentByte = st.ColumnInt64(8);
  record.TotalBytes = st.ColumnInt64(9);
  record.Origin = st.ColumnInt(10);
  record.StartTime = CDBDate(st.ColumnDouble(11));
  record.LastSent = CDBDate(st.ColumnDouble(12));
  record.Visible = st.ColumnBool(14);
  record.PlayCountSet = st.ColumnBool(15);
  record.TranscodingID = st.ColumnInt64(16);
  record.StatusSeconds = st.ColumnInt(17);
  return true;
}

int64_t CDBHelper::AddStreaming(CDBStreaming& record) {
  CDBStatement st(Handle(),
                  "INSERT INTO Streaming VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
                  "?15, ?16, ?17)");
  if (!st.IsPrepared()) return 0;
  BindRecord(st, record);
  if (st.Step() != SQLITE_DONE) return 0;
  record.ID = sqlite3_last_insert_rowid(Handle());
  return record.ID;
}

// Run on every media request: the statement is kept by the connection.
int64_t CDBHelper::GetStreamingID(int64_t fileId, int64_t deviceId) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(), "SELECT ID FROM Streaming WHERE FileID=?1 AND DeviceID=?2");
  CDBQuery::Bind(st, {fileId, deviceId});
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

size_t CDBHelper::GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& records) {
  CDBStatement st(Handle(), "SELECT * FROM Streaming");
  while (st.Step() == SQLITE_ROW) {
    auto record = std::make_unique<CDBStreaming>();
    CDBFuncs::ReadRowStreaming(st, *record);
    records.push_back(std::move(record));
  }
  return records.size();
}

// Run at the start and end of every stream: the statement is kept by the connection.
void CDBHelper::SetStreamingProgress(int64_t id, int64_t currentByte, int64_t totalBytes) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(),
             "UPDATE Streaming SET CurrentByte=?2, TotalBytes=?3, LastSent=?4, Visible=1 WHERE ID=?1");
  CDBQuery::Bind(st, {id, currentByte, totalBytes});
  st.BindDouble(4, Now());
  st.Step();
}

void CDBHelper::SetStreamingVisible(int64_t id, bool visible) {
  CDBQuery::Execute(Handle(), "UPDATE Streaming SET Visible=?2 WHERE ID=?1", {id, visible ? 1 : 0});
}

void CDBHelper::SetStreamingPlayCountSet(int64_t id) {
  CDBQuery::Execute(Handle(), "UPDATE Streaming SET PlayCountSet=?2 WHERE ID=?1", {id, 1});
}

void CDBHelper::SetStreamingProcessing(bool processing) {
  CDBQuery::Execute(Handle(), "UPDATE Streaming SET Processing=?1", {processing ? 1 : 0});
}

bool CDBHelper::GetProcessingStreaming() {
  return CDBQuery::HasRow(Handle(), "SELECT ID FROM Streaming WHERE Processing=1 LIMIT 1");
}

bool CDBHelper::HasStreaming(bool visibleOnly) {
  return CDBQuery::HasRow(Handle(), visibleOnly ? "SELECT ID FROM Streaming WHERE Visible=1 LIMIT 1"
                                                : "SELECT ID FROM Streaming LIMIT 1");
}

void CDBHelper::DeleteStreaming(int64_t id) {
  CDBQuery::Execute(Handle(), "DELETE FROM Streaming WHERE ID=?1", {id});
}

void CDBHelper::DeleteOwnStreamings() {
  CDBQuery::Execute(Handle(), "DELETE FROM Streaming WHERE Origin=?1", {Origin()});
}
