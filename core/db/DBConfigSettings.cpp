// Settings of the Config, Folders and UpdateFolderSettings rows.
#include "common/PathUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

// The first column of a one-row query, or `fallback` without a row.
// Settings are read on every request: their statements are kept by the connection.
int64_t ReadInt(CDBConnection& db, const char* sql, int64_t fallback) {
  CDBStatement st;
  st.Prepare(db.Statements(), db.Handle(), sql);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : fallback;
}

struct CFolderColumn {
  const char* sql;
  const char* missing;  // logged when there is no row
  int level;
  bool separator;       // a trailing '/' is added
};

constexpr CFolderColumn kPathToDBs = {"SELECT PathToDBs FROM Folders WHERE ROWID=1",
                                      "Missing path to main databases!", LOG_SEVERE, true};
constexpr CFolderColumn kPathToTranscoding = {"SELECT PathToTranscoding FROM Folders WHERE ROWID=1",
                                              "Missing path to transcoded files!", LOG_SEVERE, true};
constexpr CFolderColumn kPathToArtwork = {"SELECT PathToArtwork FROM Folders WHERE ROWID=1",
                                          "Missing path to additional artwork", LOG_INFO, true};
constexpr CFolderColumn kPathToSubtitles = {"SELECT PathToSubtitles FROM Folders WHERE ROWID=1",
                                            "Missing path to additional subtitles", LOG_INFO, true};
constexpr CFolderColumn kPathToTranscoders = {"SELECT PathToTranscoders FROM Folders WHERE ROWID=1",
                                              "Missing path to Transcoders", LOG_INFO, false};

std::string ReadFolder(CDBConnection& db, const CFolderColumn& column) {
  std::string path;
  CDBStatement st;
  if (st.Prepare(db.Statements(), db.Handle(), column.sql)) {
    if (st.Step() == SQLITE_ROW)
      path = st.ColumnText(0);
    else
      LOG_VXMM(column.level, "%s", column.missing);
  }
  return column.separator ? vxm::WithTrailingSeparator(path) : path;
}

}  // namespace

bool CDBConfig::GetLogging() {
  return ReadInt(*this, "SELECT Logging FROM Config WHERE ROWID=1", 0) != 0;
}

void CDBConfig::GetServerNameAndPort(std::string& name, int& port) {
  CDBStatement st(Handle(), "SELECT ServerName, ServerPort FROM Config LIMIT 1");
  if (st.Step() != SQLITE_ROW) return;
  name = st.ColumnText(0);
  port = st.ColumnInt(1);
}

void CDBConfig::GetTranscodingLimits(int& maxSizeGiB, int& maxAgeDays) {
  CDBStatement st(Handle(), "SELECT TranscodingMaxSize, TranscodingMaxAge FROM Config LIMIT 1");
  if (st.Step() != SQLITE_ROW) return;
  maxSizeGiB = st.ColumnInt(0);
  maxAgeDays = st.ColumnInt(1);
}

void CDBConfig::GetAllowConnection(bool& allow, int& defaultParental) {
  CDBStatement st(Handle(), "SELECT AllowConnection, DefaultParental FROM Config LIMIT 1");
  if (st.Step() != SQLITE_ROW) return;
  allow = st.ColumnBool(0);
  defaultParental = st.ColumnInt(1);
}

bool CDBConfig::GetUseOnlyMAC() {
  return ReadInt(*this, "SELECT UseOnlyMAC FROM Config LIMIT 1", 0) != 0;
}

int CDBConfig::GetPlayCountPercent() {
  return static_cast<int>(ReadInt(*this, "SELECT PlayCountPercent FROM Config LIMIT 1", 30));
}

bool CDBConfig::GetUpdateFoldersWhileStreaming() {
  return ReadInt(*this, "SELECT UpdateFoldersWhileStreaming FROM Config LIMIT 1", 1) != 0;
}

int CDBConfig::GetDefaultCodepage() {
  return static_cast<int>(ReadInt(*this, "SELECT DefaultCodepage FROM Config LIMIT 1", 0));
}

std::string CDBConfig::GetTheMovieDBLanguage() {
  CDBStatement st(Handle(), "SELECT TheMovieDBLanguage FROM Config LIMIT 1");
  return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
}

int CDBConfig::GetShowPlayCounter() {
  return static_cast<int>(ReadInt(*this, "SELECT ShowPlayCounter FROM Config LIMIT 1", 0));
}

void CDBConfig::GetTranscodingHours(double& from, double& to) {
  CDBStatement st(Handle(), "SELECT TranscodingHoursFrom, TranscodingHoursTo FROM Config LIMIT 1");
  if (st.Step() != SQLITE_ROW) return;
  from = st.ColumnDouble(0);
  to = st.ColumnDouble(1);
}

int CDBConfig::GetThumbnailSize() {
  const int64_t size = ReadInt(*this, "SELECT ThumbnailSize FROM Config LIMIT 1", 0);
  return size >= 1 && size <= 1024 ? static_cast<int>(size) : 160;
}

void CDBConfig::GetUpdateFolderSettings(CDBUpdateFolderSettings& s) {
  CDBStatement st(Handle(),
                  "SELECT Setting1, Setting2, Setting3, Setting4, Setting5, Setting6, Setting7, Setting8, Setting9 "
                  "FROM UpdateFolderSettings LIMIT 1");
  if (st.Step() != SQLITE_ROW) return;
  bool* flags[] = {&s.Setting1, &s.Setting2, &s.Setting3, &s.Setting4,
                   &s.Setting5, &s.Setting6, &s.Setting7, &s.Setting8};
  for (int i = 0; i < 8; ++i) *flags[i] = st.ColumnBool(i);
  s.Setting9 = st.ColumnInt(8);
}

std::string CDBConfig::GetPathToDBs() { return ReadFolder(*this, kPathToDBs); }
std::string CDBConfig::GetPathToTranscoding() { return ReadFolder(*this, kPathToTranscoding); }
std::string CDBConfig::GetPathToArtwork() { return ReadFolder(*this, kPathToArtwork); }
std::string CDBConfig::GetPathToSubtitles() { return ReadFolder(*this, kPathToSubtitles); }
std::string CDBConfig::GetPathToTranscoders() { return ReadFolder(*this, kPathToTranscoders); }

void CDBConfig::SetPathToDBs(const std::string& folder) {
  CDBStatement st(Handle(), "UPDATE Folders SET PathToDBs=?1 WHERE ROWID=1");
  st.BindText(1, folder);
  st.Step();
}
