/*
 * Writes, finds and removes the desktop entry that starts the program at login. Install,
 * IsInstalled and Remove all go through FilePath, so they agree on one file as long as the
 * environment stays the same.
 */
#include "manager/shell/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString ConfigHome() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value is ignored as if the variable were not set.
  if (!config.isEmpty() && QDir::isAbsolutePath(config)) return config;
  return QDir::homePath() + QStringLiteral("/.config");
}

// An Exec argument quoted as the desktop-entry format asks.
QString QuotedArgument(const QString& argument) {
  // Quotes, backticks, dollar signs and backslashes get a backslash, and a percent sign is doubled
  // because Exec reads it as a field code. The path /opt/a$b 5% becomes "/opt/a\$b 5%%".
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  return u'"' + quoted + u'"';
}

}  // namespace

QString CAutostartEntry::FilePath() { return ConfigHome() + QStringLiteral("/autostart/VexmiraMedia.desktop"); }

bool CAutostartEntry::IsInstalled() {
  const QFileInfo info(FilePath());
  return info.isFile() && info.isReadable();
}

bool CAutostartEntry::Install(const QString& programPath) {
  if (programPath.isEmpty() || !QDir().mkpath(QFileInfo(FilePath()).absolutePath())) return false;
  QSaveFile file(FilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vexmira Media\nExec=%1\n"
                                       "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                            .arg(QuotedArgument(programPath));
  file.write(entry.toUtf8());
  // QSaveFile writes to a temporary file and replaces the entry here, so a failure leaves an
  // earlier entry intact. An error from write() also makes commit() fail.
  return file.commit();
}

bool CAutostartEntry::Remove() {
  QFile file(FilePath());
  return !file.exists() || file.remove();
}
