#pragma once
// A thread's connection to the main library database VexmiraMediaMain.vxm in
// the database folder. Get it with CDB::GetDB; never hand it to another thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/DBLibraryConnection.h"

class CDBConnection;
class CDBCriteria;
class CDBDevice;
class CDBExternalFile;
class CDBForcedFile;
class CDBItemFile;
class CDBItemFolder;
class CDBMetadata;
class CDBRemotePlayerFile;
class CDBStream;
class CDBSubtitle;
class CThreadProcessCriteria;
class CThreadProcessFiles;
struct CDBUpdateFolderSettings;

struct SPendingAdd;
struct SResolvedFile;
class CDB : public CDBLibraryConnection {
public:
  static constexpr const char* kFileName = "VexmiraMediaMain.vxm";

  explicit CDB(bool server) : CDBLibraryConnection(server, CDBLockOrder::kMain) {}

  // The calling thread's connection, made and opened on first use (a closed
  // one is opened again). Test IsOpen(): a failed open leaves the object
  // closed with OpenError() set. Null only when memory runs out. May take the
  // configuration lock while holding the main lock.
  static CDB* GetDB(bool server);
  // Closes and deletes the calling thread's connection (`all` false) or every one.
  static void CloseDB(bool all);
  // Closes the calling thread's connection without keeping it for another thread.
  static void DropDB();
  static size_t ConnectionCount();

  // Opens or creates the file in `folder` (ending in '/'): an existing file is
  // checked (first open of the process) and brought to the current version, a
  // missing one is created whole or not at all. Then readies the FFmpeg helper
  // and registers "DBNaturalSort". Called by GetDB under the main lock.
  bool OpenDatabase(const std::string& folder);
  // Writes the whole schema, the default rows and the default folder tree on
  // this connection's new, empty file, in one transaction. False on the first
  // statement that fails (the transaction is left to the caller).
  bool CreateDatabase();
  // True when the file is, or was brought to, the current schema version.
  bool CheckVersion();
  // Writes the default folder tree of a new file (inside CreateDatabase).
  bool CreateDefaultFolders();

  // For tests: forget the first-open work (and the default folder table) so
  // the next open repeats it.
  static void ResetForTest();

  // ---------------------------------------------------------------------
  // Metadata values and thumbnails (core/library/DBMetadata*.cpp,
  // DBThumbnail*.cpp). Texts are UTF-8.
  // The ID of the value of `kind` equal to `text` (ASCII case ignored); 0 when none.
  int64_t GetMetadataID(int32_t kind, std::string_view text);
  // The ID of the value, found or inserted (another connection inserting the
  // same value at the same time is waited for); 0 for an empty text or a failure.
  int64_t SetMetadata(int32_t kind, std::string_view text);
  void AddMetadataToFile(int64_t fileId, int64_t metadataId);
  void RemoveMetadataFromFile(int64_t fileId, int64_t metadataId);
  // Unlinks the old values missing from `newList` and links the new values
  // missing from `oldList` (setting their IDs). Metadata rows stay.
  void UpdateMetadataList(int64_t fileId, const std::vector<std::unique_ptr<CDBMetadata>>& oldList,
                          std::vector<std::unique_ptr<CDBMetadata>>& newList, int32_t kind);
  // Stores a picture (null `data`: a NULL blob) with its hash; the new ID, 0 on failure.
  int64_t AddThumbnail(const uint8_t* data, uint32_t size, int32_t origin);
  // Sets the ThumbnailID of a folder (types 1, 30..34) or file (2, 10..15, 40..42).
  void SetItemThumbnail(int64_t itemId, int32_t itemType, int64_t thumbnailId);
  void DeleteThumbnail(int64_t thumbnailId);
  // A copy of the thumbnail's picture, read on this connection: true with a
  // new buffer and its size; false (null, 0) for a missing or empty row.
  bool GetThumbnailImage(int64_t thumbnailId, std::unique_ptr<uint8_t[]>& data, uint32_t& size);
  // Deletes the picture unless a file or folder still points to it.
  void DeleteThumbnailIfUnused(int64_t thumbnailId);
  // Stores the folder's picture (CDB::FindFolderThumbnail); the new ID, 0 when none.
  int64_t AddFolderThumbnail(const std::string& folderPath);
  // The folder's picture as a thumbnail; true with the bytes (defined with the folder artwork).
  bool FindFolderThumbnail(const std::string& folderPath, std::unique_ptr<uint8_t[]>& data, uint32_t& size);

  // ---------------------------------------------------------------------
  // Per-device and side-file records (core/library/DBForcedFile*.cpp,
  // DBAuxFileData.cpp, DBSideFiles.cpp).
  bool HasForcedFile(int64_t fileId, int64_t deviceId);
  // True when the device has a choice for any file (or the look-up failed).
  bool HasDeviceForcedFiles(int64_t deviceId);
  // Fills `forced` from the first row of its FileID and DeviceID; untouched without one.
  void GetForcedFile(CDBForcedFile& forced);
  // Adds a row even when the file and device have one (callers test HasForcedFile).
  void AddForcedFile(CDBForcedFile forced);
  // Removes the choice matching file, device, container and both codecs exactly.
  void DeleteForcedFile(CDBForcedFile forced);
  void DeleteForcedFileDevice(int64_t fileId, int64_t deviceId);
  void DeleteForcedFileAll(int64_t fileId);
  // The four texts of the file and device; the outputs stay as they are without a row.
  void GetAuxFileData(int64_t fileId, int64_t deviceId, std::string& dataA, std::string& dataB, std::string& dataC,
                      std::string& dataD);
  // Replaces the row of the file and device.
  void SetAuxFileData(int64_t fileId, int64_t deviceId, const std::string& dataA, const std::string& dataB,
                      const std::string& dataC, const std::string& dataD);
  void AddExternalFile(int64_t fileId, int32_t externalType, const std::string& path);
  // Appends the file's side files in row order; the list's size afterwards.
  size_t GetExternalFiles(int64_t fileId, std::vector<std::unique_ptr<CDBExternalFile>>& files);
  // The first side file of the type into `path`; untouched when there is none.
  void GetExternalFilePath(int64_t fileId, int32_t externalType, std::string& path);
  // Removes the file's links to exactly this path.
  void DeleteExternalFile(int64_t fileId, const std::string& path);
  // Removes the file's links whose path begins with `prefix` (compared exactly).
  void DeleteExternalFilesByPrefix(int64_t fileId, const std::string& prefix);

  // ---------------------------------------------------------------------
  // Adding media (core/library/DBAddFile.cpp, DBResolveFile.cpp, DBAddFolder.cpp).
  // Adds the file at `path` (or links the known one to `folderId` when positive)
  // and queues a new one on both queues. Its ID; 0 when nothing was added. For a
  // new path `type` and `duration` receive what resolution found, or what
  // `resolved` (read ahead, taken) holds when given.
  int64_t AddFile(const std::string& path, int64_t folderId, CThreadProcessFiles& files,
                  CThreadProcessCriteria& criteria, int32_t& type, int64_t& duration,
                  const CDBUpdateFolderSettings& settings, SResolvedFile* resolved = nullptr);
  // True when the last AddFile above resolved a new file but could not write
  // it (a full disk, an I/O error, a lock held too long).
  bool LastAddUnwritten() const { return m_bLastAddUnwritten; }
  // Adds `adds` in one write transaction and queues the new ones on both
  // queues once it is committed (one commit instead of one a file); a file
  // that cannot be stored rolls back the whole batch. Each one's `id`,
  // `fresh` and `unwritten` tell what became of it.
  void AddFiles(std::vector<SPendingAdd>& adds, CThreadProcessFiles& files, CThreadProcessCriteria& criteria,
                const CDBUpdateFolderSettings& settings);
  // Fills `item` from the file; true when it may be inserted. `specialKind` gets
  // the special-file kind (12 DVD title), the external outputs a side file to link.
  bool ResolveFile(const std::string& path, CDBItemFile& item, int32_t& specialKind, int32_t& externalKind,
                   std::string& externalPath, const CDBUpdateFolderSettings& settings);
  // A DVD-Video index file as the item of its longest title; true when made.
  bool ProcessSpecial(const std::string& path, int32_t specialKind, CDBItemFile& item, int32_t& externalKind,
                      std::string& externalPath);
  // Inserts the row with its streams and metadata and links it to `folderId`
  // when positive. The new ID (also in `file.ID`); `file.ID` unchanged on failure.
  int64_t AddFile(CDBItemFile& file, int64_t folderId);
  // The folder of the same title (ASCII case ignored) under the same parent, or
  // the new row's ID (also in `folder.ID`); 0 on failure.
  int64_t AddFolder(CDBItemFolder& folder);
  bool AddStream(int64_t fileId, const CDBStream& stream);
  // Writes `stream` as the row `streamId` (0: a new row); false when it was not stored.
  bool WriteStream(int64_t fileId, const CDBStream& stream, int64_t streamId);
  void DeleteStream(int64_t streamId);
  void AddFileToFolder(int64_t fileId, int64_t folderId);
  bool IsFileInFolder(int64_t fileId, int64_t folderId);
  int64_t GetFolderID(const std::string& title, int64_t parentId);  // 0 when none
  int64_t GetFileID(const std::string& path);                       // exact path; 0 when none

  // ---------------------------------------------------------------------
  // Subtitle records (core/library/DBSubtitles.cpp). A key is the subtitle
  // file's path, or "<file ID>_<stream index>" for an embedded stream; keys
  // compare exactly. Null `data` stores NULL.
  void AddSubtitle(int64_t fileId, int32_t kind, const std::string& language, const std::string& key,
                   const void* data, uint32_t length);
  int64_t GetSubtitleID(int64_t fileId, const std::string& key);  // 0 when none
  void DeleteSubtitle(int64_t fileId, const std::string& key);
  // Removes the file's rows whose key begins with `prefix`.
  void DeleteSubtitlesByPrefix(int64_t fileId, const std::string& prefix);
  // A new record of the row; false (`subtitle` untouched) without one.
  bool GetSubtitle(int64_t subtitleId, std::unique_ptr<CDBSubtitle>& subtitle);
  // Appends the file's rows; the list's size afterwards.
  size_t GetFileSubtitles(int64_t fileId, std::vector<std::unique_ptr<CDBSubtitle>>& subtitles);
  // The subtitle a device uses for the file (SubtitlesToFiles); 0 when none.
  int64_t GetFileSubtitleID(int64_t fileId, int64_t deviceId);

  // ---------------------------------------------------------------------
  // Library maintenance (core/library/DBMaintenance*.cpp).
  // Writes Rating .. DateModified of the record back (see the statement there).
  void UpdateFile(const CDBItemFile& file);
  // Merges newly read values into the stored file and writes it back.
  void UpdateFileMetadata(int64_t fileId, const CDBItemFile& file);
  // Replaces the stored audio, video and picture streams and the bit rate with
  // those of a full read, all or nothing; subtitle streams stay.
  void ReplaceFileStreams(int64_t fileId, const CDBItemFile& file);
  void IncrementPlayCount(int64_t fileId);
  int64_t GetFileThumbnailID(int64_t fileId);
  // The row's DateCreated and DateModified (OLE dates); false without the row.
  bool GetFileDates(int64_t fileId, double& created, double& modified);
  int32_t GetFileThumbnailOrigin(int64_t fileId);
  // Outputs untouched when there is no such file.
  void GetFileTypeAndDuration(int64_t fileId, int32_t& type, int32_t& subtype, int64_t& duration);
  // Appends the folders holding the file, in row order.
  void GetFileFolders(int64_t fileId, std::vector<int64_t>& folders);
  // Removes the file and its converted outputs in the transcoding folder.
  void DeleteFileFromDB(int64_t fileId);
  // Removes the file's remote-player entries (a file ID below 1: device 0's).
  void DeleteRemotePlayerFiles(int64_t fileId);
  // Writes the editable columns of the folder's kind back.
  void UpdateFolder(const CDBItemFolder& folder);
  // Deletes the folder row and, on request, its files that are in no other
  // disk folder (`exclusive`) or all its files (`all`). Child folders stay.
  void DeleteFolder(int64_t folderId, bool exclusive, bool all);
  // The same, with the folder row kept unless `remove`.
  void DeleteFolder(int64_t folderId, bool remove, bool exclusive, bool all);
  void RemoveFileFromFolder(int64_t fileId, int64_t folderId);
  // Puts the folder's file links in a new random order, all or nothing.
  void ShuffleFolderFiles(int64_t folderId);
  void SetFolderExtraData(int64_t folderId, int32_t extraData);
  // Appends the disk folders and playlists due for a rescan at `now` (local
  // OLE date; the current time without it); the caller owns them. `live`
  // selects the watched folders instead; `force` makes every scheduled one due.
  void GetFoldersToUpdate(std::vector<std::unique_ptr<CDBItemFolder>>& folders, bool live, bool force);
  void GetFoldersToUpdate(std::vector<std::unique_ptr<CDBItemFolder>>& folders, bool live, bool force, double now);
  void SetFolderUpdateLast(int64_t folderId, double date);
  // The object id of a folder from its ancestors' rows ("0" for the root);
  // a ParentID loop ends the walk with a logged error.
  void GetFolderObjectID(int64_t folderId, std::string& objectId);

  // Dynamic folder rules. A rule list holds a folder's top-level rules; each
  // rule owns its child tree and its sibling chain.
  using CriteriaList = std::vector<std::unique_ptr<CDBCriteria>>;
  // Loads the folder's top-level rules with their child trees into `rules`
  // and, for a flat dynamic folder (Subtype 6), fills its SELECT and COUNT
  // texts. The number of top-level rules; 0 when they could not all be read.
  int GetFolderCriteria(CriteriaList& rules, CDBItemFolder& folder);
  // Loads the rules below `rule` (and theirs), in row order, down to 16 levels.
  void GetCriteriaChildren(CDBCriteria& rule);
  // Stores `rule` with its child tree under `parentId` (0: top level) and,
  // with `withSiblings`, its sibling chain. The new rule's ID; 0 when it was
  // not stored (then neither children nor siblings are).
  int64_t AddCriteria(const CDBCriteria& rule, int64_t folderId, int64_t parentId, bool withSiblings);
  // Stores every rule of `rules` as a top-level rule of the folder.
  void AddCriteriaList(const CriteriaList& rules, int64_t folderId);
  // The rule trees of every folder that has rules, except flat dynamic
  // folders, by folder ID; `type` not 0 takes only top-level rules of that
  // type. Returns the number of folders put into `folders`.
  int GetCriteriaByFolder(std::map<int64_t, CriteriaList>& folders, int type);
  // Appends the folders that hold the file and are dynamic (`type` 0) or have
  // a rule of `type`; returns the list's size afterwards.
  size_t GetFileCriteriaFolders(int64_t fileId, std::vector<int64_t>& folders, int type);
  // Inserts one Folders row (texts UTF-8); its ID, 0 on failure.
  int64_t InsertFolder(int type, int64_t parentId, int folderOrder, int sortAttribute, bool sortAscending,
                       const std::string& title, const std::string& description, int subtype, int limitType,
                       int limitValue, const std::string& path);
  // Creates the ready-made folder of default `kind` (and, for the "Title"
  // kinds, its letter folders) under `parentId`. The top folder's ID; 0 for a
  // kind that does not exist or a top folder that could not be inserted.
  int64_t CreateDefaultFolder(int kind, int64_t parentId, const std::string& title, const std::string& description);

  // ---------------------------------------------------------------------
  // Loading and browsing (core/library/DBItemLoader.cpp, DBFolderLoader.cpp,
  // DBBrowse.cpp) and the well-known listings (DBSearch.cpp). `device` null
  // means no parental limit. Records are handed over to the caller; lists are
  // appended to, never cleared. A count of 0 means all rows.
  using FolderList = std::vector<std::unique_ptr<CDBItemFolder>>;
  using FileList = std::vector<std::unique_ptr<CDBItemFile>>;
  // Records shared with the file cache: never to be changed.
  using SharedFileList = std::vector<std::shared_ptr<const CDBItemFile>>;
  using StreamList = std::vector<std::unique_ptr<CDBStream>>;

  // One file with its streams and metadata. No such row: true, `file`
  // untouched. False when a statement fails or the streams cannot be read.
  bool GetItemFile(int64_t id, std::unique_ptr<CDBItemFile>& file);
  // The same by path, compared exactly.
  bool GetItemFile(std::string_view path, std::unique_ptr<CDBItemFile>& file);
  // Appends the file's streams to its three stream lists; false on a read error.
  bool GetItemStreams(CDBItemFile& file);
  // Fills container, file type and album and appends the list-kind values.
  bool GetItemMetadata(CDBItemFile& file);
  // One stream row; `stream` untouched when there is none.
  void GetStream(int64_t id, std::unique_ptr<CDBStream>& stream);
  // Appends the file's streams of one type.
  void GetItemStreamsByType(int64_t fileId, StreamList& streams, int32_t type);
  // One folder (ID 0: the root 1) with its rules, and its child counts for
  // `device` when asked. False (`folder` untouched) when there is no such row.
  bool GetItemFolder(int64_t id, std::unique_ptr<CDBItemFolder>& folder, bool withCounts, const CDBDevice* device);
  // The folder's row alone: no rules, no counts (what UpdateFolder writes back).
  bool GetFolderRow(int64_t id, std::unique_ptr<CDBItemFolder>& folder);
  // Sets ChildFolderCount and ChildFileCount (a flat dynamic folder: the file
  // count of its COUNT text at the device's level).
  void GetItemChildrenCount(CDBItemFolder& folder, const CDBDevice* device);
  // Appends every dynamic folder with its rules and counts.
  void GetDynamicFolders(FolderList& folders);
  // Appends one page of the child folders of `parentId`; the list's size.
  uint32_t GetItemsFolders(int64_t parentId, FolderList& folders, uint32_t offset, uint32_t count,
                           const CDBDevice* device, bool skipSamePaths);
  // Appends one page of the files of an ordinary folder; the list's size.
  uint32_t GetItemsFiles(int64_t folderId, FileList& files, uint32_t offset, uint32_t count,
                         const CDBDevice* device, bool skipSamePaths);
  // Appends one page of the files a flat dynamic folder's statement finds, within
  // the folder's limit.
  uint32_t GetItemsFiles(const CDBItemFolder& folder, FileList& files, uint32_t offset, uint32_t count,
                         const CDBDevice* device);
  // One page of a folder's children (folders first, then files) and their
  // total under the device's parental level. ID 0: the root 1.
  void GetItemsChildren(int64_t id, FolderList& folders, FileList& files, uint32_t& total, uint32_t offset,
                        uint32_t count, const CDBDevice* device);
  // The same with the files shared with the file cache instead of copied.
  void GetItemsChildren(int64_t id, FolderList& folders, SharedFileList& files, uint32_t& total, uint32_t offset,
                        uint32_t count, const CDBDevice* device);
  // The first folder of `subtype` (1 video, 2 photo, 3 music root); 0 when none.
  int64_t GetFolderIDBySubtype(int32_t subtype);
  bool IsFlatDynamicFolder(int64_t id);

  // ---------------------------------------------------------------------
  // The manager's forms (core/library/DBManagerQueries.cpp): whole lists
  // without a parental limit, appended to the caller's lists.
  using FolderTree = std::map<int64_t, FolderList>;  // ParentID -> folders in FolderOrder
  // The root row (ParentID -1) with its child counts into `root` when there is
  // one; false only when the statement failed.
  bool GetRootFolder(std::unique_ptr<CDBItemFolder>& root);
  // Every folder but the root, grouped by parent, with rules and child counts;
  // `counter` grows by one per folder read. The number of parents in `tree`.
  size_t GetFolderTree(FolderTree& tree, int& counter);
  // Every child of folder `id` (0: the root 1), folders first, and their number.
  void GetItemsChildren(int64_t id, FolderList& folders, FileList& files, uint32_t& count);
  uint32_t GetItemsFolders(int64_t parentId, FolderList& folders, bool skipSamePaths);
  // A limit of 0 means every file.
  uint32_t GetItemsFiles(int64_t folderId, FileList& files, uint32_t offset, uint32_t limit, bool skipSamePaths);
  // Every file a flat dynamic folder's rules find, within its limit.
  uint32_t GetItemsFiles(const CDBItemFolder& folder, FileList& files);
  // The files of the chosen kinds (music without online URLs); no kind: every file.
  void GetItemsFiles(FileList& files, bool video, bool music, bool photo);
  // AddFolder of a scanning thread: a new folder is logged and queued with
  // `files` (may be null) unless `quiet`. An existing one (same parent and
  // title) keeps `folder.ID` untouched.
  int64_t AddFolder(CDBItemFolder& folder, CThreadProcessFiles* files, bool quiet);
  void GetFolderFileIDs(int64_t folderId, std::vector<int64_t>& ids);
  size_t GetChildFolderIDs(int64_t folderId, std::vector<int64_t>& ids);
  void GetFolderChildren(int64_t folderId, std::vector<int64_t>& folderIds, std::set<int64_t>& fileIds);
  // The default dynamic folders of `kind` (they keep their kind as Path).
  void GetDefaultFolderIDs(std::vector<int64_t>& ids, int32_t kind);
  size_t GetAllFileIDs(std::vector<int64_t>& ids);

  // ---------------------------------------------------------------------
  // The manager's library edits (core/library/DB*Edits.cpp). A setter is true
  // when it stored: an id that names nothing changes nothing and gives false
  // (logged); bulk edits are true when their statement ran.
  // Values of one kind in natural order of their text, case ignored.
  size_t GetMetadataValues(int32_t kind, std::vector<std::unique_ptr<CDBMetadata>>& values);
  std::string GetMetadataValue(int64_t metadataId);  // "" when missing
  // False when another value of the kind already has the text (the unique index).
  bool UpdateMetadataValue(int64_t metadataId, const std::string& text);
  bool MoveMetadataLinks(int64_t fromId, int64_t toId);
  // Appends the IDs of the files linked to the value, in file order; the list's size.
  size_t GetMetadataFileIDs(int64_t metadataId, std::vector<int64_t>& ids);
  bool DeleteMetadata(int64_t metadataId);
  bool DeleteEmptyMetadata();
  bool SetFileRating(int64_t fileId, int rating);
  int GetFileParental(int64_t fileId);      // 0 when missing
  int GetFolderParental(int64_t folderId);  // 0 when missing
  bool SetFolderParental(int64_t folderId, int level);
  // Unlinks the file from every folder with a parental level, then stores its
  // level; both or neither.
  bool SetFileParental(int64_t fileId, int level);
  // Renames the generated parental folders of `level`.
  bool SetParentalFolderTitle(int level, const std::string& title);
  bool ResetPlayCount(int64_t fileId);
  bool ResetAllPlayCounts();
  bool SetFolderTitle(int64_t folderId, const std::string& title);
  bool SetFolderParent(int64_t folderId, int64_t parentId);
  bool DeleteFolderCriteria(int64_t folderId);
  // Kind 0: unlinks the file from every dynamic folder; 8: from every folder
  // with a parental level; any other kind does nothing (false).
  bool RemoveFileFromFolders(int64_t fileId, int kind);
  // Stores the file's new path (after a rename or move on disk); false when it
  // did not store (an empty path, no such file, another row holds the path).
  bool SetFilePath(int64_t fileId, const std::string& path);
  // False (outputs untouched) when there is no such file.
  bool GetFilePathAndTitle(int64_t fileId, std::string& path, std::string& title);
  bool SetStreamDescription(int64_t streamId, const std::string& description, const std::string& language);
  // Without data (null or length 0) only the language changes.
  bool UpdateSubtitle(int64_t subtitleId, const std::string& language, const void* data, uint32_t length);
  // The file's own subtitle choice (device 0); one row afterwards. 0: none.
  bool SetFileSubtitle(int64_t fileId, int64_t subtitleId);
  // Appends the device's forced choices (with `burnOnly` those that render
  // subtitles) or the file's; the list's size afterwards.
  size_t GetDeviceForcedFiles(int64_t deviceId, std::vector<std::unique_ptr<CDBForcedFile>>& forced, bool burnOnly);
  size_t GetFileForcedFiles(int64_t fileId, std::vector<std::unique_ptr<CDBForcedFile>>& forced);
  // Maintenance on any library connection (main or helper). True when it ran.
  static bool Analyze(CDBConnection& connection);
  static bool Vacuum(CDBConnection& connection);
  // Appends every disk folder (Type 32, Subtype 4) and every file (without
  // streams and metadata): the candidates of the orphan check.
  void GetOrphanCheckItems(FolderList& folders, FileList& files);
  // The same files one row at a time, in row order, without holding them all:
  // `each` gets a record that lives until it returns. The number of rows read;
  // -1 when the statement failed.
  struct SOrphanCheckFile {
    int64_t id = 0;
    std::string path;
    int32_t type = 0;
    int32_t subtype = 0;
    int64_t duration = 0;
  };
  int64_t ForEachOrphanCheckFile(const std::function<void(const SOrphanCheckFile&)>& each);
  // The status page's totals from the Totals row (folders without the root);
  // the outputs keep their values without a row.
  void GetTotals(int32_t& videos, int32_t& photos, int32_t& music, int32_t& folders, int64_t& duration,
                 int64_t& size);

  // The generated folders of the hierarchical metadata trees after a value of
  // `kind` was renamed from `oldText` to `newText`, or merged (`merge`) into
  // another (core/library/DBMetadataFolders.cpp): at the tree level named
  // after `kind`, in every branch, the folder titled `oldText` (case ignored)
  // is renamed, or removed with its subfolders. Each folder changed is
  // appended to `changes` and its parent marked for the servers' update ids;
  // the server is told when anything changed. The number appended.
  struct SMetadataFolderChange {
    int64_t folderId;
    int64_t parentId;
    bool removed;
  };
  size_t UpdateMetadataFolders(const std::string& oldText, const std::string& newText, int kind, bool merge,
                               std::vector<SMetadataFolderChange>& changes);

  // ---------------------------------------------------------------------
  // Renderer play queues (core/library/DBRemotePlayer.cpp). Status 0
  // waiting, 2 playing; orders start at 1 and may have gaps.
  // A file already in the device's queue keeps its order and status.
  bool AddRemotePlayerFile(int64_t fileId, int64_t deviceId, int32_t order);
  int64_t GetRemotePlayerNextOrder(int64_t deviceId);                  // highest + 1; 1 when empty
  int64_t GetRemotePlayerFileOrder(int64_t deviceId, int64_t fileId);  // 0 when not queued
  bool SetRemotePlayerFileOrder(int64_t fileId, int64_t deviceId, int32_t order);
  bool SetRemotePlayerFileStatus(int64_t fileId, int64_t deviceId, int32_t status);
  // File 0 or less: the device's whole queue; device 0 or less: the file in every queue.
  bool DeleteRemotePlayerFiles(int64_t fileId, int64_t deviceId);
  // At the manager's start: entries of files no longer in Files go, nothing plays.
  bool ResetRemotePlayerFiles();
  // A new random order 1..n, statuses kept; all or nothing.
  bool ShuffleRemotePlayerFiles(int64_t deviceId);
  // The entry after (or before) `current` into `found`, wrapping round; the
  // first entry when `current` is not queued. `currentOrder` is the order of
  // `current` (0 when not queued). The found file is loaded into `item`
  // (untouched when nothing is found).
  void GetRemotePlayerAdjacentFile(int64_t deviceId, std::unique_ptr<CDBItemFile>& item, int64_t current,
                                   bool forward, int64_t& found, int64_t& currentOrder);
  // The entries of the listed devices (IDs above 0) in FileOrder, each with
  // its file loaded; entries of files that are gone are left out.
  size_t GetRemotePlayerFiles(const std::vector<int64_t>& deviceIds,
                              std::vector<std::unique_ptr<CDBRemotePlayerFile>>& entries);

  // The listing of a well-known container id or of a search on the root (by
  // class; criteria without a class clause search the music, video and
  // picture files): one page of containers and files and the listing's total.
  // `definitionType` is the type code of the client's device definition
  // (4 and 8 read every id as a well-known one). `upnpClass` is set only by
  // listings that name a class. Returns the number of records appended.
  uint32_t GetItems(std::string_view objectId, FolderList& containers, FileList& files, uint32_t& total,
                    uint32_t start, uint32_t count, const CDBDevice* device, int32_t definitionType,
                    std::string& upnpClass, std::string_view criteria);

private:
  // The rows of a resolved new file with its unfinished work, in a
  // transaction of their own (a savepoint inside the caller's), or in the
  // caller's batch. The file's ID, the known one's when `path` was added
  // meanwhile (`fresh` false); 0 and LastAddUnwritten when not stored.
  int64_t WriteResolved(const std::string& path, int64_t folderId, SResolvedFile& file, bool& fresh,
                        bool inBatch);
  // Queues a new file's processing and dynamic folders.
  static void QueueAdded(int64_t id, const std::string& path, SResolvedFile& file, CThreadProcessFiles& files,
                         CThreadProcessCriteria& criteria, const CDBUpdateFolderSettings& settings);

  bool m_bLastAddUnwritten = false;
};
