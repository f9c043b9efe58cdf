#pragma once
// The folder tree's dialogs until the full ones exist: a disk folder is a
// folder picked from disk, a playlist a title, an external playlist a file;
// the others are not offered yet and answer Cancel. GUI thread.
#include "manager/views/FolderDialogs.h"

class CMinimalFolderDialogs : public IFolderDialogs {
public:
  bool DiskFolder(QWidget* parent, CDBItemFolder& folder, CDiskFolderChoice& choice) override;
  bool DiskFolderProperties(QWidget*, CDBItemFolder&, CFolderEditFlags&) override { return false; }
  bool UpdateFolderSettings(QWidget*, CDBItemFolder&, CDBUpdateFolderSettings&) override { return false; }
  bool Playlist(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) override;
  bool ExternalPlaylist(QWidget* parent, CDBItemFolder& folder, QString& path, CFolderEditFlags& flags) override;
  bool DynamicPlaylist(QWidget*, EDynamicKind, CDBItemFolder&, CFolderEditFlags&) override { return false; }
  bool PredefinedPlaylist(QWidget*, int64_t, CPredefinedChoice&) override { return false; }
  bool AddFile(QWidget* parent, std::vector<std::unique_ptr<CDBItemFile>>& files) override;
  bool OnlineUrl(QWidget*, CDBItemFile&) override { return false; }
};
