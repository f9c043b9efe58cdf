#pragma once
// Static helpers of the database layer: the one way every part of the system
// prepares, steps and runs a statement (with waits and retries while another
// connection or the other program holds the file), the client-device time
// tests and the folders derived from the data folder.
#include <sqlite3.h>

#include <string>

#include "common/TimeUtils.h"

class CDBDevice;
class CDBStatement;
class CDBStreaming;
class CDBTranscoding;

// Retry figures of the statement layer. The defaults are the real figures;
// tests may shorten them with CDBFuncs::SetRetryFigures.
struct CDBRetryFigures {
  int slowTries = 6000;      // "taking a bit longer" at level 400
  int lockedTries = 15000;   // "locked database" at level 400
  int severeTries = 30000;   // "locked database" at level 600
  int maxTries = 60000;      // the statement is given up
  int sleepMs = 1;           // pause between two tries
  int busyTimeoutMs = 30000; // SQLite's own wait on a busy file, per connection
};

// Library records filled by the row readers.
class CDBCriteria;
class CDBForcedFile;
class CDBItemFile;
class CDBItemFolder;
class CDBStream;
class CDBSubtitle;

class CDBFuncs {
public:
  // Prepares `sql` (UTF-8) on `db` into `*stmt`, waiting while the file is busy
  // or locked. False (and `*stmt` null) when it did not prepare or held no statement.
  static bool SQLPrepare(sqlite3* db, sqlite3_stmt** stmt, const char* sql);
  // Steps `stmt`, retrying busy and locked results (a statement that has
  // already given a row is never reset). Returns 100 row, 101 done,
  // 19 constraint, another SQLite code after the retries, 1 for a null statement.
  static int SQLStep(sqlite3_stmt* stmt);
  // Prepares, steps once and finalizes: the step's result, or 1 when it did not prepare.
  static int SQLExecute(sqlite3* db, const char* sql);

  static CDBRetryFigures RetryFigures();
  // For tests: figures in force for every later statement and connection.
  static void SetRetryFigures(const CDBRetryFigures& figures);

  // `Logs/` under the data folder, created when missing.
  static std::string GetLogsPath();

  // Reads a row of "SELECT * FROM Devices" by position into `device`; always true.
  static bool ReadRowDevice(const CDBStatement& statement, CDBDevice& device);
  // Read rows of "SELECT * FROM Transcoding" / "SELECT * FROM Streaming" by
  // position (a NULL reads as 0, "" or the date 0.0); always true.
  static bool ReadRowTranscoding(const CDBStatement& statement, CDBTranscoding& job);
  static bool ReadRowStreaming(const CDBStatement& statement, CDBStreaming& record);
  // Row readers of the library records: `row` is positioned on a row of
  // "SELECT *" of Files, Folders, FileStreams, Subtitles, ForcedFile or Criteria
  // (or the same column order). Read by position; always true.
  static bool ReadRowFile(const CDBStatement& row, CDBItemFile& file);
  static bool ReadRowFolder(const CDBStatement& row, CDBItemFolder& folder);
  static bool ReadRowStream(const CDBStatement& row, CDBStream& stream);
  static bool ReadRowSubtitle(const CDBStatement& row, CDBSubtitle& subtitle);
  static bool ReadRowForcedFile(const CDBStatement& row, CDBForcedFile& forced);
  static bool ReadRowCriteria(const CDBStatement& row, CDBCriteria& criteria);
  // True when `now` (local time) lies in the daily window from `start` to `end`
  // (OLE dates of which only hour and minute count). An end earlier than the
  // start crosses midnight.
  static bool IsInDailyWindow(double start, double end, const vxm::COleDateTime& now);
  // True when `device` is inside its blocking window now (false for null).
  static bool IsDeviceBlocked(const CDBDevice* device);
  static bool IsDeviceBlocked(const CDBDevice* device, const vxm::COleDateTime& now);
  // The parental level 0..7 in force for `device` now (0 for null).
  static int GetDeviceParentalLevel(const CDBDevice* device);
  static int GetDeviceParentalLevel(const CDBDevice* device, const vxm::COleDateTime& now);
  // The current local time, to the second.
  static vxm::COleDateTime LocalNow();

  // The name of a parental level from the names loaded at the first open of the
  // configuration database; "Unknown" for a level without one.
  static std::string GetParentalRatingName(int level);

  // For tests: closes every connection of the three kinds and clears the
  // process-wide state (first-open flags, database folder, rating names).
  // Only while no other thread uses the databases.
  static void ResetForTest();
};
