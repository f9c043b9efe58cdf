#pragma once
// The service host as a systemd user unit (Type=notify) in
// ConfigRootFolder()/systemd/user/<name>.service, driven by systemctl --user:
// enable and disable set the start type; the unit's stop time-out is the stop time.
#include "platform/ServiceHost.h"

class CSystemdUserUnit : public CServiceHost {
public:
  CSystemdUserUnit(const SIdentity& identity, const STimes& times) : CServiceHost(identity, times) {}

  const char* Kind() const override { return "systemd"; }
  int Install(const std::string& program) override;
  int Uninstall() override;
  int Start() override;
  int Stop() override;
  int SetAutomatic(bool automatic) override;
  bool IsInstalled() const override;
  bool IsRunning() const override;

  std::string UnitPath() const;
  // The unit file's text for `program`; "" when the path cannot be written in it.
  std::string UnitText(const std::string& program) const;
  // The program the installed unit starts (its ExecStart, unquoted); false without one.
  bool ReadProgram(std::string& program) const;

private:
  // systemctl --user <verb> <unit>; its exit code, -1 when it did not run.
  int Systemctl(const std::string& verb, bool withUnit = true) const;
};
