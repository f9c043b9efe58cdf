#pragma once
// The service host without systemd: a record file of our own
// (ConfigRootFolder()/VexmiraMedia/<name>.service: program and start type);
// start spawns the program without a word in a session of its own and waits
// for its readiness message; stop sends SIGTERM to the PID file's holder.
// Automatic start is recorded only: nothing starts the service at log-in.
#include "platform/ServiceHost.h"

class CServiceRecord : public CServiceHost {
public:
  CServiceRecord(const SIdentity& identity, const STimes& times) : CServiceHost(identity, times) {}

  const char* Kind() const override { return "record"; }
  int Install(const std::string& program) override;
  int Uninstall() override;
  int Start() override;
  int Stop() override;
  int SetAutomatic(bool automatic) override;
  bool IsInstalled() const override;
  bool IsRunning() const override;

  std::string RecordPath() const;
  // The recorded program and start type; false without a readable record.
  bool Read(std::string& program, bool& automatic) const;

private:
  int Write(const std::string& program, bool automatic) const;
};
