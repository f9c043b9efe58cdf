#pragma once
// Pictures of the Remote Player pane for a reviewer: two renderers on the
// network (the first selected and playing) above its queue of four tones, the
// second entry playing. GUI thread.
#include <QString>
#include <QStringList>

bool SaveRemotePlayerScenes(const QString& folder, QStringList& written, QString& error);
