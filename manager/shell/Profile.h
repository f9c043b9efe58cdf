#pragma once
// The manager's own preferences, kept across runs in one INI file:
// $XDG_CONFIG_HOME/VexmiraMedia/VexmiraMedia.ini (else ~/.config/...), one
// group per section ("Settings", "Settings_MainView", ...), values under the
// names the windows use. A value that is missing or not of its kind gives the
// caller's default. The file is looked up on every call, so tests may point
// XDG_CONFIG_HOME elsewhere. Any thread.
#include <QByteArray>
#include <QString>

class CProfile {
public:
  // The INI file in use now.
  static QString FilePath();

  static int GetInt(const QString& section, const QString& key, int defaultValue);
  static void WriteInt(const QString& section, const QString& key, int value);
  static QString GetString(const QString& section, const QString& key, const QString& defaultValue = QString());
  static void WriteString(const QString& section, const QString& key, const QString& value);
  // Window placements and bar layouts (Qt's geometry and state blobs).
  static QByteArray GetBinary(const QString& section, const QString& key);
  static void WriteBinary(const QString& section, const QString& key, const QByteArray& value);
  // Removes a whole section (the options' column and layout resets).
  static void DeleteSection(const QString& section);
};
