#pragma once
// The item list's dialogs: a folder row opens the editor of its folder's
// Type (the folder tree's dialogs), Rename the edit dialog, Copy and Move
// the folder browser. The file properties dialogs do not exist yet: a file
// row's Properties does nothing.
// GUI thread.
#include "manager/dialogs/FolderDialogs.h"
#include "manager/views/ItemDialogs.h"

class CItemDialogs : public IItemDialogs {
public:
  CItemDialogResult EditFile(CDBItemFile&, QWidget*) override { return {}; }
  // Playlists, dynamic lists and trees, disk folders and external playlists;
  // a generated subfolder of a tree and the other Types open nothing.
  CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget* parent) override;
  bool EditText(QString& text, QWidget* parent) override;
  bool ChooseFolder(QString& folder, QWidget* parent) override;

  CFolderDialogs& Folders() { return m_folders; }

private:
  CFolderDialogs m_folders;
};
