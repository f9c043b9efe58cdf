#pragma once
// A window of the manager that the change-event watcher posts registered
// messages to. The manager implements it with queued events; the core never
// sees its toolkit. Post may be called from the watcher's thread.
class IWatchNotifier {
public:
  virtual ~IWatchNotifier() = default;
  // `message` is the registered message's name, e.g. "VexmiraMediaServer_msgUpdateFolders".
  virtual void Post(const char* message) = 0;
};
