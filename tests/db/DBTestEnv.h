#pragma once
// Fixture of the database tests: a fresh data folder (CTestEnv), fresh
// process-wide database state, short retry figures, and every VXMM record
// captured (none goes to the console). CRawDB opens a file beside the layer
// under test to set up and inspect files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/db/DBFuncs.h"
#include "core/db/SQLiteSetup.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

class CDBTestEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    CDBFuncs::SetRetryFigures(ShortFigures());
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
  }

  void TearDown() override {
    CDBFuncs::ResetForTest();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }

  // Warnings at 5, 10 and 15 tries, given up at 20, no busy wait inside SQLite.
  static CDBRetryFigures ShortFigures() {
    CDBRetryFigures f;
    f.slowTries = 5;
    f.lockedTries = 10;
    f.severeTries = 15;
    f.maxTries = 20;
    f.sleepMs = 1;
    f.busyTimeoutMs = 0;
    return f;
  }

  std::string DataFolder() const { return DataHome() + "VexmiraMedia/"; }
  std::string ConfigPath() const { return DataFolder() + "VexmiraMediaConfig.vxm"; }

  bool Logged(const std::string& text, int level = -1) const { return m_log->Contains(text, level); }
  int CountLogged(const std::string& text) const {
    int count = 0;
    for (const CLogRecord& r : m_log->Records()) count += r.message.find(text) != std::string::npos;
    return count;
  }
  std::vector<CLogRecord> Records() const { return m_log->Records(); }
  void ClearLog() { m_log->Clear(); }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

// A plain SQLite connection for tests.
class CRawDB {
public:
  explicit CRawDB(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  ~CRawDB() { sqlite3_close_v2(m_db); }
  CRawDB(const CRawDB&) = delete;
  CRawDB& operator=(const CRawDB&) = delete;

  sqlite3* Get() const { return m_db; }
  // sqlite3_exec's result; a failure is reported to the test.
  int Exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    return rc;
  }
  // First column of the first row: its text, "NULL" for a NULL, "<none>" without a row.
  std::string Text(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error>";
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
  }
  long long Int(const std::string& sql) const { return std::stoll(Text(sql)); }
  // Column names of `table` in file order.
  std::vector<std::string> Columns(const std::string& table) const {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return names;
  }

private:
  sqlite3* m_db = nullptr;
};

// The column order of the files' tables.
inline const std::vector<std::string> kConfigColumns = {
    "Version", "Logging", "ServerName", "ServerPort", "TranscodingMaxSize", "TranscodingMaxAge",
    "AllowConnection", "DefaultParental", "UseOnlyMAC", "PlayCountPercent", "UpdateFoldersWhileStreaming",
    "DefaultCodepage", "DefaultOnlineVideoEngine", "TheMovieDBLanguage", "ShowPlayCounter",
    "TranscodingHoursFrom", "TranscodingHoursTo", "ThumbnailSize"};
inline const std::vector<std::string> kDeviceColumnNames = {
    "ID", "IPAddress", "MACAddress", "DeviceUUID", "DeviceManufacturer", "DeviceModel", "DeviceFriendlyName",
    "DeviceDefinition", "ThumbnailID", "DeviceAccess", "DeviceAccessIP", "DeviceRegion", "DeviceRating",
    "DeviceTranscoding", "TranscodingLanguage", "TranscodingAspectRatio", "TranscodingUpscale",
    "DisableManufacturerExtensions", "MaximumBitrate", "AltRatingEnabled", "AltRating", "AltRatingStart",
    "AltRatingEnd", "ActionsMask", "SubtitlesLanguage", "SubtitlesBurn", "SubtitlesFont", "SubtitlesSize",
    "SubtitlesColor", "SubtitlesEncoding", "ImagePlaybackInterval", "StaticDevice", "MaximumWidth",
    "MaximumHeight", "SubtitlesScale", "AutoTranscode", "BlockEnabled", "BlockStart", "BlockEnd", "Advanced"};
inline const std::vector<std::string> kUpdateFolderSettingsColumns = {
    "Setting1", "Setting2", "Setting3", "Setting4", "Setting5", "Setting6", "Setting7", "Setting8", "Setting9"};
