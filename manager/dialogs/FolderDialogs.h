#pragma once
// The folder tree's dialogs: the disk folder, update settings, playlist,
// external playlist, dynamic list and tree, predefined playlist, add-file and
// online URL dialogs, each shown modally on the caller's record. The
// choosers, when set, stand in for the file and folder pickers that open
// before the dialogs. GUI thread.
#include <QString>

#include <functional>

#include "manager/views/FolderDialogs.h"

class CFolderDialogs : public IFolderDialogs {
public:
  using Chooser = std::function<QString(QWidget* owner)>;
  Chooser ChooseFolder;    // the disk folder dialog's folder
  Chooser ChooseFile;      // the add-file dialog's file
  Chooser ChoosePlaylist;  // the external playlist dialog's file

  bool DiskFolder(QWidget* parent, CDBItemFolder& folder, CDiskFolderChoice& choice) override;
  bool DiskFolderProperties(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) override;
  bool UpdateFolderSettings(QWidget* parent, CDBItemFolder& folder, CDBUpdateFolderSettings& settings) override;
  bool Playlist(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) override;
  bool ExternalPlaylist(QWidget* parent, CDBItemFolder& folder, QString& path, CFolderEditFlags& flags) override;
  bool DynamicPlaylist(QWidget* parent, EDynamicKind kind, CDBItemFolder& folder, CFolderEditFlags& flags) override;
  bool PredefinedPlaylist(QWidget* parent, int64_t parentId, CPredefinedChoice& choice) override;
  bool AddFile(QWidget* parent, std::vector<std::unique_ptr<CDBItemFile>>& files) override;
  bool OnlineUrl(QWidget* parent, CDBItemFile& file) override;
};
