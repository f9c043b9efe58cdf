#pragma once
// The 16-pixel icons of the status page's links, painted here: cancel
// ("IDB_PNG_CANCEL_16"), stop, delete, check (start) and pause. Any thread
// (QImage only).
#include <QImage>
#include <QString>

class CLinkIcons {
public:
  // Null for another name.
  static QImage Icon(const QString& name);
};
