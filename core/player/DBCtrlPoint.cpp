#include "core/player/DBCtrlPoint.h"

#include <chrono>

#include "kit/LogManager.h"

namespace {

constexpr int kSsdpPort = 1900;

uint32_t TimeSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

CControlPoint::Options CDBCtrlPoint::DefaultOptions() {
  Options options;
  options.search_target = "upnp:rootdevice";
  options.mx = 5;
  options.search_repeat = std::chrono::milliseconds(50000);
  return options;
}

int CDBCtrlPoint::SearchNow() {
  const Options options = DefaultOptions();
  return Search(options.search_target, options.mx, std::chrono::milliseconds(0));
}

CDBCtrlPoint::CDBCtrlPoint(Options options, PortQuestion question)
    : CControlPoint(std::move(options)), m_question(std::move(question)), m_random(TimeSeed()) {}

CDBCtrlPoint::~CDBCtrlPoint() = default;

int CDBCtrlPoint::DrawPort() {
  if (m_draw)
    return m_draw();
  std::lock_guard lock(m_randomLock);
  return kFirstPort + static_cast<int>(m_random() % kPortRange);
}

int CDBCtrlPoint::OpenSearchSocket(const std::string& address, CUdpSocket& socket) {
  bool draw = true;
  int port = 0;
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    if (draw) {
      port = DrawPort();
      draw = false;
      if (port == kSsdpPort) {
        draw = true;  // uses up the attempt
        continue;
      }
    }
    LOG_VXMM(LOG_FINE, "Trying port: %d", port);
    if (socket.Open(address, static_cast<uint16_t>(port), false) == 0)
      return 0;
    LOG_VXMM(LOG_SEVERE, "Failed to bind on port: %d", port);
    const int answer = m_question ? m_question(port) : kRetrySamePort;
    draw = answer == kTryAnotherPort;
  }
  LOG_VXMM(LOG_SEVERE, "Couldn't bind socket for Search Task");
  return -1;
}
