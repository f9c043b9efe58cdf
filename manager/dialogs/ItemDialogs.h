#pragma once
// The item list's folder and text dialogs: a folder row opens the editor of
// its folder's Type (the folder tree's dialogs), Rename the edit dialog, Copy
// and Move the folder browser. CFileItemDialogs adds the file dialogs.
// GUI thread.
#include "manager/dialogs/FolderDialogs.h"
#include "manager/views/ItemDialogs.h"

class CItemDialogs {
public:
  // Playlists, dynamic lists and trees, disk folders and external playlists;
  // a generated subfolder of a tree and the other Types open nothing.
  CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget* parent);
  bool EditText(QString& text, QWidget* parent);
  bool ChooseFolder(QString& folder, QWidget* parent);

private:
  CFolderDialogs m_folders;
};
