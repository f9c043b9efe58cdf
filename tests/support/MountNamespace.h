#pragma once
// Tests that mount file systems do it in a private mount namespace.
#include <sys/types.h>

#include <functional>
#include <string>

namespace vxmtest {
// Runs `scenario` on a thread of its own in a private mount namespace (the
// threads and programs it starts inherit it); "" when it ran, else why it could not.
std::string InMountNamespace(const std::function<void()>& scenario);

// A FUSE file system mounted on a folder with no daemon behind it, inside a
// private mount namespace. Dead: every access fails at once with ENOTCONN (a
// network file system whose daemon died). Hung: every access waits in the
// kernel until the object goes, then fails (a share whose server stopped
// answering). Detached when the object goes.
class CFuseStandIn {
public:
  enum class EKind { kDead, kHung };
  CFuseStandIn() = default;
  ~CFuseStandIn();
  CFuseStandIn(const CFuseStandIn&) = delete;
  CFuseStandIn& operator=(const CFuseStandIn&) = delete;
  // False (with the reason in Refusal()) when FUSE cannot be mounted here.
  bool Mount(const std::string& folder, EKind kind);
  // Ends a hung mount's waits (they fail with ENOTCONN); the mount stays until the object goes.
  void Release();
  const std::string& Refusal() const { return m_refusal; }

private:
  std::string m_folder;
  std::string m_refusal;
  int m_fd = -1;
};

inline constexpr CFuseStandIn::EKind kDeadFuse = CFuseStandIn::EKind::kDead;
inline constexpr CFuseStandIn::EKind kHungFuse = CFuseStandIn::EKind::kHung;

// Runs `scenario` in a private mount namespace with a stand-in of `kind`
// mounted on `folder`; "" when it ran, else why it could not.
std::string WithFuseStandIn(const std::string& folder, CFuseStandIn::EKind kind,
                            const std::function<void(CFuseStandIn&)>& scenario);

// Whether a thread of the process `pid` waits in the kernel for a FUSE daemon.
bool WaitsOnFuse(pid_t pid);
}  // namespace vxmtest
