#pragma once
// The statements that make the configuration database's tables, indexes and
// default rows. Column order is part of the file format.
struct CDBConfigSchema {
  static constexpr const char* kCreateConfig =
      "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
      "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
      "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER,"
      "DefaultOnlineVideoEngine INTEGER,TheMovieDBLanguage,ShowPlayCounter,TranscodingHoursFrom,"
      "TranscodingHoursTo,ThumbnailSize)";
  static constexpr const char* kCreateServerIDs = "CREATE TABLE ServerIDs (ID INTEGER PRIMARY KEY,IPAddress,ServerID)";
  static constexpr const char* kCreateDevices =
      "CREATE TABLE Devices (ID INTEGER PRIMARY KEY,IPAddress,MACAddress,DeviceUUID,DeviceManufacturer,"
      "DeviceModel,DeviceFriendlyName,DeviceDefinition,ThumbnailID INTEGER,DeviceAccess INTEGER,DeviceAccessIP,"
      "DeviceRegion INTEGER,DeviceRating INTEGER,DeviceTranscoding INTEGER,TranscodingLanguage,"
      "TranscodingAspectRatio INTEGER,TranscodingUpscale INTEGER,DisableManufacturerExtensions INTEGER,"
      "MaximumBitrate INTEGER,AltRatingEnabled INTEGER,AltRating INTEGER,AltRatingStart,AltRatingEnd,"
      "ActionsMask,SubtitlesLanguage,SubtitlesBurn,SubtitlesFont,SubtitlesSize,SubtitlesColor,"
      "SubtitlesEncoding,ImagePlaybackInterval,StaticDevice,MaximumWidth INTEGER,MaximumHeight INTEGER,"
      "SubtitlesScale INTEGER,AutoTranscode INTEGER,BlockEnabled INTEGER,BlockStart,BlockEnd,Advanced)";
  static constexpr const char* kCreateFolders =
      "CREATE TABLE Folders (PathToDBs,PathToTranscoding,PathToArtwork,PathToSubtitles,PathToTranscoders)";
  static constexpr const char* kCreateUpdateFolderSettings =
      "CREATE TABLE UpdateFolderSettings (Setting1 INTEGER,Setting2 INTEGER,Setting3 INTEGER,Setting4 INTEGER,"
      "Setting5 INTEGER,Setting6 INTEGER,Setting7 INTEGER,Setting8 INTEGER,Setting9 INTEGER)";
  static constexpr const char* kCreateParentalRatings =
      "CREATE TABLE ParentalRatings (RatingName,RatingValue INTEGER)";

  static constexpr const char* kTables[] = {kCreateConfig,  kCreateServerIDs,           kCreateDevices,
                                            kCreateFolders, kCreateUpdateFolderSettings, kCreateParentalRatings};
  static constexpr const char* kIndexes[] = {
      "CREATE INDEX IF NOT EXISTS Devices1 ON Devices (IPAddress)",
      "CREATE INDEX IF NOT EXISTS Devices2 ON Devices (MACAddress)",
      "CREATE INDEX IF NOT EXISTS Devices3 ON Devices (DeviceUUID)",
  };
  static constexpr const char* kParentalRatingRows[] = {
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('G', 1);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('PG', 2);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('PG-13', 3);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('R', 4);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('NC-17', 5);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('CUSTOM1', 6);",
      "INSERT INTO ParentalRatings (RatingName, RatingValue) VALUES ('CUSTOM2', 7);",
  };
  static constexpr const char* kInsertConfig =
      "INSERT INTO Config (Version, Logging, ServerName, ServerPort, TranscodingMaxSize, TranscodingMaxAge, "
      "AllowConnection, DefaultParental, UseOnlyMAC, PlayCountPercent, UpdateFoldersWhileStreaming, "
      "DefaultCodepage, DefaultOnlineVideoEngine) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
  static constexpr const char* kInsertFolders = "INSERT INTO Folders VALUES(?1, ?2, ?3, ?4, ?5)";
  static constexpr const char* kInsertUpdateFolderSettings =
      "INSERT INTO UpdateFolderSettings VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  static constexpr const char* kTranscodingFolder = "Vexmira_Transcoding";
};
