#pragma once
// Pictures of the file properties for a reviewer, on a fixture library made
// here: every page of the sheet for a music file, a video and a picture, and
// the add and edit metadata dialogs. Run with the data, configuration and
// runtime folders pointing at temporary ones, offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when the library or a picture failed.
bool SaveFilePropertiesScenes(const QString& folder, QStringList& written, QString& error);
