#pragma once
// A thread's connection to the configuration database VexmiraMediaConfig.vxm
// in the data folder: settings, folders, server identities, parental rating
// names and client devices. Get it with CDBConfig::GetDB; never hand it to
// another thread. Getters never fail: a missing row or a failed statement
// leaves the documented default.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/DBConnection.h"
#include "core/db/DBDevice.h"
#include "core/db/DBUpdateFolderSettings.h"

class CDBConfig : public CDBConnection {
public:
  static constexpr int kVersion = 143;
  static constexpr const char* kFileName = "VexmiraMediaConfig.vxm";

  explicit CDBConfig(bool server) : CDBConnection(server, CDBLockOrder::kConfig) {}

  // The calling thread's connection, made and opened on first use (a closed
  // one is opened again). `check` asks for the schema version check and
  // migration of an existing file (program start only). Test IsOpen(): a
  // failed open leaves the object closed with OpenError() set. Null only when
  // memory runs out. Other kinds' locks may be held by the caller, never the
  // reverse.
  static CDBConfig* GetDB(bool server, bool check);
  // Closes and deletes the calling thread's connection (`all` false) or every one.
  static void CloseDB(bool all);
  static void DropDB();  // as CDB::DropDB
  static size_t ConnectionCount();

  // Folder of the running program, with a trailing '/'.
  static std::string GetVXMPath();
  // The data folder (created when missing), with a trailing '/'.
  static std::string GetDBPath();

  // Opens or creates the file; with `check`, migrates an existing one to
  // kVersion. Called by GetDB under the configuration lock.
  bool OpenDatabase(bool check);
  // Builds the schema and default rows on this connection (a new, empty file).
  bool CreateDatabase();
  // Reads the schema version and migrates it to kVersion; true when the file is there.
  bool CheckVersion();

  // Settings of the Config row.
  bool GetLogging();
  void GetServerNameAndPort(std::string& name, int& port);  // untouched without a row
  void GetTranscodingLimits(int& maxSizeGiB, int& maxAgeDays);
  void GetAllowConnection(bool& allow, int& defaultParental);
  bool GetUseOnlyMAC();
  int GetPlayCountPercent();
  bool GetUpdateFoldersWhileStreaming();
  int GetDefaultCodepage();
  std::string GetTheMovieDBLanguage();
  int GetShowPlayCounter();
  void GetTranscodingHours(double& from, double& to);  // OLE dates; untouched without a row
  int GetThumbnailSize();                              // 1..1024, else 160
  // Online-service settings (addresses, keys) by name, in the OnlineSettings
  // table made on the first store; "" when unset. Values are secrets: callers
  // never log them (DBConfigOnline.cpp).
  std::string GetOnlineSetting(std::string_view name);
  bool SetOnlineSetting(std::string_view name, std::string_view value);
  void GetUpdateFolderSettings(CDBUpdateFolderSettings& settings);

  // The manager's setters (DBConfigSetters.cpp): one statement each on the
  // single row of their table (a parental name on the row of its level).
  // True when the value was stored; false, logged, when the statement failed
  // or found no row. Texts are stored as given ("" stays "", never NULL).
  bool SetThumbnailSize(int size);
  bool SetParentalRating(int level, const std::string& name);
  // Disabled: both hours NULL, whatever `from` and `to` hold.
  bool SetTranscodingHours(bool enabled, double from, double to);
  bool SetShowPlayCounter(int value);
  bool SetTheMovieDBLanguage(const std::string& languages);
  bool SetDefaultOnlineVideoEngine(int source);
  bool SetDefaultCodepage(int codePage);
  bool SetUpdateFoldersWhileStreaming(bool update);
  bool SetPlayCountPercent(int percent);
  bool SetUseOnlyMAC(bool onlyMac);
  bool SetAllowConnection(bool allow, int defaultParental);
  bool SetTranscodingLimits(int maxSizeGiB, int maxAgeDays);
  bool SetUpdateFolderSettings(const CDBUpdateFolderSettings& settings);
  bool SetServerNameAndPort(const std::string& name, int port);
  bool SetLogging(bool logging);
  bool SetPathToTranscoders(const std::string& folder);
  bool SetPathToSubtitles(const std::string& folder);
  bool SetPathToArtwork(const std::string& folder);
  bool SetPathToTranscoding(const std::string& folder);
  // The preselected online source; 2 without a row.
  int GetDefaultOnlineVideoEngine();

  // Folders (a trailing '/' added, except to the transcoders folder).
  std::string GetPathToDBs();
  std::string GetPathToTranscoding();
  std::string GetPathToArtwork();
  std::string GetPathToSubtitles();
  std::string GetPathToTranscoders();
  void SetPathToDBs(const std::string& folder);

  // Parental rating names.
  std::string GetParentalRating(int level);
  // Fills the process-wide names of levels 1..7 (CDBFuncs::GetParentalRatingName).
  void LoadParentalRatings();

  // The UUID of the server device published on `address` and `port`; a new
  // random one is made and stored when there is none.
  std::string GetServerID(const std::string& address, unsigned port);
  // Every stored server identity: "address:port" to UUID.
  std::map<std::string, std::string> GetServerIDs();
  // Records a thumbnail for an item; only type 3 (a client device) is known.
  void SetItemThumbnail(int64_t id, int type, int64_t thumbnailId);

  // Client devices. Lookups set `device` only when a row was found.
  bool GetDevice(int64_t id, std::unique_ptr<CDBDevice>& device);  // always true
  bool GetDeviceByUUID(const std::string& uuid, std::unique_ptr<CDBDevice>& device);
  bool GetDeviceByMAC(const std::string& mac, std::unique_ptr<CDBDevice>& device);
  bool GetDeviceByIP(const std::string& ip, std::unique_ptr<CDBDevice>& device);
  bool GetDeviceByIPMAC(const std::string& ip, const std::string& mac, std::unique_ptr<CDBDevice>& device,
                        const std::string& definition);
  // The combined look-up: by UUID, by IP, MAC and definition, then (unless all
  // three keys are given) by MAC and by IP. Keeps IPAddress current.
  bool GetDeviceDB(const std::string& ip, const std::string& mac, const std::string& uuid,
                   std::unique_ptr<CDBDevice>& device, const std::string& definition);
  void SetDeviceIPAddress(int64_t id, const std::string& ip);
  // Writes every column but ID, IPAddress, MACAddress and ThumbnailID.
  void UpdateDevice(const CDBDevice& device);
  // Finds or inserts the device; its row ID, 0 on failure.
  int64_t AddDevice(const CDBDevice& device);
  // Appends one new record per device with AutoTranscode=1.
  void GetAutoTranscodeDevices(std::vector<std::unique_ptr<CDBDevice>>& devices);

  // The manager's list edits (DBConfigDeviceList.cpp). GetDevices appends one
  // new record per row in row order and returns the list's size; DeleteDevice
  // is true when a row went (the device's play queue is the caller's);
  // GetDeviceIDByUUID compares without regard to case, 0 when none.
  size_t GetDevices(std::vector<std::unique_ptr<CDBDevice>>& devices);
  bool DeleteDevice(int64_t id);
  int64_t GetDeviceIDByUUID(const std::string& uuid);

  // For tests: forget the first-open work so the next open repeats it.
  static void ResetForTest();

private:
  bool OpenExisting(const std::string& path, bool check);
  bool ReadVersion(int& version);
  bool RunStep(int version);
};
