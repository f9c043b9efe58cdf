#pragma once
// The dialogs the folder tree's commands open, behind one interface so that
// tests put a scripted form in place of the real ones (CFolderDialogs). Each
// shows modally and returns true for OK; only then is the caller's record
// changed. GUI thread.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/db/DBUpdateFolderSettings.h"

class CDBItemFile;
class CDBItemFolder;
class QWidget;

// What the disk folder dialog gives besides the record.
struct CDiskFolderChoice {
  QString folders;              // disk paths joined by "|"
  QString extensions;           // empty: every file
  bool configureProcessing = false;
};

// What the editing dialogs report after OK.
struct CFolderEditFlags {
  bool changed = false;
  bool parentalChanged = false;
  bool extensionsChanged = false;  // disk folders
  bool pathChanged = false;        // disk folders: a folder on disk was added
  bool codePageChanged = false;    // external playlists: the file is read again
};

struct CPredefinedChoice {
  int kind = 0;
  QString title;
  QString description;
  bool queueCriteria = false;
};

// The dynamic playlist kinds offered first (the link ids of that question).
enum class EDynamicKind { kHierarchicalTree = 101, kFileList = 102 };

class IFolderDialogs {
public:
  virtual ~IFolderDialogs() = default;
  virtual bool DiskFolder(QWidget* parent, CDBItemFolder& folder, CDiskFolderChoice& choice) = 0;
  // The disk folder dialog on a stored folder.
  virtual bool DiskFolderProperties(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) = 0;
  virtual bool UpdateFolderSettings(QWidget* parent, CDBItemFolder& folder, CDBUpdateFolderSettings& settings) = 0;
  virtual bool Playlist(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) = 0;
  // The external playlist dialog; `path` the playlist file.
  virtual bool ExternalPlaylist(QWidget* parent, CDBItemFolder& folder, QString& path, CFolderEditFlags& flags) = 0;
  // The two dynamic playlist dialogs store a new folder themselves (its ID
  // set); on a stored folder they edit it.
  virtual bool DynamicPlaylist(QWidget* parent, EDynamicKind kind, CDBItemFolder& folder, CFolderEditFlags& flags) = 0;
  virtual bool PredefinedPlaylist(QWidget* parent, int64_t parentId, CPredefinedChoice& choice) = 0;
  // Appends the chosen files' records.
  virtual bool AddFile(QWidget* parent, std::vector<std::unique_ptr<CDBItemFile>>& files) = 0;
  virtual bool OnlineUrl(QWidget* parent, CDBItemFile& file) = 0;
};
