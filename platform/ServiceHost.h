#pragma once
// The server's service host: a per-user daemon with a PID file in the runtime
// folder, installed as a systemd user unit where the user's systemd runs, else
// kept in a small record of our own (program, start type). SIGTERM stops it.
// Results are 0 or an errno: ENOENT not installed, EEXIST installed already,
// EALREADY running already, ETIMEDOUT no answer in time, ECHILD the service
// ended while starting, others from the system. One thread at a time.
#include <chrono>
#include <memory>
#include <string>

struct SServiceIdentity {
  std::string name = "VexmiraMediaServer";
  std::string displayName = "Vexmira Media Server";
  std::string description = "Vexmira Media Server works with your UPnP and DLNA devices.";
};
struct SServiceTimes {
  std::chrono::milliseconds start{30000};
  std::chrono::milliseconds stop{30000};
};

class CServiceHost {
public:
  using SIdentity = SServiceIdentity;
  using STimes = SServiceTimes;

  // The unit where it is installed as one, else the record where one is kept,
  // else a unit when the user's systemd runs, else a record.
  static std::unique_ptr<CServiceHost> Create(const SServiceIdentity& identity = SServiceIdentity(),
                                               const SServiceTimes& times = SServiceTimes());
  virtual ~CServiceHost() = default;

  // "systemd" or "record".
  virtual const char* Kind() const = 0;
  virtual int Install(const std::string& program) = 0;
  virtual int Uninstall() = 0;
  // Starts the service and waits until it reports itself ready.
  virtual int Start() = 0;
  // Stops the service and waits for its end; 0 also when it was stopped.
  virtual int Stop() = 0;
  // Automatic start with the user's session, or on demand.
  virtual int SetAutomatic(bool automatic) = 0;
  virtual bool IsInstalled() const = 0;
  virtual bool IsRunning() const = 0;
  // The exit status of a service kept in a record whose last Start() gave
  // ECHILD; -1 when not known.
  int LastExitCode() const { return m_exitCode; }

  // The daemon's PID file: RuntimeFolder() + name + ".pid" ("" without a runtime folder).
  static std::string PidFilePath(const std::string& name);

protected:
  CServiceHost(const SIdentity& identity, const STimes& times) : m_identity(identity), m_times(times) {}
  // Waits until no process holds the PID file; false after the stop time.
  bool WaitPidFileFree() const;

  SIdentity m_identity;
  STimes m_times;
  int m_exitCode = -1;
};
