/*
 * Runs a private bus daemon, claims logind's name on it and answers Inhibit calls from a thread of
 * its own. Start brings up the daemon, then the address variable, then the bus connection, and
 * starts the thread last, so from then on only Serve uses the connection until the destructor
 * joins it. Answer fills the call list and the read ends under m_lock, from which Calls and Held
 * read on the test's thread.
 */
#include "support/StubLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace vxmtest {

namespace {

int OnInhibit(sd_bus_message* message, void* stub, sd_bus_error*) {
  return static_cast<CStubLogind*>(stub)->Answer(message);
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Waits up to about 5 s (500 tries, 10 ms apart) for the path to exist; the daemon creates its
// socket some time after it was spawned.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

CStubLogind::~CStubLogind() {
  m_stop = true;
  // The join comes first because the thread still uses m_bus; the daemon, a member, ends only
  // after this body, so the flush still has a peer.
  if (m_thread.joinable()) m_thread.join();
  sd_bus_flush_close_unref(m_bus);
  for (const int fd : m_readEnds) close(fd);
  if (m_hadAddress)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_savedAddress.c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool CStubLogind::Start(const std::string& folder) {
  const std::string socket = folder + "bus";
  const std::string address = "unix:path=" + socket;
  if (!m_daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
                      folder + "dbus.log") ||
      !WaitForFile(socket))
    return false;
  if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    m_hadAddress = true;
    m_savedAddress = old;
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
      sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kManager,
                               this) < 0 ||
      sd_bus_request_name(m_bus, "org.freedesktop.login1", 0) < 0)
    return false;
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void CStubLogind::Serve() {
  while (!m_stop) {
    // A positive result means something was handled and more may be queued, so the queue is
    // emptied before waiting. The wait is limited to 50000 us, so m_stop is noticed within about
    // 50 ms.
    if (sd_bus_process(m_bus, nullptr) > 0) continue;
    sd_bus_wait(m_bus, 50000);
  }
}

int CStubLogind::Answer(sd_bus_message* message) {
  const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
  if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back({what, who, why, mode});
    // Recorded before the reply goes out, so a caller that has its answer is already counted by
    // Held.
    m_readEnds.push_back(ends[0]);
  }
  const int result = sd_bus_reply_method_return(message, "h", ends[1]);
  close(ends[1]);  // the caller's copy keeps the inhibitor
  return result;
}

std::vector<CStubLogind::SCall> CStubLogind::Calls() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}

int CStubLogind::Held() const {
  std::lock_guard<std::mutex> guard(m_lock);
  int held = 0;
  for (const int fd : m_readEnds) {
    pollfd p{fd, POLLIN, 0};
    held += poll(&p, 1, 0) == 0;  // no hang-up yet: a write end is still open
  }
  return held;
}

}  // namespace vxmtest
