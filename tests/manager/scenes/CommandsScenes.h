#pragma once
// Pictures of commands reaching their dialogs, for a reviewer: the online URL
// dialog opened from the menu bar's File > Add > Online URL, rows of the item
// list dragged over a playlist of the folder tree in the main window, and
// the options' Advanced page with the online services' keys (masked). GUI
// thread; the data folders must be temporary ones.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder`; their names in `written`. False with
// `error` set when a picture failed.
bool SaveCommandsScenes(const QString& folder, QStringList& written, QString& error);
