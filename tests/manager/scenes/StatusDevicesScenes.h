#pragma once
// Pictures of the status page during a scan (folders being added, files in
// processing and failed, conversions in several states, a stream) and of the
// devices view with three devices, on fixture rows made here. Run with the
// data, configuration and runtime folders pointing at temporary ones,
// offscreen. GUI thread.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a fixture or a picture failed.
bool SaveStatusDevicesScenes(const QString& folder, QStringList& written, QString& error);
