/*
 * Carries a signal from its handler to the event loop as one byte in a pipe. OnSignal writes the
 * signal number, the notifier wakes on the read end, and OnReadable empties the pipe and emits for
 * each byte. The handler finds the pipe through g_writeEnd, so Install sets that before it
 * installs the handlers.
 */
#include "manager/shell/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "kit/LogManager.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// A signal handler reaches nothing but process-wide state: the pipe's write end.
std::atomic<int> g_writeEnd{-1};

void OnSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const int fd = g_writeEnd.load();
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (fd >= 0) (void)!write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

CStopSignals::CStopSignals(QObject* parent) : QObject(parent) {}

CStopSignals::~CStopSignals() {
  if (m_pipe[1] < 0) return;
  // Handlers go first, then the published descriptor, then the pipe, so that a later signal does
  // not write to a closed or reused descriptor.
  for (int number : kSignals) signal(number, SIG_DFL);
  g_writeEnd.store(-1);
  close(m_pipe[0]);
  close(m_pipe[1]);
}

bool CStopSignals::Install() {
  if (m_pipe[1] >= 0) return true;
  // Non-blocking at both ends: a full pipe cannot hang the handler, and the read loop in
  // OnReadable ends once the pipe is empty.
  if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    LOG_VXMM(LOG_SEVERE, "Unable to install handler: %s", std::strerror(errno));
    return false;
  }
  g_writeEnd.store(m_pipe[1]);
  m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &CStopSignals::OnReadable);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) {
    if (sigaction(number, &action, nullptr) != 0) {
      LOG_VXMM(LOG_SEVERE, "Unable to install handler: %s", std::strerror(errno));
      return false;
    }
  }
  return true;
}

void CStopSignals::OnReadable() {
  unsigned char bytes[16];
  ssize_t count;
  while ((count = read(m_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) Q_EMIT StopRequested(bytes[i]);
  }
}
