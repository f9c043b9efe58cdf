#pragma once
// Pictures of the options and first-start windows for a reviewer: the
// welcome dialog offering a home's videos, music and pictures folders, the
// options sheet with its page list, and the main window in the default theme
// and in a dark one. Run with the data, configuration and runtime folders
// pointing at temporary ones, offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture failed.
bool SaveOptionsScenes(const QString& folder, QStringList& written, QString& error);
