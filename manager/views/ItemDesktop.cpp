// The desktop's handlers through QDesktopServices (a detached
// xdg-open), so the window never waits for them.
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "manager/views/ItemDesktop.h"

void CQtDesktop::OpenFile(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void CQtDesktop::ShowContainingFolder(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
