#pragma once
// Tests that mount file systems do it in a private mount namespace.
#include <functional>
#include <string>

namespace vxmtest {
// Runs `scenario` on a thread of its own in a private mount namespace (the
// threads and programs it starts inherit it); "" when it ran, else why it could not.
std::string InMountNamespace(const std::function<void()>& scenario);
}  // namespace vxmtest
