/*
 * Reads and writes single preference values through a QSettings object built for one call; its
 * destructor writes a changed value to the file. Nothing is held here between calls. Getters and
 * setters build the group path with the same helper, so they agree on where a value lives.
 */
#include "manager/shell/Profile.h"

#include <QDir>
#include <QSettings>

#include <cstdlib>

namespace {

QString ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is passed over, since a relative path would depend on the current
  // directory.
  if (xdg && *xdg == '/') return QString::fromLocal8Bit(xdg);
  return QDir::homePath() + QStringLiteral("/.config");
}

QString Key(const QString& section, const QString& key) { return section + u'/' + key; }

}  // namespace

QString CProfile::FilePath() { return ConfigHome() + QStringLiteral("/VexmiraMedia/VexmiraMedia.ini"); }

int CProfile::GetInt(const QString& section, const QString& key, int defaultValue) {
  const QVariant value = QSettings(FilePath(), QSettings::IniFormat).value(Key(section, key));
  // A missing entry or text such as "abc" fails the conversion and yields the default, while "12"
  // gives 12.
  bool ok = false;
  const int number = value.toInt(&ok);
  return ok ? number : defaultValue;
}

void CProfile::WriteInt(const QString& section, const QString& key, int value) {
  QSettings(FilePath(), QSettings::IniFormat).setValue(Key(section, key), value);
}

QString CProfile::GetString(const QString& section, const QString& key, const QString& defaultValue) {
  const QVariant value = QSettings(FilePath(), QSettings::IniFormat).value(Key(section, key));
  // Only a missing key gives the default; a stored empty string comes back empty.
  return value.isValid() ? value.toString() : defaultValue;
}

void CProfile::WriteString(const QString& section, const QString& key, const QString& value) {
  QSettings(FilePath(), QSettings::IniFormat).setValue(Key(section, key), value);
}

QByteArray CProfile::GetBinary(const QString& section, const QString& key) {
  return QSettings(FilePath(), QSettings::IniFormat).value(Key(section, key)).toByteArray();
}

void CProfile::WriteBinary(const QString& section, const QString& key, const QByteArray& value) {
  QSettings(FilePath(), QSettings::IniFormat).setValue(Key(section, key), value);
}

void CProfile::DeleteSection(const QString& section) {
  QSettings(FilePath(), QSettings::IniFormat).remove(section);
}
