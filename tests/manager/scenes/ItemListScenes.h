#pragma once
// Pictures of the item list for a reviewer, on a fixture library made here:
// a folder with sub-folders, music, video, picture and online files, some
// with stored thumbnails, artists, albums and descriptions. The list as it
// opens, with the description lines shown, and with a stream list opened and
// a row selected. Run with the data, configuration and runtime folders
// pointing at temporary ones, offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when the library or a picture failed.
bool SaveItemListScenes(const QString& folder, QStringList& written, QString& error);
