#pragma once
// The manager's registered messages: each name gets one Qt event type for the
// whole process (the same name always gives the same type), posted with no
// parameters. Posts to a window that does not exist yet are dropped.
#include <QEvent>

class QObject;

class CRegisteredMessages {
public:
  static constexpr const char* kUpdateFolders = "VexmiraMediaServer_msgUpdateFolders";
  static constexpr const char* kUpdateDevices = "VexmiraMediaServer_msgUpdateDevices";
  static constexpr const char* kWelcomeDialog = "VexmiraMedia_msgWelcomeDialog";

  // The event type of `name`, registered on first use (folders, devices and
  // welcome first, in this order). Any thread.
  static QEvent::Type Register(const char* name);
  static QEvent::Type UpdateFolders() { return Register(kUpdateFolders); }
  static QEvent::Type UpdateDevices() { return Register(kUpdateDevices); }
  static QEvent::Type WelcomeDialog() { return Register(kWelcomeDialog); }

  // Queues the message for `target`'s thread; nothing for a null target.
  // Only from the target's own thread, or where the target cannot be
  // destroyed meanwhile; other threads post through a CWindowNotifier.
  static void Post(QObject* target, QEvent::Type type);
};
