#include "server/ServiceRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/StringUtils.h"
#include "core/db/DBThreadGuard.h"
#include "kit/LogManager.h"
#include "platform/ClockChangeWatch.h"
#include "platform/PidFile.h"
#include "platform/ServiceHost.h"
#include "platform/ServiceNotify.h"
#include "server/ResumeDetector.h"
#include "server/ServerLogging.h"
#include "server/VexmiraMediaServer.h"

namespace {

constexpr int kExitStartFailed = 4;
constexpr int kExitNoHandler = 6;
constexpr int kExitNoDispatcher = 7;
constexpr unsigned kControlStop = 0x1;
constexpr unsigned kControlPower = 0xD;
constexpr unsigned kResumeAutomatic = 0x12;

// The stop signals as a descriptor (RAII); -1 when it cannot be made.
class CSignalDescriptor {
public:
  explicit CSignalDescriptor(const sigset_t& signals) : m_fd(signalfd(-1, &signals, SFD_CLOEXEC)) {}
  ~CSignalDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  CSignalDescriptor(const CSignalDescriptor&) = delete;
  CSignalDescriptor& operator=(const CSignalDescriptor&) = delete;
  int Fd() const { return m_fd; }

private:
  int m_fd;
};

// The next stop signal, or 0 when the clock changed first (a resume is such a
// change). Asleep meanwhile; without the descriptors it looks every 2 s.
int NextSignal(const sigset_t& stopSignals, const CSignalDescriptor& signals, CClockChangeWatch& clock) {
  if (signals.Fd() < 0) {
    const timespec period{2, 0};
    return std::max(0, sigtimedwait(&stopSignals, nullptr, &period));
  }
  pollfd fds[2] = {{signals.Fd(), POLLIN, 0}, {clock.Fd(), POLLIN, 0}};
  if (poll(fds, 2, clock.Fd() >= 0 ? -1 : 2000) <= 0) return 0;
  if (fds[1].revents & POLLIN) clock.Changed();
  signalfd_siginfo info{};
  if (!(fds[0].revents & POLLIN) || read(signals.Fd(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
    return 0;
  return static_cast<int>(info.ssi_signo);
}

// Waits for SIGTERM, SIGINT or SIGHUP (blocked in every thread), re-announcing after a resume.
void WaitForStop(const sigset_t& stopSignals, CVexmiraMediaServer& server) {
  CResumeDetector resume;
  CClockChangeWatch clock;
  const CSignalDescriptor signals(stopSignals);
  for (;;) {
    const int signal = NextSignal(stopSignals, signals, clock);
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
      LOG_VXMM(LOG_INFO, "Request: 0x%X, 0x%X", kControlStop, 0u);
      return;
    }
    if (resume.Resumed()) {
      LOG_VXMM(LOG_INFO, "Request: 0x%X, 0x%X", kControlPower, kResumeAutomatic);
      server.ResendAdvertisements();
    }
  }
}

// Logs why the server did not start; a console run also says it on stderr,
// since its log may be off.
void StartFailed(bool service, const std::string& text) {
  LOG_VXMM(LOG_SEVERE, "%s", text.c_str());
  if (!service) std::fprintf(stderr, "VexmiraMediaServer: %s\n", text.c_str());
}

}  // namespace

int CServiceRun::Run(bool service) {
  const char* eventName = service ? "SvcInit" : "_tmain";
  if (service && !vxm::HasServiceManager()) {
    LOG_VXMM(LOG_SEVERE, "StartServiceCtrlDispatcher");
    SvcReportEvent("_tmain", kExitNoDispatcher);
    return kExitNoDispatcher;
  }
  // Blocked before any thread starts, so that every thread inherits the mask.
  // A hang-up (the console closed, a logout) stops the server as SIGTERM does.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
    LOG_VXMM(LOG_SEVERE, "Unable to install handler!");
    SvcReportEvent("_tmain", kExitNoHandler);
    return kExitNoHandler;
  }
  signal(SIGPIPE, SIG_IGN);
  vxm::CPidFile pidFile;
  const std::string pidPath = CServiceHost::PidFilePath(SServiceIdentity().name);
  if (pidPath.empty()) {
    StartFailed(service, "No private runtime folder for the PID file (XDG_RUNTIME_DIR must be a folder only you can open)");
    SvcReportEvent(eventName, 1);
    return kExitStartFailed;
  }
  if (!pidFile.Acquire(pidPath)) {
    const int error = errno;
    const pid_t holder = vxm::CPidFile::Holder(pidPath);
    StartFailed(service, holder != 0 ? vxm::Format("The server runs already (pid %d)", static_cast<int>(holder))
                                     : vxm::Format("Unable to take the PID file %s: %s", pidPath.c_str(),
                                                   std::strerror(error)));
    SvcReportEvent(eventName, 1);
    return kExitStartFailed;
  }
  CVexmiraMediaServer server;
  if (!server.Start()) {
    StartFailed(service, "The server did not start; its log says why (run with expandedlog for details)");
    SvcReportEvent(eventName, service ? 1 : kExitStartFailed);
    return kExitStartFailed;
  }
  for (const std::string& url : server.DescriptionUrls()) LOG_VXMM(LOG_INFO, "Serving %s", url.c_str());
  if (service) vxm::NotifyServiceManager("READY=1");
  CDBThreadGuard::GiveBack();  // this thread only waits from here on
  WaitForStop(stopSignals, server);
  if (service) vxm::NotifyServiceManager("STOPPING=1");
  server.Stop();
  return 0;
}
