#include "kit/SsdpServer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

constexpr size_t kMaxPendingReplies = 256;
constexpr int kMaxDatagramsPerWake = 64;

// The first multiple of `repeat` on the steady clock after `now`: every
// server of the process that repeats on the same period announces at the same
// instants, so that the control points listening (ours among them) wake once
// for all of them, not once for each.
CSsdpServer::Clock::time_point NextOnGrid(CSsdpServer::Clock::time_point now, std::chrono::milliseconds repeat) {
  const auto step = std::chrono::duration_cast<CSsdpServer::Clock::duration>(repeat);
  return CSsdpServer::Clock::time_point((now.time_since_epoch() / step + 1) * step);
}

}  // namespace

CSsdpServer::CSsdpServer(CSsdpDeviceInfo info, std::vector<CNetworkInterface> interfaces,
                         uint16_t port, std::string description_path, Options options)
    : m_announcer(std::move(info)),
      m_interfaces(std::move(interfaces)),
      m_port(port),
      m_path(std::move(description_path)),
      m_options(options),
      m_random(std::random_device{}()),
      m_searchLimit(options.searches_per_second, std::chrono::seconds(1)) {
  SetName("SSDP " + m_announcer.Info().uuid);
}

CSsdpServer::~CSsdpServer() { Stop(); }

std::string CSsdpServer::Location(const std::string& address) const {
  return vxm::Format("http://%s:%u%s", address.c_str(), static_cast<unsigned>(m_port), m_path.c_str());
}

int CSsdpServer::OpenLinks() {
  CSsdpLink::Options options;
  options.multicast_ttl = m_options.multicast_ttl;
  m_links = CSsdpLink::OpenAll(m_interfaces, options);
  // Announcements (ours and others') are not for this server: they need not wake it.
  for (auto& link : m_links) {
    if (link.listener.KeepOnlyStarting("M-SE") != 0)
      LOG_PLATINUM(LOG_FINE, "SSDP listener of interface %u keeps every datagram", link.index);
  }
  return m_links.empty() ? KIT_FAILURE : KIT_SUCCESS;
}

int CSsdpServer::Start() {
  if (IsRunning())
    return KIT_ERROR_INVALID_STATE;
  if (int result = OpenLinks(); result != KIT_SUCCESS)
    return result;
  ScheduleAnnouncement(std::chrono::milliseconds(0), m_options.alive_interval, true);
  return CThread::Start();
}

void CSsdpServer::Stop() {
  if (!IsRunning())
    return;
  CThread::Stop();
  m_waker.Wake();
  Wait();
  // Tasks end with the server; replies name links that a new start reopens.
  std::lock_guard lock(m_lock);
  m_tasks.clear();
  m_replies.clear();
}

void CSsdpServer::ScheduleAnnouncement(std::chrono::milliseconds delay, std::chrono::milliseconds repeat,
                                       bool byebye_first) {
  {
    std::lock_guard lock(m_lock);
    m_tasks.push_back(CTask{Clock::now() + delay, repeat, byebye_first});
  }
  m_waker.Wake();
}

void CSsdpServer::Announce(bool alive) {
  for (auto& link : m_links) {
    for (size_t i = 0; i < link.senders.size(); ++i) {
      const std::string location = Location(link.addresses[i].address);
      for (const auto& message : m_announcer.Notifications(alive, location))
        link.senders[i].SendTo(message.ToString(), CSsdpAnnouncer::kGroup, CSsdpAnnouncer::kPort);
    }
  }
}

void CSsdpServer::RunDueWork(Clock::time_point now) {
  std::vector<CTask> due_tasks;
  std::vector<CReply> due_replies;
  {
    std::lock_guard lock(m_lock);
    for (auto& task : m_tasks) {
      if (task.due <= now) {
        due_tasks.push_back(task);
        task.byebye_first = false;
        task.due = task.repeat.count() > 0 ? NextOnGrid(now, task.repeat) : Clock::time_point::max();
      }
    }
    std::erase_if(m_tasks, [](const CTask& t) { return t.due == Clock::time_point::max(); });
    auto split = std::partition(m_replies.begin(), m_replies.end(),
                                [&](const CReply& r) { return r.due > now; });
    std::move(split, m_replies.end(), std::back_inserter(due_replies));
    m_replies.erase(split, m_replies.end());
  }
  for (const auto& task : due_tasks) {
    if (task.byebye_first)
      Announce(false);
    Announce(true);
  }
  for (const auto& reply : due_replies) {
    CUdpSocket& socket = m_links[reply.link].senders[reply.sender];
    for (const auto& datagram : reply.datagrams) socket.SendTo(datagram, reply.to, reply.port);
  }
}

CSsdpServer::Clock::time_point CSsdpServer::NextDue() {
  std::lock_guard lock(m_lock);
  Clock::time_point next = Clock::time_point::max();
  for (const auto& task : m_tasks) next = std::min(next, task.due);
  for (const auto& reply : m_replies) next = std::min(next, reply.due);
  return next;
}

void CSsdpServer::Run() {
  while (!IsQuitting()) {
    const Clock::time_point now = Clock::now();
    RunDueWork(now);
    std::vector<pollfd> fds{{m_waker.Fd(), POLLIN, 0}};
    for (auto& link : m_links) fds.push_back({link.listener.Fd(), POLLIN, 0});
    // Asleep until a search, a wake (a new task, the stop) or the next deadline.
    if (poll(fds.data(), fds.size(), CPollWaker::TimeoutUntil(NextDue())) <= 0)
      continue;
    if (fds[0].revents)
      m_waker.Drain();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & POLLIN)
        Receive(i - 1);
    }
  }
  Announce(false);
}

void CSsdpServer::Receive(size_t link) {
  for (int i = 0; i < kMaxDatagramsPerWake; ++i) {
    std::string data;
    CUdpPeer peer;
    if (m_links[link].listener.Receive(data, CSsdpMessage::kMaxSize + 1, peer) < 0)
      return;
    CSsdpMessage message;
    if (!message.Parse(data)) {
      LOG_PLATINUM(LOG_FINER, "Ignoring a malformed SSDP datagram from %s", peer.address.c_str());
      continue;
    }
    if (message.IsRequest() && message.Method() == "M-SEARCH")
      OnSearch(link, message, peer);
  }
}

void CSsdpServer::OnSearch(size_t link_index, const CSsdpMessage& message, const CUdpPeer& peer) {
  CSsdpLink& link = m_links[link_index];
  if (peer.if_index != link.index || message.Target() != "*" || peer.port == 0)
    return;
  const std::string man = message.Header("MAN");
  if (man != "\"ssdp:discover\"" && man != "ssdp:discover")
    return;
  const std::string st = message.Header("ST");
  int mx = 1;
  if (message.HasHeader("MX") && (!vxm::ParseInt(message.Header("MX"), mx) || mx < 0))
    return;
  mx = std::clamp(mx, 1, std::max(1, m_options.max_mx));
  // The address of this interface whose subnet holds the searcher; a source
  // outside every one is spoofed or not ours to answer.
  const CNetworkInterface* facing = CNetworkInterfaces::FindFacing(link.addresses, peer.address);
  if (!facing) {
    LOG_PLATINUM(LOG_FINER, "Ignoring M-SEARCH from %s outside the subnet of its interface", peer.address.c_str());
    return;
  }
  const size_t sender = static_cast<size_t>(facing - link.addresses.data());
  const auto answers = m_announcer.SearchAnswers(st, Location(link.addresses[sender].address));
  if (answers.empty() || !m_searchLimit.Allow(peer.address, Clock::now()))
    return;
  CReply reply;
  std::uniform_int_distribution<int> delay(0, mx * 1000 - 1);
  reply.due = Clock::now() + std::chrono::milliseconds(delay(m_random));
  reply.link = link_index;
  reply.sender = sender;
  reply.to = peer.address;
  reply.port = peer.port;
  for (const auto& answer : answers) reply.datagrams.push_back(answer.ToString());
  std::lock_guard lock(m_lock);
  if (m_replies.size() < kMaxPendingReplies)
    m_replies.push_back(std::move(reply));
}
