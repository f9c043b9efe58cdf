#pragma once
// The server's service as its files show it, read without running a program,
// so that it may be polled: installed as a systemd user unit or in our own
// record, its start type, and whether the daemon holds its PID file.
#include <sys/types.h>

#include <string>

#include "platform/ServiceHost.h"

struct SServiceState {
  bool installed = false;
  bool automatic = false;  // starts with the user's session
  bool running = false;    // a process holds the service's PID file
  pid_t pid = 0;           // that process
  std::string program;     // the program the unit or record starts ("" when not known)
};

SServiceState QueryServiceState(const SServiceIdentity& identity = SServiceIdentity());
