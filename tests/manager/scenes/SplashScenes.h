#pragma once
// Pictures of the start-up splash for a reviewer: as start-up first shows it,
// with a later status line, and with a status text longer than its place.
// GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture failed.
bool SaveSplashScenes(const QString& folder, QStringList& written, QString& error);
