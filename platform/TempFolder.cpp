#include "platform/TempFolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/PathUtils.h"
#include "platform/Folders.h"

namespace vxm {

namespace {

// The process folder; a forked child makes its own rather than sharing its parent's.
struct CProcessFolder {
  std::mutex lock;
  std::string path;
  pid_t owner = 0;
};

CProcessFolder& State() {
  static CProcessFolder* state = new CProcessFolder;  // outlives the atexit handler
  return *state;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  std::remove(path);
  return 0;
}

void RemoveProcessFolder() {
  CProcessFolder& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.path.empty() && state.owner == getpid())
    nftw(state.path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  state.path.clear();
}

bool StillThere(const std::string& path) {
  struct stat st{};
  return !path.empty() && lstat(WithoutTrailingSeparator(path).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string MakeProcessFolder() {
  std::string pattern = SystemTempFolder() + "vxm-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    return std::string();
  return std::string(buffer.data()) + "/";
}

}  // namespace

std::string ProcessTempFolder() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(RemoveProcessFolder); });
  CProcessFolder& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.owner != getpid() || !StillThere(state.path)) {
    state.path = MakeProcessFolder();
    state.owner = getpid();
  }
  return state.path;
}

std::string MakeTempFile(const std::string& prefix, const std::string& suffix) {
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
    return std::string();
  const std::string folder = ProcessTempFolder();
  if (folder.empty())
    return std::string();
  const std::string pattern = folder + prefix + "XXXXXX" + suffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return std::string();
  close(fd);
  return std::string(buffer.data());
}

}  // namespace vxm
