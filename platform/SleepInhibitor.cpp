#include "platform/SleepInhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "kit/LogManager.h"
#include "platform/SdBusApi.h"

namespace {

// A failed call to logind is not tried again sooner than this.
constexpr auto kRetryPause = std::chrono::seconds(60);

// RAII for the sd-bus objects of one call.
struct SBus {
  const SSdBusApi& api;
  sd_bus* bus = nullptr;
  ~SBus() { api.flush_close_unref(bus); }
};
struct SMessage {
  const SSdBusApi& api;
  sd_bus_message* message = nullptr;
  ~SMessage() { api.message_unref(message); }
};
struct SError {
  const SSdBusApi& api;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~SError() { api.error_free(&error); }
};

}  // namespace

CSleepInhibitor::CSleepInhibitor(std::string who, std::string why) : m_who(std::move(who)), m_why(std::move(why)) {}

CSleepInhibitor::~CSleepInhibitor() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
}

CSleepInhibitor::CHold::~CHold() {
  if (m_owner) m_owner->Release();
}

CSleepInhibitor::CHold& CSleepInhibitor::CHold::operator=(CHold&& other) noexcept {
  if (this != &other) {
    if (m_owner) m_owner->Release();
    m_owner = std::exchange(other.m_owner, nullptr);
  }
  return *this;
}

CSleepInhibitor::CHold CSleepInhibitor::Acquire() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_changed.wait(lock, [this] { return !m_calling; });  // a background call settles first
  if (m_holds++ == 0 && CallDue()) {
    std::string error;
    const int fd = Inhibit(error);
    Settle(fd, error);
  }
  return CHold(this);
}

CSleepInhibitor::CHold CSleepInhibitor::AcquireInBackground() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_holds++ == 0 && CallDue() && !m_calling && !m_stopping) {
    // The last call's thread left the lock for good when it cleared m_calling.
    if (m_thread.joinable()) m_thread.join();
    m_calling = true;
    m_thread = std::thread([this] { Run(); });
  }
  return CHold(this);
}

// One call to logind; the thread ends with it, so an idle server keeps none.
void CSleepInhibitor::Run() {
  std::string error;
  const int fd = Inhibit(error);
  std::lock_guard<std::mutex> guard(m_lock);
  m_calling = false;
  Settle(fd, error);
  m_changed.notify_all();
}

bool CSleepInhibitor::CallDue() const {
  return m_fd < 0 && std::chrono::steady_clock::now() >= m_retryAt;
}

void CSleepInhibitor::Settle(int fd, const std::string& error) {
  if (fd < 0) {
    m_retryAt = std::chrono::steady_clock::now() + kRetryPause;
    if (!m_loggedFailure) {
      m_loggedFailure = true;
      LOG_VXMM(LOG_WARNING, "No sleep inhibitor (%s): the computer may sleep while it streams", error.c_str());
    }
    return;
  }
  LOG_VXMM(LOG_INFO, "Sleep inhibited while streaming");
  m_fd = fd;
  if (m_holds > 0) return;
  // Every stream ended while logind answered.
  close(m_fd);
  m_fd = -1;
  LOG_VXMM(LOG_INFO, "Sleep allowed again: no stream runs");
}

void CSleepInhibitor::Release() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (--m_holds > 0 || m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  LOG_VXMM(LOG_INFO, "Sleep allowed again: no stream runs");
}

bool CSleepInhibitor::Inhibiting() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_fd >= 0;
}

int CSleepInhibitor::Holds() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_holds;
}

int CSleepInhibitor::Inhibit(std::string& error) const {
  const SSdBusApi* api = SdBusApi();
  if (!api) {
    error = "libsystemd.so.0 cannot be loaded";
    return -1;
  }
  SBus bus{*api};
  int result = api->open_system(&bus.bus);
  if (result < 0) {
    error = std::string("system bus: ") + strerror(-result);
    return -1;
  }
  api->set_method_call_timeout(bus.bus, static_cast<uint64_t>(m_timeoutMs) * 1000);
  SError callError{*api};
  SMessage reply{*api};
  result = api->call_method(bus.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", &callError.error, &reply.message, "ssss",
                            "sleep", m_who.c_str(), m_why.c_str(), "block");
  if (result < 0) {
    error = callError.error.message ? callError.error.message : strerror(-result);
    return -1;
  }
  int fd = -1;
  result = api->message_read(reply.message, "h", &fd);
  if (result < 0) {
    error = std::string("answer: ") + strerror(-result);
    return -1;
  }
  // The message owns its descriptor: keep a copy of our own.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) error = std::string("descriptor: ") + strerror(errno);
  return own;
}
