#pragma once
// Pictures of the online URL, video stream, conversion, prepare-files and
// file information dialogs on a small fixture library with two client
// devices, for a reviewer. Run with the data, configuration and runtime
// folders pointing at temporary ones, offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture failed.
bool SaveConversionDialogsScenes(const QString& folder, QStringList& written, QString& error);
