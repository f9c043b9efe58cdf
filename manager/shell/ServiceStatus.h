#pragma once
// The state of the server's service, with the values of the service-state
// codes the manager compares against. CServiceHostStatus reads the service
// host's files (the query CDBFuncs::GetServiceStatus makes, without its log
// record for a service that is not installed: the frame asks on every
// enable-rule pass). GUI thread; cheap enough for every pass.
#include <cstdint>

namespace vxm::service {
inline constexpr uint32_t kStopped = 1;
inline constexpr uint32_t kStartPending = 2;
inline constexpr uint32_t kStopPending = 3;
inline constexpr uint32_t kRunning = 4;
inline constexpr uint32_t kQueryFailed = 0;
inline constexpr uint32_t kNotInstalled = 0xFFFFFFFF;
}  // namespace vxm::service

class IServiceStatus {
public:
  virtual ~IServiceStatus() = default;
  virtual uint32_t GetServiceStatus() = 0;
};

// Reads the service host without running a program: not installed (no unit
// and no record), running (the daemon holds its PID file) or stopped.
class CServiceHostStatus : public IServiceStatus {
public:
  uint32_t GetServiceStatus() override;
};
