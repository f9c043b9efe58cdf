#pragma once
// The server's two long runs: the service run (started by the service host,
// which listens for readiness on $NOTIFY_SOCKET) and the console run
// ("foreground"). Both keep the PID file, run the server until SIGTERM,
// SIGINT or SIGHUP, re-announce its devices after a resume from sleep and stop it.
class CServiceRun {
public:
  // The run's exit code: 0 after a stop; 4 the server did not start (or runs
  // already), 6 the stop signals could not be set up, 7 no service manager.
  static int Run(bool service);
};
