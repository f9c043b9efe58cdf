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
#include "platform/Spawn.h"

namespace {
constexpr int kReapMs = 100;
const QString kInstall = QStringLiteral("install");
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
  for (const SRun& run : m_runs) {
    if (run.word == kStop && state == vxm::service::kRunning) return vxm::service::kStopPending;
    if (run.word != kStop && state != vxm::service::kRunning) return vxm::service::kStartPending;
  }
  return state;
}

void CServerProgram::Start() {
  if (m_status.GetServiceStatus() == vxm::service::kNotInstalled) {
    m_startAfterInstall = Run(kInstall);
    return;
  }
  Run(kStart);
}

void CServerProgram::Stop() { Run(kStop); }

bool CServerProgram::Run(const QString& word) {
  const std::string program = m_program.toStdString();
  pid_t pid = 0;
  long error = 0;
  if (access(program.c_str(), X_OK) != 0)
    error = errno;
  else if ((pid = vxm::SpawnDetached({program, word.toStdString()}, {})) == 0)
    error = errno ? errno : ENOEXEC;
  if (pid == 0) {
    LOG_VXMM(LOG_SEVERE, "Execution error: %ld", error);
    Q_EMIT Failed(word, QStringLiteral("%1: %2").arg(m_program, QString::fromLocal8Bit(std::strerror(static_cast<int>(error)))));
    return false;
  }
  for (SRun& earlier : m_runs)
    if ((earlier.word == kStop && word == kStart) || (earlier.word == kStart && word == kStop))
      earlier.overtaken = true;
  m_runs.push_back({pid, word});
  m_reaper.start();
  return true;
}

void CServerProgram::Reap() {
  std::vector<std::pair<SRun, int>> ended;
  for (auto run = m_runs.begin(); run != m_runs.end();) {
    int status = 0;
    const pid_t done = vxm::WaitChild(run->pid, &status, WNOHANG);
    if (done == 0) {
      ++run;
      continue;
    }
    ended.emplace_back(*run, done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    run = m_runs.erase(run);
  }
  for (const auto& [run, exitCode] : ended) {
    const QString& word = run.word;
    if (word == kInstall && m_startAfterInstall) {
      m_startAfterInstall = false;
      if (exitCode == 0) Run(kStart);
    }
    // A run that left the service in the wrong state is no success either,
    // unless a later run of the opposite word put it there.
    const uint32_t state = m_status.GetServiceStatus();
    const bool failed = (word == kInstall && exitCode != 0) ||
                        (!run.overtaken && ((word == kStart && state != vxm::service::kRunning) ||
                                            (word == kStop && state == vxm::service::kRunning)));
    if (failed)
      Q_EMIT Failed(word, QStringLiteral("\"%1 %2\" ended with exit code %3.").arg(m_program, word).arg(exitCode));
    Q_EMIT RunEnded(word, exitCode);
  }
  if (m_runs.empty()) m_reaper.stop();
}
