#pragma once
// The nine folder-processing options of the UpdateFolderSettings row; the same
// values travel with every queued file.
struct CDBUpdateFolderSettings {
  bool Setting1 = false;  // add new files and folders
  bool Setting2 = false;  // delete inaccessible files and folders
  bool Setting3 = false;  // update existing files
  bool Setting4 = false;  // reload file thumbnails, replacing artwork
  bool Setting5 = false;  // use external files for video thumbnails
  bool Setting6 = false;  // load metadata from media files
  bool Setting7 = false;  // create thumbnails from media files
  bool Setting8 = false;  // load external subtitle files
  int Setting9 = 0;       // bit set, the EFolderSetting9 values
};

enum EFolderSetting9 : int {
  FOLDER_NO_METADATA_TITLE = 1,
  FOLDER_ONLINE_MUSIC = 2,
  FOLDER_NO_ALBUM_ART_FILES = 4,
  FOLDER_EMBEDDED_SUBTITLES = 16,
  FOLDER_ONLINE_VIDEO = 32,
  FOLDER_NO_FRAME_THUMBNAILS = 64,
  FOLDER_NO_EMBEDDED_METADATA = 256,
};
