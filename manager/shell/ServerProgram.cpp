/*
 * Launches the server program with one command word per run and follows each child until it ends.
 * Run spawns and records the child, a timer calls Reap to collect finished ones, and Reap starts
 * the next word of a sequence and emits the outcome signals. State overlays the runs under way on
 * the reported service state. Only one sequence can be waiting, its remaining words tied to the
 * pid of the run they follow.
 */
#include "manager/shell/ServerProgram.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "kit/LogManager.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "platform/ServiceState.h"
#include "platform/Spawn.h"

namespace {
constexpr int kReapMs = 100;
const QString kInstall = QStringLiteral("install");
const QString kUninstall = QStringLiteral("uninstall");
const QString kStart = QStringLiteral("start");
const QString kStop = QStringLiteral("stop");
}  // namespace

CServerProgram::CServerProgram(QString programPath, IServiceStatus& status, QObject* parent)
    : QObject(parent), m_program(std::move(programPath)), m_status(status) {
  m_reaper.setInterval(kReapMs);
  connect(&m_reaper, &QTimer::timeout, this, &CServerProgram::Reap);
}

QString CServerProgram::DefaultProgramPath() {
  const QString name = QStringLiteral("VexmiraMediaServer");
  if (const CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) return app->ProgramFolder() + name;
  return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + u'/' + name;
}

uint32_t CServerProgram::State() {
  const uint32_t state = m_status.GetServiceStatus();
  // The first run that fits decides: "stop" with the service still running reads 3, any other word
  // with it not running reads 2.
  for (const SRun& run : m_runs) {
    if (run.word == kStop && state == vxm::service::kRunning) return vxm::service::kStopPending;
    if (run.word != kStop && state != vxm::service::kRunning) return vxm::service::kStartPending;
  }
  return state;
}

void CServerProgram::Start() {
  if (m_status.GetServiceStatus() == vxm::service::kNotInstalled) {
    RunInTurn({kInstall, kStart});
    return;
  }
  const std::string installed = QueryServiceState().program;
  if (InstalledElsewhere(installed)) {
    LOG_VXMM(LOG_INFO, "Service starts %s; installed again for %s", installed.c_str(), m_program.toUtf8().constData());
    RunInTurn({kUninstall, kInstall, kStart});
    return;
  }
  Run(kStart);
}

// An earlier run's service (a build folder since moved or deleted, or
// another install) names another server program than the one beside us.
bool CServerProgram::InstalledElsewhere(const std::string& installed) const {
  const QString ours = QFileInfo(m_program).canonicalFilePath();
  if (installed.empty() || ours.isEmpty()) return false;
  // The canonical path resolves symbolic links and is empty for a missing file, so a service whose
  // program was deleted counts as elsewhere.
  return QFileInfo(QString::fromStdString(installed)).canonicalFilePath() != ours;
}

void CServerProgram::RunInTurn(std::vector<QString> words) {
  // A new sequence drops what was left of an earlier one. For {install, start}, install runs now
  // and {start} waits for its pid.
  m_then.clear();
  if (words.empty() || !Run(words.front())) return;
  m_then.assign(words.begin() + 1, words.end());
  m_thenAfter = m_runs.back().pid;
}

void CServerProgram::Stop() { Run(kStop); }

bool CServerProgram::Run(const QString& word) {
  const std::string program = m_program.toStdString();
  pid_t pid = 0;
  long error = 0;
  // Checking first gives a precise errno for a missing or non-executable program; a spawn that
  // fails without an errno is reported as ENOEXEC.
  if (access(program.c_str(), X_OK) != 0)
    error = errno;
  else if ((pid = vxm::SpawnDetached({program, word.toStdString()}, {})) == 0)
    error = errno ? errno : ENOEXEC;
  if (pid == 0) {
    LOG_VXMM(LOG_SEVERE, "Execution error: %ld", error);
    Q_EMIT Failed(word, QStringLiteral("%1: %2").arg(m_program, QString::fromLocal8Bit(std::strerror(static_cast<int>(error)))));
    return false;
  }
  // Without the mark, a "start" followed at once by a "stop" would be reported as failed because
  // the service is down when Reap looks.
  for (SRun& earlier : m_runs)
    if ((earlier.word == kStop && word == kStart) || (earlier.word == kStart && word == kStop))
      earlier.overtaken = true;
  m_runs.push_back({pid, word});
  m_reaper.start();
  return true;
}

void CServerProgram::Reap() {
  // Ended runs leave m_runs before anything is emitted, since RunInTurn or a slot may start a run
  // and change the list.
  std::vector<std::pair<SRun, int>> ended;
  for (auto run = m_runs.begin(); run != m_runs.end();) {
    int status = 0;
    const pid_t done = vxm::WaitChild(run->pid, &status, WNOHANG);
    if (done == 0) {
      ++run;
      continue;
    }
    // A child killed by a signal, or one that could not be waited for, has no exit code and gets
    // -1.
    ended.emplace_back(*run, done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    run = m_runs.erase(run);
  }
  for (const auto& [run, exitCode] : ended) {
    const QString& word = run.word;
    // The next word of a sequence follows its run that succeeded.
    if (!m_then.empty() && run.pid == m_thenAfter) {
      // Moved out first because RunInTurn clears m_then; after a failed run the remaining words
      // are dropped.
      std::vector<QString> rest = std::move(m_then);
      m_then.clear();
      if (exitCode == 0) RunInTurn(std::move(rest));
    }
    // A run that left the service in the wrong state is no success either,
    // unless a later run of the opposite word put it there.
    const uint32_t state = m_status.GetServiceStatus();
    // Start and stop are judged by the service state alone, so a "start" that exits with 0 still
    // fails if the service is not running.
    const bool failed = ((word == kInstall || word == kUninstall) && exitCode != 0) ||
                        (!run.overtaken && ((word == kStart && state != vxm::service::kRunning) ||
                                            (word == kStop && state == vxm::service::kRunning)));
    if (failed)
      Q_EMIT Failed(word, QStringLiteral("\"%1 %2\" ended with exit code %3.").arg(m_program, word).arg(exitCode));
    Q_EMIT RunEnded(word, exitCode);
  }
  // Checked last, so a run started during the loop keeps the timer going.
  if (m_runs.empty()) m_reaper.stop();
}
