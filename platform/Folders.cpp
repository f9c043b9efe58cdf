/*
 * Works out the program's folders from environment variables with fixed fallbacks, and makes the
 * ones it is asked to. The data and configuration roots both fall back on HomeFolder, and
 * MakeFolders does the creating for the data and runtime folders. An empty string means failure
 * and is passed up from step to step, so a caller must test for it before appending a name.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/PathUtils.h"

namespace vxm {

namespace {

// An environment variable holding an absolute path, with a trailing '/'; "" otherwise.
std::string AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/')
    return std::string();
  return WithTrailingSeparator(value);
}

std::string HomeFolder() {
  std::string home = AbsoluteFromEnv("HOME");
  if (!home.empty())
    return home;
  // getpwuid_r puts the entry's strings in this buffer, so it must live until pw_dir has been
  // copied.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return WithTrailingSeparator(found->pw_dir);
  return std::string();
}

// True when `path` is a real folder (not a link) owned by us that nobody else may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat st{};
  // The separator is taken off because lstat on "link/" would follow the link. Mode 0750 & 077
  // leaves 050, so a folder open to its group is refused.
  return lstat(WithoutTrailingSeparator(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  return path.empty() ? std::string() : FolderOf(path);
}

std::string DataRootFolder() {
  std::string root = AbsoluteFromEnv("XDG_DATA_HOME");
  if (!root.empty())
    return root;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + ".local/share/";
}

std::string ConfigRootFolder() {
  std::string root = AbsoluteFromEnv("XDG_CONFIG_HOME");
  if (!root.empty())
    return root;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + ".config/";
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t size = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no null and does not report cutting the text, so a result filling the buffer
  // counts as cut short.
  if (size <= 0 || static_cast<size_t>(size) >= buffer.size())
    return std::string();
  return std::string(buffer.data(), static_cast<size_t>(size));
}

std::string DataFolder(bool create) {
  const std::string root = DataRootFolder();
  if (root.empty())
    return std::string();
  const std::string folder = root + "VexmiraMedia/";
  // MakeFolders leaves the mode of an existing folder alone, hence the chmod.
  if (create && (!MakeFolders(folder) || chmod(folder.c_str(), 0700) != 0))
    return std::string();
  return folder;
}

std::string RuntimeFolder() {
  std::string folder = AbsoluteFromEnv("XDG_RUNTIME_DIR");
  if (folder.empty())
    folder = "/tmp/vexmira-" + std::to_string(geteuid()) + "/";
  // MakeFolders also succeeds on a folder that was there already, whoever owns it, so owner and
  // mode are checked afterwards.
  if (!MakeFolders(folder) || !IsPrivateFolder(folder))
    return std::string();
  return folder;
}

std::string SystemTempFolder() {
  const char* value = std::getenv("TMPDIR");
  return (value && value[0]) ? WithTrailingSeparator(value) : std::string("/tmp/");
}

bool MakeFolders(const std::string& path) {
  // Starting at 1 skips the root slash: "/a/b/" makes "/a", then "/a/b"; without the last slash,
  // "b" is left to the mkdir after the loop.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  if (!path.empty() && path.back() != '/' && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vxm
