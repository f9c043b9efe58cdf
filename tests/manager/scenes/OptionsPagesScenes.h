#pragma once
// Pictures of every page of the options sheet and of the device definition
// dialog (on a fixture device row) for a reviewer. Run with the data,
// configuration and runtime folders pointing at temporary ones, offscreen.
// GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture failed.
bool SaveOptionsPagesScenes(const QString& folder, QStringList& written, QString& error);
