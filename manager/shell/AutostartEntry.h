#pragma once
// Starting the manager when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/VexmiraMedia.desktop (else ~/.config/...),
// whose Exec line runs the program path. Any thread.
#include <QString>

class CAutostartEntry {
public:
  static QString FilePath();
  // True when the entry is there and readable.
  static bool IsInstalled();
  // Writes the entry for `programPath`; false when it could not be written.
  static bool Install(const QString& programPath);
  // Removes the entry; true when it is gone.
  static bool Remove();
};
