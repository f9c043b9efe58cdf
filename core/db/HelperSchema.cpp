#include "core/db/HelperSchema.h"

#include <iterator>

namespace {

constexpr SSchemaObject kTables[] = {
    {"Config",
     "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
     "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
     "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER)"},
    {"ItemsToProcess",
     "CREATE TABLE ItemsToProcess (ItemID INTEGER,ItemType INTEGER,ItemSubtype INTEGER,Path,Duration INTEGER,"
     "ThumbnailID INTEGER,Status INTEGER,FileOrigin INTEGER,IsMaintain INTEGER,Setting1 INTEGER,Setting2 INTEGER,"
     "Setting3 INTEGER,Setting4 INTEGER,Setting5 INTEGER,Setting6 INTEGER,Setting7 INTEGER,Setting8 INTEGER,"
     "Setting9 INTEGER)"},
    {"ProcessingFolders",
     "CREATE TABLE ProcessingFolders (FolderID INTEGER,Path,FileCount INTEGER,CurrentCount INTEGER,"
     "FileOrigin INTEGER,ParentID INTEGER,ActionType INTEGER)"},
    {"CriteriaItemsToProcess",
     "CREATE TABLE CriteriaItemsToProcess (ItemID INTEGER,ItemType INTEGER,Status INTEGER)"},
    {"FoldersToProcess",
     "CREATE TABLE FoldersToProcess (ID INTEGER PRIMARY KEY,FolderID INTEGER,Title,ParentID INTEGER,Type INTEGER)"},
    {"Transcoding",
     "CREATE TABLE Transcoding (ID INTEGER PRIMARY KEY,FileID INTEGER,DeviceID INTEGER,FilePath,FileTitle,"
     "FileType INTEGER,FileSubtype INTEGER,FileDuration INTEGER,CurrentDuration INTEGER,CurrentFps INTEGER,"
     "CurrentBitrate INTEGER,Origin INTEGER,StartTime,Status INTEGER,TranscodingPath,ContainerID,ContainerName,"
     "VideoCodecID,VideoCodecName,VideoStreamID INTEGER,AudioCodecID,AudioCodecName,AudioStreamID INTEGER,"
     "SubtitleCodecID,SubtitleCodecName,SubtitleStreamID INTEGER,IsRemuxing INTEGER,AudioSync INTEGER,"
     "OverwriteExisting INTEGER,AspectRatio INTEGER,Upscale INTEGER,FrameRate INTEGER,DeviceSystem INTEGER)"},
    {"Streaming",
     "CREATE TABLE Streaming (ID INTEGER PRIMARY KEY,FileID INTEGER,DeviceID INTEGER,FilePath,FileTitle,"
     "FileType INTEGER,FileSubtype INTEGER,FileDuration INTEGER,CurrentByte INTEGER,TotalBytes INTEGER,"
     "Origin INTEGER,StartTime,LastSent,Processing INTEGER,Visible INTEGER,PlayCountSet INTEGER,"
     "TranscodingID INTEGER,StatusSeconds INTEGER)"},
    {"OnlineQueue",
     "CREATE TABLE OnlineQueue (ID INTEGER PRIMARY KEY,FileID INTEGER,FileType INTEGER,OnlineSource INTEGER,"
     "FileTitle,FileArtist,FileAlbum,ProcessingType)"},
    {"OnlineQueueStatus", "CREATE TABLE OnlineQueueStatus (OnlineSource INTEGER,LastSent INTEGER)"},
    {"UpdateIDs", "CREATE TABLE UpdateIDs (FolderID INTEGER UNIQUE)"},
};

// One queued lookup a file, source and kind: a file processed again queues none twice.
constexpr const char* kOnlineQueueKey =
    "CREATE UNIQUE INDEX IF NOT EXISTS OnlineQueue1 ON OnlineQueue (FileID,OnlineSource,ProcessingType)";

constexpr SSchemaObject kIndexes[] = {
    {"ItemsToProcess1", "CREATE INDEX IF NOT EXISTS ItemsToProcess1 ON ItemsToProcess (ItemID)"},
    {"ItemsToProcess2", "CREATE INDEX IF NOT EXISTS ItemsToProcess2 ON ItemsToProcess (Status)"},
    {"ProcessingFolders1", "CREATE INDEX IF NOT EXISTS ProcessingFolders1 ON ProcessingFolders (FolderID)"},
    {"ProcessingFolders2",
     "CREATE INDEX IF NOT EXISTS ProcessingFolders2 ON ProcessingFolders (FileCount,CurrentCount)"},
    {"CriteriaItemsToProcess1",
     "CREATE INDEX IF NOT EXISTS CriteriaItemsToProcess1 ON CriteriaItemsToProcess (ItemID)"},
    {"FoldersToProcess1", "CREATE INDEX IF NOT EXISTS FoldersToProcess1 ON FoldersToProcess (Title,ParentID,Type)"},
    {"Streaming1", "CREATE UNIQUE INDEX IF NOT EXISTS Streaming1 ON Streaming (FileID,DeviceID)"},
    {"OnlineQueue1", kOnlineQueueKey},
};

using K = EHelperMigration;

constexpr SHelperMigrationAction kMigration[] = {
    {105, K::Statement, "ALTER TABLE ItemsToProcess ADD COLUMN Setting5", 0},
    {106, K::Statement, "ALTER TABLE ItemsToProcess ADD COLUMN Setting6", 0},
    {106, K::Statement, "ALTER TABLE ItemsToProcess ADD COLUMN Setting7", 0},
    {110, K::Statement, "ALTER TABLE Config ADD COLUMN PlayCountPercent", 0},
    {111, K::Statement, "ALTER TABLE ItemsToProcess ADD COLUMN Setting8", 0},
    {112, K::Statement, "ALTER TABLE ItemsToProcess ADD COLUMN Setting9", 0},
    {113, K::Statement, "ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming", 0},
    {113, K::Statement, "UPDATE Config SET UpdateFoldersWhileStreaming=1", 0},
    {114, K::Statement, "ALTER TABLE Streaming ADD COLUMN StatusSeconds", 0},
    {116, K::Statement, "ALTER TABLE Transcoding ADD COLUMN FrameRate", 0},
    {118, K::CreateTable, "OnlineQueue", 0},
    {118, K::CreateTable, "OnlineQueueStatus", 0},
    {118, K::OnlineStatus, nullptr, 2},
    {126, K::OnlineStatus, nullptr, 5},
    {132, K::Statement, "ALTER TABLE OnlineQueue ADD COLUMN ProcessingType", 0},
    {134, K::Statement, "ALTER TABLE Transcoding ADD COLUMN DeviceSystem", 0},
    {140, K::CreateTable, "UpdateIDs", 0},
    // The oldest of each lookup queued more than once stays.
    {143, K::Statement,
     "DELETE FROM OnlineQueue WHERE ID NOT IN (SELECT MIN(ID) FROM OnlineQueue GROUP BY FileID,OnlineSource,"
     "ProcessingType)",
     0},
    {143, K::Statement, kOnlineQueueKey, 0},
};

}  // namespace

std::span<const SSchemaObject> CHelperSchema::Tables() {
  return kTables;
}

std::span<const SSchemaObject> CHelperSchema::Indexes() {
  return kIndexes;
}

const SSchemaObject* CHelperSchema::FindTable(std::string_view name) {
  for (const SSchemaObject& table : kTables)
    if (table.name == name) return &table;
  return nullptr;
}

std::span<const SHelperMigrationAction> CHelperSchema::MigrationActions() {
  return kMigration;
}
