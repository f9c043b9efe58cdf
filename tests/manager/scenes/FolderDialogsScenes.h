#pragma once
// Pictures of the folder dialogs for a reviewer: adding a disk folder, the
// update settings, adding a file, the playlist, predefined, external and
// tree playlists and the dynamic file list with a group of criteria, each
// with realistic content. Run with the data, configuration and runtime
// folders pointing at temporary ones, offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture failed.
bool SaveFolderDialogsScenes(const QString& folder, QStringList& written, QString& error);
