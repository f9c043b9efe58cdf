#pragma once
// Starts and stops the media server by running the server program beside the
// manager with one command word ("install", "start", "stop") as a detached
// child with an argument vector; the window never waits for it. A service that
// is not installed counts as stopped: Start installs it, then starts it. While
// a run is under way the state reads as start or stop pending. A service
// installed for another server program (an earlier run's, from a build folder
// since moved or deleted) is installed again for this one before it starts.
// GUI thread only.
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manager/shell/ServiceStatus.h"

class CServerProgram : public QObject, public IServiceStatus {
  Q_OBJECT
public:
  // `status` (not owned) outlives this object.
  CServerProgram(QString programPath, IServiceStatus& status, QObject* parent = nullptr);

  // "VexmiraMediaServer" in the manager's program folder (the application
  // object's, else the running program's).
  static QString DefaultProgramPath();

  // The service state; 2 (start pending) or 3 (stop pending) while a run that
  // changes it is under way.
  uint32_t State();
  uint32_t GetServiceStatus() override { return State(); }
  void Start();
  void Stop();
  // Runs the program with one command word ("setrunauto", "update", ...)
  // without waiting; false, logged as "Execution error: %ld" and told by
  // Failed(), when it could not be started.
  bool RunWord(const QString& word) { return Run(word); }
  IServiceStatus& Status() const { return m_status; }
  const QString& ProgramPath() const { return m_program; }
  // True while a run of the program is under way.
  bool Busy() const { return !m_runs.empty(); }

Q_SIGNALS:
  // A run ended (the state may have changed).
  void RunEnded(const QString& word, int exitCode);
  // The program could not be run with `word`, or "install", "start" or
  // "stop" ended in failure; `reason` says why and names the program's path.
  void Failed(const QString& word, const QString& reason);

private:
  struct SRun {
    pid_t pid;
    QString word;
    // A stop started after this start (or a start after this stop): the
    // state at this run's end is that one's doing, so it does not judge this run.
    bool overtaken = false;
  };
  bool Run(const QString& word);
  // Runs the first word now and each next one after the one before succeeded.
  void RunInTurn(std::vector<QString> words);
  bool InstalledElsewhere(const std::string& installed) const;
  void Reap();

  QString m_program;
  IServiceStatus& m_status;
  std::vector<SRun> m_runs;
  std::vector<QString> m_then;  // the words that follow the run of m_thenAfter
  pid_t m_thenAfter = 0;
  QTimer m_reaper;
};
