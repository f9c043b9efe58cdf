#pragma once
// Pictures of the shared controls for a reviewer: the About box, the Edit
// dialog, and a gallery of the star slider (positions 0, 1, 6 and 11), the
// picture control (empty and editable with its hint, read-only with a
// picture), the browse edit, the wide combo box (closed and open) and the
// edit list box. GUI thread, offscreen or on a private display.
#include <QString>
#include <QStringList>

// Writes the PNG files into `folder` (made when missing); their names in
// `written`. False with `error` set when a picture could not be written.
bool SaveControlsScenes(const QString& folder, QStringList& written, QString& error);
