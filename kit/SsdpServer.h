#pragma once
// SSDP for one hosted root device on a set of local addresses: joins
// 239.255.255.250:1900 on each address's interface, announces the device
// (byebye first, then alive, repeated), answers M-SEARCH after a random delay
// within MX with the LOCATION of the address facing the searcher, and says
// byebye when it stops. Searches are answered only to a source inside the
// subnet of the interface they arrived on, and at most a few a second per
// source address. Runs its own thread.
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "kit/NetworkInterfaces.h"
#include "kit/PollWaker.h"
#include "kit/RateLimiter.h"
#include "kit/SsdpAnnouncer.h"
#include "kit/SsdpLink.h"
#include "kit/Thread.h"
#include "kit/UdpSocket.h"

class CSsdpServer : public CThread {
public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // Repeat of the alive set: far inside half the max-age, and once a
    // minute is all an idle server (and every control point hearing it) wakes for.
    std::chrono::milliseconds alive_interval{60000};
    int max_mx = 5;                                   // MX above this counts as this
    int multicast_ttl = 4;
    size_t searches_per_second = 8;  // answered searches per source address
  };

  // `interfaces`: the addresses to serve (from CNetworkInterfaces::List);
  // `port` and `description_path` make each address's LOCATION.
  CSsdpServer(CSsdpDeviceInfo info, std::vector<CNetworkInterface> interfaces, uint16_t port,
              std::string description_path, Options options);
  ~CSsdpServer() override;

  // Opens the sockets and starts the thread; KIT_SUCCESS or KIT_FAILURE when no
  // address could join the group.
  int Start() override;
  // Sends byebye on every address, then ends the thread.
  void Stop() override;

  // Schedules one more announcement task: after `delay`, byebye first when
  // asked, then alive, repeated every `repeat` (0: once) until the server
  // stops. Repeats fall on the multiples of `repeat` of the steady clock (the
  // first one may come sooner), the same instants for every server.
  void ScheduleAnnouncement(std::chrono::milliseconds delay, std::chrono::milliseconds repeat,
                            bool byebye_first);
  // "http://<address>:<port><path>".
  std::string Location(const std::string& address) const;

protected:
  void Run() override;

private:
  struct CTask {
    Clock::time_point due;
    std::chrono::milliseconds repeat{0};
    bool byebye_first = false;
  };
  struct CReply {
    Clock::time_point due;
    size_t link = 0, sender = 0;
    std::string to;
    uint16_t port = 0;
    std::vector<std::string> datagrams;
  };

  int OpenLinks();
  void Announce(bool alive);
  void RunDueWork(Clock::time_point now);
  Clock::time_point NextDue();
  void Receive(size_t link);
  void OnSearch(size_t link, const CSsdpMessage& message, const CUdpPeer& peer);

  CSsdpAnnouncer m_announcer;
  std::vector<CNetworkInterface> m_interfaces;
  const uint16_t m_port;
  const std::string m_path;
  const Options m_options;
  std::vector<CSsdpLink> m_links;
  CPollWaker m_waker;
  std::mutex m_lock;  // tasks and replies
  std::vector<CTask> m_tasks;
  std::vector<CReply> m_replies;
  std::mt19937 m_random;
  CRateLimiter m_searchLimit;  // the server thread's only
};
