#pragma once
// Static helpers of the database layer: the one way every part of the system
// prepares, steps and runs a statement (with waits and retries while another
// connection or the other program holds the file), the client-device time
// tests and the folders derived from the data folder.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/library/DBDefaultFolder.h"

class CDB;
class CDBCriteria;
class CDBCriteriaQuery;
class CDBDevice;
class CDBItemFolder;
class CDBItemToProcess;
class CDBProcessingFolder;
class CDBRemotePlayerFile;
class CDBStatement;
class CDBStreaming;
class CDBTranscoding;
class CDownloader;
struct CDownloadLimits;
class CDevices;
class CTranscoder;
struct CSubtitleThreadList;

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
  // `flags` are sqlite3_prepare_v3's (SQLITE_PREPARE_PERSISTENT for kept statements).
  static bool SQLPrepare(sqlite3* db, sqlite3_stmt** stmt, const char* sql, unsigned flags = 0);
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
  // Rows of "SELECT * FROM ItemsToProcess" (ItemID .. Setting4; the other
  // settings keep the record's defaults) and "SELECT * FROM ProcessingFolders".
  static bool ReadRowItemToProcess(const CDBStatement& statement, CDBItemToProcess& item);
  static bool ReadRowProcessingFolder(const CDBStatement& statement, CDBProcessingFolder& folder);
  // A row of "SELECT * FROM RemotePlayerFiles" (the file is not loaded).
  static bool ReadRowRemotePlayerFile(const CDBStatement& statement, CDBRemotePlayerFile& entry);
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

  // The server's service (DBFuncsService.cpp), from files only, so cheap
  // enough to poll. Start type: 2 automatic, 3 on demand, -1 not installed.
  // State: 1 stopped, 4 running, 0xFFFFFFFF not installed. Not installed is
  // logged at 600 each time.
  static constexpr int32_t kServiceAutoStart = 2;
  static constexpr int32_t kServiceDemandStart = 3;
  static constexpr uint32_t kServiceStopped = 1;
  static constexpr uint32_t kServiceRunning = 4;
  static constexpr uint32_t kServiceUnknown = 0xFFFFFFFF;
  static int32_t GetServiceStartupType();
  static uint32_t GetServiceStatus();

  // For tests: closes every connection of the three kinds and clears the
  // process-wide state (first-open flags, database folder, rating names).
  // Only while no other thread uses the databases.
  static void ResetForTest();

  // ---------------------------------------------------------------------
  // Utility functions shared by both programs (core/library/DBFuncsUtil.cpp,
  // core/library/DBFuncsTitle.cpp). Plain functions of their arguments; any thread.

  // Language table: ISO 639-1 codes, names and ISO 639-2/B codes.
  // True when `code` is a three-letter code of the table (ASCII case ignored; "" matches).
  static bool IsLanguageCode3(std::string_view code);
  // The three-letter code of a two-letter code, or of a name as the table writes it; "" when none.
  static std::string GetLanguageCode3(std::string_view code2);
  static std::string GetLanguageCode3ByName(std::string_view name);
  // Bits of an FFmpeg sample format: 0/5 8, 1/6 16, 2/7 32, others -1.
  static int GetBitsPerSample(int sample_format);
  // Sets the C library's locale from the environment (LC_NUMERIC stays "C") and keeps
  // the user's decimal and thousands separators. Returns the locale name, "" when refused.
  // Call once at program start, before other threads run.
  static std::string SetDefaultLocale();
  static std::string GetDecimalSeparator();
  static std::string GetThousandSeparator();
  // True when the process runs as root.
  static bool IsRunAsAdmin();
  // True for the item kinds an HTTP file request may name (2, 10..15, 40..42).
  static bool IsFileIDType(int kind);
  // Size in bytes of a file that opens for reading; `found` false (and 0) otherwise.
  static int64_t GetFileSize(const std::string& path, bool& found);
  // Parental level 0..5 of a rating text ("PG-13" 3, "R" 4, ...; ASCII case ignored).
  static int GetParentalFromText(std::string_view text);
  // Full month name in the C library's LC_TIME locale; "" outside 1..12.
  static std::string GetMonthName(int month);
  // Fits width x height into max_width x max_height (a maximum of 0 or less: no limit),
  // keeping the aspect ratio in single precision; a scaled side that comes out odd is
  // raised by 1. Sizes that need no scaling stay as they are.
  static void ScaleToFit(int width, int height, int max_width, int max_height, int& out_width,
                         int& out_height);
  // 15 ".m3u", 14 ".pls", 16 ".wpl", else 0 (extension of the last path part, case ignored).
  static int GetPlaylistFileType(std::string_view path);
  // 12 for a DVD-Video index file (".ifo", case ignored), else 0.
  static int GetSpecialFileType(std::string_view path);
  // The program's file version, four numbers joined by dots.
  static std::string GetFileVersion();
  static std::string GetFileVersionUTF8() { return GetFileVersion(); }
  // Index of a well-known container id of UPnP search: "0".."17" 0..17, "F" 18, "B" 19, else -1.
  static int GetSpecialContainerIndex(std::string_view id);
  // True when `value` is empty or equals the Data of a record of `list` (ASCII case ignored).
  // `list` holds pointers (raw or owning) to metadata records with a `Data` text.
  template <class List>
  static bool IsInMetadataList(std::string_view value, const List& list);
  // Appends to `list` a copy (ID 0, DataType 0) of every value of `other` it lacks.
  template <class List>
  static void MergeMetadataList(List& list, const List& other);
  // The parts of `date`; each -1 when the date is not valid.
  static void SplitDate(int& year, int& month, int& day, int& hour, int& minute, int& second,
                        const vxm::COleDateTime& date);
  // Percent-encodes every byte but 0-9 A-Z a-z - . _ ~ (upper-case hex digits).
  static std::string UrlEncode(std::string_view text);
  // printf with a decimal point whatever the locale; "" for a null format or an error.
  static std::string FormatStringEnglish(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // printf in the current locale; "" for a null format or an error.
  static std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // The character-set name of a Windows code page (0: WINDOWS-1252).
  static std::string GetCodePageName(int code_page);
  // True when `list` (entries each ended by ";") contains `value` + ";" (ASCII case ignored).
  static bool IsInList(std::string value, std::string list);
  // Kind, title and description of an entry of the default folder table;
  // "Out of bounds: %d" at 600 and 0 or "" for an index without an entry.
  static int GetDefaultFolder(int index);
  static std::string GetDefaultTitle(int index);
  static std::string GetDefaultDescription(int index);
  // Whether the entry's kind groups its files into generated subfolders;
  // false after "Out of bounds: %d" for an index without an entry.
  static bool GetDefaultFolderMetadata(int index);
  // The default folder table itself (31 slots), filled once at start-up.
  static std::array<std::unique_ptr<CDBDefaultFolder>, 31>& DefaultFolderTable();
  // The running kernel's version as major * 10 + minor; 0 when unknown.
  static int GetVersionInfo();
  // Reads a date from tags, side files and online answers (see DBFuncsUtil.cpp).
  // True with a valid `date`; false (date invalid) after "Unable to parse date: %s" at 600.
  static bool ParseDateTime(std::string text, vxm::COleDateTime& date);
  // Waits for a started download task, polling every 100 ms; sets `byte_count`
  // to the body size when it finished, leaves it otherwise. Logs the outcome.
  static void DoDownload(const CDownloader* task, int& byte_count);
  // Downloads `url` (http or https) within `limits` into a new file of the
  // process's temporary folder ("td_..."), sending `userAgent` when it is not
  // empty; a set `cancel` ends it. The file's path (the caller removes it), or
  // "" when nothing arrived (no file is made for an empty body).
  static std::string DoDownload(const std::string& url, const std::string& userAgent, const CDownloadLimits& limits,
                                const std::atomic<bool>* cancel);
  // The same within 60 s and 16 MiB, without a cancel flag.
  static std::string DoDownload(const std::string& url, const std::string& userAgent);
  // Paths are stored as they are: no network-drive form on Linux.
  static std::string GetUNCPath(std::string path) { return path; }
  // The search text of a file or folder title for online lookups.
  static std::string CleanTitleForSearch(std::string title);

  // Manager texts (core/library/DBFuncsText.cpp). Plain functions; any thread.
  // "&" "<" ">" "'" as XML entities ("&" first); the double quote stays.
  static void EscapeXML(std::string& text);
  static std::string EscapeXML(std::string_view text);
  // "SRT", "SMI", "SUB", "MTA", "IFO", "ASS", "MDVD" or "IDX" for a subtitle
  // type bit (1, 2, 4, 16, 32, 64, 256, 512); "" for any other value.
  static std::string GetSubtitleTypeName(int32_t type);
  // The thousands separator (as SetDefaultLocale kept it) between groups of
  // three characters of the integer part: the text before the decimal
  // separator. Separators already present are not looked for.
  static void AddThousandSeparators(std::string& text);
  // "%0.1f" and "%lld" of the value with the separators above.
  static void FormatFloat(float value, std::string& text);
  static void FormatInt64(int64_t value, std::string& text);
  static std::string GetFloatText(float value);
  static std::string GetInt64Text(int64_t value);
  // For tests and the manager's start: the separators the helpers above use.
  static void SetSeparators(const std::string& decimalSeparator, const std::string& thousandSeparator);
  // The technical line(s) of the file-information dialog: "Image, DB: %lld,
  // Thumb: %lld", the same with "Audio", or for video that line with "\r\n"
  // and one line per video stream.
  static std::string DescribeImageItem(const CDBItemFile& file);
  static std::string DescribeAudioItem(const CDBItemFile& file);
  static std::string DescribeVideoItem(const CDBItemFile& file);

  // Dynamic folders. Fills the 8 SELECT and 8 COUNT texts of a flat dynamic
  // folder (parental levels 0..7) from its top-level rules.
  static void BuildCriteriaQuery(CDBItemFolder& folder, const std::vector<std::unique_ptr<CDBCriteria>>& rules);
  // Appends the SQL condition of `rule`, its child group and its sibling chain
  // to `query.Text` and sets the joins they need.
  static void GetCriteriaColumn(const CDBCriteria& rule, const CDBItemFolder& folder, CDBCriteriaQuery& query);
  // Sets `query.Text` to the ORDER BY of the folder's sort attribute: of its
  // child folders (`folderMode`) or of its files, which may also set the
  // query's FileStreams or FilesToFolders join and its Condition.
  static void GetOrderBy(bool folderMode, CDBCriteriaQuery& query, const CDBItemFolder& folder);
  // Thumbnails and converted outputs (core/library/DBThumbnails.cpp,
  // DBFuncsTranscoded.cpp). A copy of the thumbnail's picture: true with a
  // new buffer and its size; false (null, 0) for a missing or empty row.
  static bool GetThumbnailImage(CDB* db, int64_t thumbnailId, std::unique_ptr<uint8_t[]>& data, uint32_t& size);
  // Appends the full paths of the converted outputs of the file under the
  // transcoding folder `folder` (see TranscodedOutputs.h); the array's size.
  static size_t FindTranscodedFiles(int64_t fileId, const std::string& folder, std::vector<std::string>& paths);
  // The picture a folder's side file names (kind 2 "mymovies.xml", 4 series
  // XML, 7 and 8 NFO), relative to its folder; "" when none
  // (core/library/DBFolderArtwork.cpp).
  static std::string GetFolderArtworkFromExternalFile(const std::string& path, int kind);
  // Prepares the converted copy of `file` for `device` when the device
  // cannot play it (core/library/DBFuncsAutoTranscode.cpp).
  static void QueueAutoTranscode(const CDBItemFile& file, const CDBDevice& device, const CDBForcedFile& options,
                                 CTranscoder* transcoder, CDevices* devices);
  // The converted copy of a picture for `device`, made unless a job or a file
  // already holds its path; `forced` (may be null) is the file's forced choice
  // (core/library/DBFuncsPrepareImage.cpp).
  static void PrepareImageForDevice(const CDBItemFile& image, const CDBDevice& device, const CDBForcedFile* forced,
                                    CTranscoder* transcoder, CDevices* devices);
  // Subtitles (core/library/DBFuncsSubtitles*.cpp). `server` selects the
  // calling thread's connections.
  // Replaces the file's subtitle streams and their converted rows (kind 64).
  static void ProcessSubtitlesEmbedded(int64_t fileId, const std::string& mediaPath, bool server);
  // The search for subtitle files of a video: clears the earlier results and
  // links and converts every file found.
  static void ProcessSubtitles(int64_t fileId, const std::string& mediaPath, bool server);
  // The same; with `wait` it returns once every conversion it started has
  // ended, or after 120 s (the rest then finish on their own).
  static void ProcessSubtitles(int64_t fileId, const std::string& mediaPath, bool server, bool wait);
  // One search: files named like the media (any case) ending in `pattern`
  // ("*.srt") beside it or in its `subfolder`.
  static void AddSubtitlesExternal(int64_t fileId, int32_t kind, const std::string& mediaPath,
                                   const std::string& pattern, const std::string& subfolder, bool server,
                                   CSubtitleThreadList* threads);
  // Starts the conversion thread of one subtitle file; `threads` may be null.
  static void ProcessSubtitles(int64_t fileId, int32_t kind, const std::string& subtitlePath, bool server,
                               CSubtitleThreadList* threads);
  // A new empty temporary file for a converted subtitle; "" when none could be made.
  static std::string GetTempSubtitlePath(int64_t first, int64_t second);

  // Fills the default folder table (DefaultFolderTable) with its 31 entries.
  // Slots already filled are left alone, so a repeated call changes nothing.
  static void InitDefaultFolders();
};

template <class List>
bool CDBFuncs::IsInMetadataList(std::string_view value, const List& list) {
  if (value.empty())
    return true;
  for (const auto& record : list) {
    if (record && vxm::EqualsNoCase(record->Data, value))
      return true;
  }
  return false;
}

template <class List>
void CDBFuncs::MergeMetadataList(List& list, const List& other) {
  for (const auto& record : other) {
    if (!record || IsInMetadataList(record->Data, list))
      continue;
    using Record = std::remove_cvref_t<decltype(*record)>;
    auto copy = std::make_unique<Record>();
    copy->ID = 0;
    copy->DataType = 0;
    copy->Data = record->Data;
    if constexpr (std::is_pointer_v<typename List::value_type>)
      list.emplace_back(copy.release());
    else
      list.emplace_back(std::move(copy));
  }
}
