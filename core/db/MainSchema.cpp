#include "core/db/MainSchema.h"

namespace {

constexpr SSchemaObject kTables[] = {
    {"Config",
     "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
     "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
     "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER)"},
    {"Folders",
     "CREATE TABLE Folders (ID INTEGER PRIMARY KEY,Type INTEGER,Subtype INTEGER,ParentID INTEGER,"
     "FolderOrder INTEGER,SortAttribute INTEGER,SortAscending INTEGER,LimitType INTEGER,LimitValue INTEGER,"
     "Path,Title,SortTitle,Description INTEGER,ThumbnailID INTEGER,FileExtensions,UpdateType INTEGER,"
     "UpdateFrequency INTEGER,UpdateLast,Parental INTEGER,ExtraData,ProcessSubfolders INTEGER)"},
    {"Files",
     "CREATE TABLE Files (ID INTEGER PRIMARY KEY,Type INTEGER,Subtype INTEGER,Path UNIQUE,Title,SortTitle,"
     "FileName,ThumbnailID INTEGER,ContainerID INTEGER,ExtensionID INTEGER,AlbumID INTEGER,FileSize INTEGER,"
     "Duration INTEGER,Bitrate INTEGER,DateAdded INTEGER,DateCreated,DateModified,Description,"
     "PlayCount INTEGER,DateLastPlayed,Rating INTEGER,Parental INTEGER,Year INTEGER,Month INTEGER,"
     "TrackOrder INTEGER,Advanced INTEGER)"},
    {"FileStreams",
     "CREATE TABLE FileStreams (ID INTEGER PRIMARY KEY,FileID INTEGER,Type INTEGER,Codec,CodecID INTEGER,"
     "Width INTEGER,Height INTEGER,Bitrate INTEGER,Level INTEGER,Profile INTEGER,Framerate,"
     "AspectRatioNum INTEGER,AspectRatioDen INTEGER,Flags INTEGER,Flags2 INTEGER,Channels INTEGER,"
     "Samplerate INTEGER,SampleFormat INTEGER,BitsPerPixel INTEGER,Subsampling INTEGER,Compression INTEGER,"
     "Rotation INTEGER,PixelFormat INTEGER,StreamIndex INTEGER,StreamLanguage,FourCCTag,"
     "StreamDisposition INTEGER,Description)"},
    {"FilesToFolders", "CREATE TABLE FilesToFolders (FileID INTEGER,FolderID INTEGER)"},
    {"Thumbnails", "CREATE TABLE Thumbnails (ID INTEGER PRIMARY KEY,Data,Hash INTEGER,Origin INTEGER)"},
    {"Metadata", "CREATE TABLE Metadata (ID INTEGER PRIMARY KEY,DataType INTEGER,Data)"},
    {"MetadataToFiles", "CREATE TABLE MetadataToFiles (DataID INTEGER,FileID INTEGER)"},
    {"ExternalFilesToFiles",
     "CREATE TABLE ExternalFilesToFiles (ExternalPath,ExternalType INTEGER,FileID INTEGER)"},
    {"Totals",
     "CREATE TABLE Totals (TotalVideos INTEGER,TotalMusic INTEGER,TotalPhotos INTEGER,TotalFolders INTEGER,"
     "TotalDuration INTEGER,TotalSize INTEGER)"},
    {"Criteria",
     "CREATE TABLE Criteria (ID INTEGER PRIMARY KEY,FolderID INTEGER,ParentID INTEGER,Type INTEGER,"
     "Operand INTEGER,Value,RelationSibling INTEGER,RelationChild INTEGER,Folders INTEGER)"},
    {"ForcedFile",
     "CREATE TABLE ForcedFile (FileID INTEGER,DeviceID INTEGER,ContainerID,VideoCodecID,VideoIndex INTEGER,"
     "AudioCodecID,AudioIndex INTEGER,SubtitleCodecID,SubtitleIndex INTEGER,AspectRatio INTEGER,"
     "Upscale INTEGER,IsRemuxing INTEGER,AudioSync INTEGER,FrameRate INTEGER,DeviceSystem INTEGER)"},
    {"AuxFileData", "CREATE TABLE AuxFileData (FileID INTEGER,DeviceID INTEGER,DataA,DataB,DataC,DataD)"},
    {"Subtitles",
     "CREATE TABLE Subtitles (ID INTEGER PRIMARY KEY,FileID INTEGER,SubtitleType INTEGER,SubtitleLanguage,"
     "SubtitleFile,SubtitleData)"},
    {"SubtitlesToFiles", "CREATE TABLE SubtitlesToFiles (FileID INTEGER,SubtitleID INTEGER,DeviceID INTEGER)"},
    {"RemotePlayerFiles",
     "CREATE TABLE RemotePlayerFiles (FileID INTEGER,DeviceID INTEGER,FileStatus INTEGER,FileOrder INTEGER)"},
    {"SubtitleSettings",
     "CREATE TABLE SubtitleSettings (FileID INTEGER,DeviceID INTEGER,SubtitleType INTEGER,SubtitleID INTEGER,"
     "SubtitleCodePage INTEGER,SubtitleSizeType INTEGER,SubtitleSize INTEGER)"},
    // Scanning work begun and not yet done (CUnfinishedWork).
    {"UnfinishedWork", "CREATE TABLE UnfinishedWork (ItemID INTEGER,Kind INTEGER,Origin INTEGER,Attempts INTEGER)"},
};

constexpr SSchemaObject kTriggers[] = {
    {"UpdateTotalsAddMusic",
     "CREATE TRIGGER UpdateTotalsAddMusic AFTER INSERT ON Files FOR EACH ROW WHEN NEW.Type=10 BEGIN "
     "UPDATE Totals SET TotalMusic=TotalMusic+1,TotalDuration=TotalDuration+NEW.Duration,"
     "TotalSize=TotalSize+NEW.FileSize; END"},
    {"UpdateTotalsAddVideos",
     "CREATE TRIGGER UpdateTotalsAddVideos AFTER INSERT ON Files FOR EACH ROW WHEN NEW.Type=11 BEGIN "
     "UPDATE Totals SET TotalVideos=TotalVideos+1,TotalDuration=TotalDuration+NEW.Duration,"
     "TotalSize=TotalSize+NEW.FileSize; END"},
    {"UpdateTotalsAddPhotos",
     "CREATE TRIGGER UpdateTotalsAddPhotos AFTER INSERT ON Files FOR EACH ROW WHEN NEW.Type=12 BEGIN "
     "UPDATE Totals SET TotalPhotos=TotalPhotos+1,TotalSize=TotalSize+NEW.FileSize; END"},
    {"UpdateTotalsAddFolders",
     "CREATE TRIGGER UpdateTotalsAddFolders AFTER INSERT ON Folders FOR EACH ROW BEGIN "
     "UPDATE Totals SET TotalFolders=TotalFolders+1; END"},
    {"UpdateTotalsDeleteMusic",
     "CREATE TRIGGER UpdateTotalsDeleteMusic AFTER DELETE ON Files FOR EACH ROW WHEN OLD.Type=10 BEGIN "
     "UPDATE Totals SET TotalMusic=TotalMusic-1,TotalDuration=TotalDuration-OLD.Duration,"
     "TotalSize=TotalSize-OLD.FileSize; END"},
    {"UpdateTotalsDeleteVideos",
     "CREATE TRIGGER UpdateTotalsDeleteVideos AFTER DELETE ON Files FOR EACH ROW WHEN OLD.Type=11 BEGIN "
     "UPDATE Totals SET TotalVideos=TotalVideos-1,TotalDuration=TotalDuration-OLD.Duration,"
     "TotalSize=TotalSize-OLD.FileSize; END"},
    {"UpdateTotalsDeletePhotos",
     "CREATE TRIGGER UpdateTotalsDeletePhotos AFTER DELETE ON Files FOR EACH ROW WHEN OLD.Type=12 BEGIN "
     "UPDATE Totals SET TotalPhotos=TotalPhotos-1,TotalSize=TotalSize-OLD.FileSize; END"},
    {"DeleteFiles",
     "CREATE TRIGGER DeleteFiles AFTER DELETE ON Files FOR EACH ROW BEGIN "
     "DELETE FROM FilesToFolders WHERE FileID=OLD.ID; "
     "DELETE FROM FileStreams WHERE FileID=OLD.ID; "
     "DELETE FROM MetadataToFiles WHERE FileID=OLD.ID; "
     "DELETE FROM ExternalFilesToFiles WHERE FileID=OLD.ID; "
     "DELETE FROM AuxFileData WHERE FileID=OLD.ID; "
     "DELETE FROM ForcedFile WHERE FileID=OLD.ID; "
     "DELETE FROM Subtitles WHERE FileID=OLD.ID; "
     "DELETE FROM RemotePlayerFiles WHERE FileID=OLD.ID; "
     "DELETE FROM SubtitlesToFiles WHERE FileID=OLD.ID; END"},
    {"DeleteFolders",
     "CREATE TRIGGER DeleteFolders AFTER DELETE ON Folders FOR EACH ROW BEGIN "
     "UPDATE Totals SET TotalFolders=TotalFolders-1; "
     "DELETE FROM FilesToFolders WHERE FolderID=OLD.ID; "
     "DELETE FROM Criteria WHERE FolderID=OLD.ID; END"},
    {"UpdateTotalsUpdateFiles",
     "CREATE TRIGGER UpdateTotalsUpdateFiles AFTER UPDATE ON Files FOR EACH ROW BEGIN "
     "UPDATE Totals SET TotalDuration=TotalDuration-OLD.Duration+NEW.Duration,"
     "TotalSize=TotalSize-OLD.FileSize+NEW.FileSize; END"},
    {"DeleteCriteria",
     "CREATE TRIGGER DeleteCriteria AFTER DELETE ON Criteria FOR EACH ROW BEGIN "
     "DELETE FROM Criteria WHERE ParentID=OLD.ID; END"},
    {"DeleteMetadata",
     "CREATE TRIGGER DeleteMetadata AFTER DELETE ON Metadata FOR EACH ROW BEGIN "
     "DELETE FROM MetadataToFiles WHERE DataID=OLD.ID; END"},
};

constexpr SSchemaObject kIndexes[] = {
    {"Folder1", "CREATE INDEX IF NOT EXISTS Folder1 ON Folders (Path)"},
    {"Folder2", "CREATE INDEX IF NOT EXISTS Folder2 ON Folders (ParentID)"},
    {"Folder3", "CREATE INDEX IF NOT EXISTS Folder3 ON Folders (ParentID,Path,Title)"},
    {"Folder4", "CREATE INDEX IF NOT EXISTS Folder4 ON Folders (Type)"},
    {"Folder5", "CREATE INDEX IF NOT EXISTS Folder5 ON Folders (FolderOrder)"},
    {"Folder6", "CREATE UNIQUE INDEX IF NOT EXISTS Folder6 ON Folders (ParentID,Title)"},
    {"Files1", "CREATE INDEX IF NOT EXISTS Files1 ON Files (Path)"},
    {"Files2", "CREATE INDEX IF NOT EXISTS Files2 ON Files (Type)"},
    {"FileStreams1", "CREATE INDEX IF NOT EXISTS FileStreams1 ON FileStreams (FileID)"},
    {"FileStreams2", "CREATE INDEX IF NOT EXISTS FileStreams2 ON FileStreams (FileID,Type)"},
    {"FilesToFolders1", "CREATE UNIQUE INDEX IF NOT EXISTS FilesToFolders1 ON FilesToFolders (FileID,FolderID)"},
    {"FilesToFolders2", "CREATE INDEX IF NOT EXISTS FilesToFolders2 ON FilesToFolders (FolderID)"},
    {"Thumbnails1", "CREATE INDEX IF NOT EXISTS Thumbnails1 ON Thumbnails (Hash)"},
    {"Metadata1", "CREATE UNIQUE INDEX IF NOT EXISTS Metadata1 ON Metadata (ID,DataType,Data)"},
    {"Metadata2", "CREATE UNIQUE INDEX IF NOT EXISTS Metadata2 ON Metadata (DataType,Data)"},
    {"Metadata3", "CREATE INDEX IF NOT EXISTS Metadata3 ON Metadata (DataType)"},
    {"MetadataToFiles1", "CREATE INDEX IF NOT EXISTS MetadataToFiles1 ON MetadataToFiles (DataID,FileID)"},
    {"MetadataToFiles2", "CREATE INDEX IF NOT EXISTS MetadataToFiles2 ON MetadataToFiles (FileID)"},
    {"ExternalFilesToFiles1",
     "CREATE INDEX IF NOT EXISTS ExternalFilesToFiles1 ON ExternalFilesToFiles (ExternalType,FileID)"},
    {"ExternalFilesToFiles2", "CREATE INDEX IF NOT EXISTS ExternalFilesToFiles2 ON ExternalFilesToFiles (FileID)"},
    {"Criteria1", "CREATE INDEX IF NOT EXISTS Criteria1 ON Criteria (ParentID)"},
    {"AuxFileData1", "CREATE UNIQUE INDEX IF NOT EXISTS AuxFileData1 ON AuxFileData (FileID,DeviceID)"},
    {"Subtitles1", "CREATE INDEX IF NOT EXISTS Subtitles1 ON Subtitles (FileID)"},
    {"SubtitlesToFiles1", "CREATE INDEX IF NOT EXISTS SubtitlesToFiles1 ON SubtitlesToFiles (FileID)"},
    {"RemotePlayerFiles1",
     "CREATE UNIQUE INDEX IF NOT EXISTS RemotePlayerFiles1 ON RemotePlayerFiles (FileID,DeviceID)"},
    {"SubtitleSettings1", "CREATE INDEX IF NOT EXISTS SubtitleSettings1 ON SubtitleSettings (FileID,DeviceID)"},
    {"UnfinishedWork1",
     "CREATE UNIQUE INDEX IF NOT EXISTS UnfinishedWork1 ON UnfinishedWork (ItemID,Kind,Origin)"},
};

}  // namespace

std::span<const SSchemaObject> CMainSchema::Tables() { return kTables; }
std::span<const SSchemaObject> CMainSchema::Triggers() { return kTriggers; }
std::span<const SSchemaObject> CMainSchema::Indexes() { return kIndexes; }

const SSchemaObject* CMainSchema::Find(std::string_view name) {
  for (auto list : {Tables(), Triggers(), Indexes()}) {
    for (const SSchemaObject& object : list) {
      if (object.name == name) return &object;
    }
  }
  return nullptr;
}
