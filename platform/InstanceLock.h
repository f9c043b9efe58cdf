#pragma once
// A program's single-instance lock: a locked file (CPidFile) in the runtime folder.
#include <string>

#include "platform/Folders.h"

namespace vxm {

// The manager's lock ("VexmiraMediaGUI").
constexpr const char* kManagerInstance = "VexmiraMediaGUI";

// RuntimeFolder() + name + ".lock"; "" without a runtime folder.
inline std::string InstanceLockPath(const std::string& name) {
  const std::string runtime = RuntimeFolder();
  return runtime.empty() ? std::string() : runtime + name + ".lock";
}

}  // namespace vxm
