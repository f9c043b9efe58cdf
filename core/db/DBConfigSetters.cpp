// The manager's setters of the Config, Folders, UpdateFolderSettings and
// ParentalRatings rows, and the getter kept with them. Each is one statement;
// each returns whether it stored its value (a missing row stores nothing).
#include "core/db/DBConfig.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"

bool CDBConfig::SetThumbnailSize(int size) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET ThumbnailSize=?1", {size});
}

bool CDBConfig::SetParentalRating(int level, const std::string& name) {
  return CDBQuery::Store(Handle(), "UPDATE ParentalRatings SET RatingName=?1 WHERE RatingValue=?2", {name, level});
}

bool CDBConfig::SetTranscodingHours(bool enabled, double from, double to) {
  const char* sql = "UPDATE Config SET TranscodingHoursFrom=?1, TranscodingHoursTo=?2";
  if (!enabled) return CDBQuery::Store(Handle(), sql, {nullptr, nullptr});
  return CDBQuery::Store(Handle(), sql, {from, to});
}

bool CDBConfig::SetShowPlayCounter(int value) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET ShowPlayCounter=?1", {value});
}

bool CDBConfig::SetTheMovieDBLanguage(const std::string& languages) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET TheMovieDBLanguage=?1", {languages});
}

bool CDBConfig::SetDefaultOnlineVideoEngine(int source) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET DefaultOnlineVideoEngine=?1", {source});
}

bool CDBConfig::SetDefaultCodepage(int codePage) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET DefaultCodepage=?1", {codePage});
}

bool CDBConfig::SetUpdateFoldersWhileStreaming(bool update) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET UpdateFoldersWhileStreaming=?1", {update});
}

bool CDBConfig::SetPlayCountPercent(int percent) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET PlayCountPercent=?1", {percent});
}

bool CDBConfig::SetUseOnlyMAC(bool onlyMac) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET UseOnlyMAC=?1", {onlyMac});
}

bool CDBConfig::SetAllowConnection(bool allow, int defaultParental) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET AllowConnection=?1, DefaultParental=?2",
                         {allow, defaultParental});
}

bool CDBConfig::SetTranscodingLimits(int maxSizeGiB, int maxAgeDays) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET TranscodingMaxSize=?1, TranscodingMaxAge=?2",
                         {maxSizeGiB, maxAgeDays});
}

bool CDBConfig::SetUpdateFolderSettings(const CDBUpdateFolderSettings& s) {
  return CDBQuery::Store(Handle(),
                         "UPDATE UpdateFolderSettings SET Setting1=?1, Setting2=?2, Setting3=?3, Setting4=?4, "
                         "Setting5=?5, Setting6=?6, Setting7=?7, Setting8=?8, Setting9=?9",
                         {s.Setting1, s.Setting2, s.Setting3, s.Setting4, s.Setting5, s.Setting6, s.Setting7,
                          s.Setting8, s.Setting9});
}

bool CDBConfig::SetServerNameAndPort(const std::string& name, int port) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET ServerName=?1, ServerPort=?2", {name, port});
}

bool CDBConfig::SetLogging(bool logging) {
  return CDBQuery::Store(Handle(), "UPDATE Config SET Logging=?1 WHERE ROWID=1", {logging});
}

bool CDBConfig::SetPathToTranscoders(const std::string& folder) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET PathToTranscoders=?1 WHERE ROWID=1", {folder});
}

bool CDBConfig::SetPathToSubtitles(const std::string& folder) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET PathToSubtitles=?1 WHERE ROWID=1", {folder});
}

bool CDBConfig::SetPathToArtwork(const std::string& folder) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET PathToArtwork=?1 WHERE ROWID=1", {folder});
}

bool CDBConfig::SetPathToTranscoding(const std::string& folder) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET PathToTranscoding=?1 WHERE ROWID=1", {folder});
}

int CDBConfig::GetDefaultOnlineVideoEngine() {
  CDBStatement st(Handle(), "SELECT DefaultOnlineVideoEngine FROM Config LIMIT 1");
  return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 2;
}
