#pragma once
// Pictures of the main window for a reviewer: the window on a fixture library
// (a disk folder with 3 subfolders and 1,200 files, the folder selected in the
// library's folder tree), with the Status and with the
// Devices tab in front, each menu of the menu bar opened, the tray menu, and
// the tray icon where a tray runs. Run with the
// data, configuration and runtime folders pointing at temporary ones, offscreen
// or on a private display. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`, the status bar's folder text in `folderInfo` when given. False
// with `error` set when the library or a picture failed.
bool SaveMainFrameScenes(const QString& folder, QStringList& written, QString& error, QString* folderInfo = nullptr);
