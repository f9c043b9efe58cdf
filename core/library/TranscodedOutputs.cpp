#include "core/library/TranscodedOutputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/PathUtils.h"
#include "kit/LogManager.h"

namespace {

struct SKindExtension {
  int kind;
  std::string_view extension;
};
constexpr SKindExtension kExtensions[] = {{41, "vxmv"}, {40, "vxma"}, {42, "vxmi"}, {13, "vxmt"}};
constexpr std::string_view kOtherExtension = "vxm";
constexpr size_t kMaxKindDigits = 9;

class CFd {
public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd;
};

struct CDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, CDirCloser>;

// Opens a directory read-only; `nofollow` refuses a symbolic link.
int OpenDirectory(int at, const char* path, bool nofollow) {
  return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (nofollow ? O_NOFOLLOW : 0));
}

// The names of the entries of the open directory `fd` (taken over) whose
// lstat type passes `wanted`.
template <class Wanted>
std::vector<std::string> ListEntries(int fd, Wanted wanted) {
  std::vector<std::string> names;
  DirPtr dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && wanted(st, name))
      names.emplace_back(name);
  }
  return names;
}

// The path as the file system resolves it, with a trailing '/'; the path
// itself (with '/') when it cannot be resolved.
std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer)) return vxm::WithTrailingSeparator(buffer);
  return vxm::WithTrailingSeparator(path);
}

// Calls `visit(subfolder, st, name)` for every entry directly inside the real
// (not linked) subfolders of `folder`.
template <class Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  CFd top(OpenDirectory(AT_FDCWD, folder.c_str(), false));
  if (top.Get() < 0) return;
  const int listFd = dup(top.Get());
  if (listFd < 0) return;
  const auto subfolders = ListEntries(listFd, [](const struct stat& st, std::string_view) { return S_ISDIR(st.st_mode); });
  for (const std::string& subfolder : subfolders) {
    const int fd = OpenDirectory(top.Get(), subfolder.c_str(), true);
    if (fd < 0) continue;
    ListEntries(fd, [&](const struct stat& st, std::string_view name) {
      visit(subfolder, st, name);
      return false;
    });
  }
}

// The regular files whose names pass `match` directly inside the real
// (not linked) subfolders of `folder`.
template <class Match>
std::vector<CTranscodedOutputs::SOutput> FindMatching(const std::string& folder, Match match) {
  std::vector<CTranscodedOutputs::SOutput> outputs;
  ForEachEntry(folder, [&](const std::string& subfolder, const struct stat& st, std::string_view name) {
    if (S_ISREG(st.st_mode) && match(name)) outputs.push_back({subfolder, std::string(name)});
  });
  return outputs;
}

}  // namespace

std::string_view CTranscodedOutputs::ExtensionOfKind(int kind) {
  for (const SKindExtension& entry : kExtensions) {
    if (entry.kind == kind) return entry.extension;
  }
  return kOtherExtension;
}

bool CTranscodedOutputs::IsOutputName(std::string_view name, int64_t fileId) {
  if (fileId < 1) return false;
  const std::string prefix = std::to_string(fileId) + "-";
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > kMaxKindDigits) return false;
  int kind = 0;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return false;
    kind = kind * 10 + (c - '0');
  }
  return name.substr(dot + 1) == ExtensionOfKind(kind);
}

std::vector<CTranscodedOutputs::SOutputFile> CTranscodedOutputs::List(const std::string& folder) {
  std::vector<SOutputFile> outputs;
  ForEachEntry(folder, [&](const std::string& subfolder, const struct stat& st, std::string_view name) {
    if (S_ISREG(st.st_mode) && IsOutputName(name, std::strtoll(std::string(name).c_str(), nullptr, 10)))
      outputs.push_back({{subfolder, std::string(name)}, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime)});
  });
  return outputs;
}

bool CTranscodedOutputs::IsAnyOutputName(std::string_view name) {
  int64_t fileId = 0;
  size_t digits = 0;
  for (; digits < name.size() && digits < 18 && name[digits] >= '0' && name[digits] <= '9'; ++digits)
    fileId = fileId * 10 + (name[digits] - '0');
  return digits > 0 && IsOutputName(name, fileId);
}

std::vector<CTranscodedOutputs::SOutput> CTranscodedOutputs::FindAll(const std::string& folder) {
  return FindMatching(folder, [](std::string_view name) { return IsAnyOutputName(name); });
}

std::vector<CTranscodedOutputs::SOutput> CTranscodedOutputs::Find(const std::string& folder, int64_t fileId) {
  std::vector<SOutput> outputs;
  if (fileId < 1) return outputs;
  for (const SOutputFile& file : List(folder))
    if (IsOutputName(file.output.name, fileId)) outputs.push_back(file.output);
  return outputs;
}

bool CTranscodedOutputs::IsSafeFolder(const std::string& folder, const std::vector<std::string>& libraryFolders) {
  if (folder.empty() || folder.front() != '/') return false;
  const std::string transcoding = Resolved(folder);
  for (const std::string& library : libraryFolders) {
    if (library.empty()) continue;
    const std::string resolved = Resolved(library);
    if (resolved.compare(0, transcoding.size(), transcoding) == 0) return false;  // equal or below
  }
  return true;
}

int CTranscodedOutputs::Delete(const std::string& folder, const SOutput& output) {
  CFd top(OpenDirectory(AT_FDCWD, folder.c_str(), false));
  if (top.Get() < 0) return errno;
  CFd sub(OpenDirectory(top.Get(), output.subfolder.c_str(), true));
  if (sub.Get() < 0) return errno == ELOOP || errno == ENOTDIR ? ENOENT : errno;
  struct stat st {};
  if (fstatat(sub.Get(), output.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  return unlinkat(sub.Get(), output.name.c_str(), 0) == 0 ? 0 : errno;
}

bool CTranscodedOutputs::DeleteWithRetries(const std::string& folder, const SOutput& output, int retries,
                                           std::chrono::milliseconds pause) {
  const std::string path = vxm::PathJoin(vxm::PathJoin(folder, output.subfolder), output.name);
  int rc = Delete(folder, output);
  if (rc == ENOENT) return true;
  LOG_VXMM(LOG_INFO, "Deleting transcoded file (%d): %s", rc == 0 ? 1 : 0, path.c_str());
  for (int retry = 0; rc != 0 && rc != ENOENT; ++retry) {
    std::this_thread::sleep_for(pause);
    if (retry >= retries) {
      LOG_VXMM(LOG_SEVERE, "Unable to delete transcoded file: %s", path.c_str());
      return false;
    }
    LOG_VXMM(LOG_INFO, "Deleting transcoded file: %s", path.c_str());
    rc = Delete(folder, output);
  }
  return true;
}
