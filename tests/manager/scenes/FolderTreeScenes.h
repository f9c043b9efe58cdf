#pragma once
// Pictures of the folder tree for a reviewer: the "My Folders" tree on a
// fixture library (disk folders with subfolders, playlists, dynamic folders,
// an external playlist, folders with pictures), and the same tree while files
// of the item list are dragged over a playlist and over a disk folder that
// refuses them, and a playlist's context menu with its Add popup. GUI
// thread; the data folders must be temporary ones.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder`; their names in `written`. False with
// `error` set when the library or a picture failed.
bool SaveFolderTreeScenes(const QString& folder, QStringList& written, QString& error);
