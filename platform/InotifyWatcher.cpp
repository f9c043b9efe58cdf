/*
 * Turns inotify events below a set of root folders into CEvent signals, one event per
 * subscription. An inotify watch covers a single folder, so AddTree sets one on each folder of a
 * tree, and the reader thread calls it again when a folder appears. Two maps mirror each other
 * under m_lock, a watch listing its subscriptions and a subscription its watches, because
 * overlapping trees share a kernel watch. Run waits in poll, drains the descriptor and hands each
 * buffer to HandleEvents, until the destructor writes to the wake pipe.
 */
#include "platform/InotifyWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/LogManager.h"
#include "platform/DirectoryListing.h"

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write; IN_ONLYDIR makes the
// call fail on anything but a folder.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kMaxDepth = 256;

std::string Join(const std::string& folder, const char* name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

CInotifyWatcher::CInotifyWatcher() {
  m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) {
    LOG_VXMM(LOG_SEVERE, "Unable to start watching folders: %s", std::strerror(errno));
    return;
  }
  if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    LOG_VXMM(LOG_SEVERE, "Unable to start watching folders: %s", std::strerror(errno));
    close(m_fd);
    m_fd = -1;
    return;
  }
  // Started last, as Run polls both descriptors from its first step.
  m_thread = std::thread(&CInotifyWatcher::Run, this);
}

CInotifyWatcher::~CInotifyWatcher() {
  // The thread has to end before the descriptors close, or it could poll a number already closed
  // or reused.
  if (m_thread.joinable()) {
    const char byte = 0;
    (void)!write(m_wake[1], &byte, 1);
    m_thread.join();
  }
  for (int fd : {m_fd, m_wake[0], m_wake[1]})
    if (fd >= 0) close(fd);
}

int CInotifyWatcher::Subscribe(const std::string& root, CEvent* changed, EStatus& status) {
  status = EStatus::kFailed;
  if (!IsOpen() || !changed) return 0;
  // Held for the whole walk, so HandleEvents waits until the new tree stands in both maps.
  std::lock_guard<std::mutex> guard(m_lock);
  const int id = m_nextId++;
  m_subscriptions[id].changed = changed;
  std::set<Identity> visited;
  status = AddTree(id, root, visited, 0);
  // No watch means that not even the root could be added; IDs start at 1, which leaves 0 free to
  // say so.
  if (m_subscriptions[id].watches.empty()) {
    m_subscriptions.erase(id);
    return 0;
  }
  return id;
}

void CInotifyWatcher::Unsubscribe(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto sub = m_subscriptions.find(id);
  if (sub == m_subscriptions.end()) return;
  for (int wd : sub->second.watches) {
    const auto watch = m_watches.find(wd);
    if (watch == m_watches.end()) continue;
    watch->second.subscriptions.erase(id);
    // The kernel's watch goes only with its last subscription. Its removal queues an IN_IGNORED,
    // which HandleEvents skips because the descriptor has left m_watches by then.
    if (watch->second.subscriptions.empty()) {
      inotify_rm_watch(m_fd, wd);
      m_watches.erase(watch);
    }
  }
  m_subscriptions.erase(sub);
}

bool CInotifyWatcher::IsDegraded(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto sub = m_subscriptions.find(id);
  return sub != m_subscriptions.end() && sub->second.degraded;
}

bool CInotifyWatcher::IsWatching(int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto sub = m_subscriptions.find(id);
  return sub != m_subscriptions.end() && !sub->second.watches.empty();
}

size_t CInotifyWatcher::WatchCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_watches.size();
}

CInotifyWatcher::EStatus CInotifyWatcher::AddTree(int id, const std::string& path, std::set<Identity>& visited,
                                                  int depth) {
  dev_t device = 0;
  ino_t inode = 0;
  if (!vxm::FileIdentity(path, device, inode)) return depth == 0 ? EStatus::kFailed : EStatus::kWatching;
  // Device and inode identify a folder whatever path led to it, so a link back to one visited in
  // this walk ends the recursion here.
  if (depth > kMaxDepth || !visited.insert({device, inode}).second) return EStatus::kWatching;
  const int wd = inotify_add_watch(m_fd, path.c_str(), kMask);
  if (wd < 0) {
    const bool noSpace = errno == ENOSPC;
    if (noSpace) m_subscriptions[id].degraded = true;
    return noSpace ? EStatus::kNoSpace : (depth == 0 ? EStatus::kFailed : EStatus::kWatching);
  }
  // The kernel returns the same descriptor for a folder this instance watches already, so this may
  // be an existing entry, which keeps its first path.
  SWatch& watch = m_watches[wd];
  if (watch.path.empty()) watch.path = path;
  watch.subscriptions.insert(id);
  m_subscriptions[id].watches.insert(wd);
  std::vector<vxm::SDirEntry> entries;
  // Listed after the watch is set: a folder made in between shows up in the listing or as an
  // event, while the other order could miss it.
  vxm::ListDirectory(path, entries);
  EStatus status = EStatus::kWatching;
  for (const vxm::SDirEntry& entry : entries) {
    if (!entry.isFolder) continue;
    if (AddTree(id, Join(path, entry.name.c_str()), visited, depth + 1) == EStatus::kNoSpace)
      status = EStatus::kNoSpace;
  }
  return status;
}

// Called once the kernel has dropped the watch itself, so only the maps are tidied.
void CInotifyWatcher::RemoveWatch(int wd) {
  const auto watch = m_watches.find(wd);
  if (watch == m_watches.end()) return;
  for (int id : watch->second.subscriptions)
    if (auto sub = m_subscriptions.find(id); sub != m_subscriptions.end()) sub->second.watches.erase(wd);
  m_watches.erase(watch);
}

void CInotifyWatcher::SignalAll() {
  for (auto& [id, sub] : m_subscriptions) sub.changed->Set();
}

void CInotifyWatcher::HandleEvents(const char* buffer, size_t length) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t at = 0; at + sizeof(inotify_event) <= length;) {
    inotify_event event;
    std::memcpy(&event, buffer + at, sizeof event);
    const char* name = event.len > 0 ? buffer + at + sizeof(inotify_event) : "";
    // `len` counts the name with its padding: a 16-byte header and a 16-byte name field move on by
    // 32.
    at += sizeof(inotify_event) + event.len;
    // An overflow event has descriptor -1 and belongs to no watch, so it is handled before the
    // look-up.
    if (event.mask & IN_Q_OVERFLOW) {
      LOG_VXMM(LOG_WARNING, "Folder change queue overflowed; watched folders are walked again");
      SignalAll();
      continue;
    }
    const auto watch = m_watches.find(event.wd);
    if (watch == m_watches.end()) continue;
    // Copies, because RemoveWatch and AddTree below change the maps these come from.
    const std::set<int> subscriptions = watch->second.subscriptions;
    const std::string path = watch->second.path;
    for (int id : subscriptions)
      if (auto sub = m_subscriptions.find(id); sub != m_subscriptions.end()) sub->second.changed->Set();
    if (event.mask & IN_IGNORED) {
      RemoveWatch(event.wd);
    } else if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
      for (int id : subscriptions) {
        std::set<Identity> visited;
        // Folders made inside the new one before its watch existed raise no event, so its whole
        // tree is walked.
        AddTree(id, Join(path, name), visited, 1);
      }
    }
  }
}

void CInotifyWatcher::Run() {
  alignas(inotify_event) char buffer[65536];
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      LOG_VXMM(LOG_SEVERE, "Watching folders failed: %s", std::strerror(errno));
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    for (;;) {
      const ssize_t got = read(m_fd, buffer, sizeof buffer);
      // The descriptor does not block, so an empty queue ends the loop with EAGAIN.
      if (got <= 0) break;
      HandleEvents(buffer, static_cast<size_t>(got));
    }
  }
}
