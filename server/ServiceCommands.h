#pragma once
// The service-control command words: install, uninstall, start, stop,
// stopasadmin, setrunauto, setrunmanual and update, acting on the per-user
// service through CServiceHost. Each returns the word's exit code: 0 when it
// did its job, non-zero after a logged failure. Main thread only.
#include <memory>
#include <string>

#include "platform/ServiceHost.h"

class CServiceCommands {
public:
  // `host` null: CServiceHost::Create(). `program`: the path the service runs.
  CServiceCommands(std::unique_ptr<CServiceHost> host, std::string program);

  int SvcInstall();                // 0; 1 no program path, 3 installed already or not written
  int SvcUninstall();              // 0; 2 not installed, 1 not removed
  int ServiceStart();              // 0 running; 2 not installed, 4 running already, 7, 9 not started
  int ServiceStop();               // 0 stopped (also when it was); 1 not stopped
  int ServiceStopAsAdmin();        // ServiceStop without its closing line
  int ServiceSetRunAuto();         // 0; 2 not installed, 3 not changed
  int ServiceSetRunManual();
  static int SvcSetDACL();         // 0: a per-user service is its user's to start and stop

private:
  int SetStartType(bool automatic);
  std::unique_ptr<CServiceHost> m_host;
  std::string m_program;
};
