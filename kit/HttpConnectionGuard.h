#pragma once
// Watches the HTTP server's connections for clients that hold a slot without
// finishing their request: the request line and headers must arrive within a
// time limit, a body within a limit that grows with its length. A connection
// over its limit is shut down (libmicrohttpd then closes it). When every slot
// is taken, a connection still receiving a request that has sent nothing for
// a while gives way to a newcomer. Answers being sent are never cut here (the
// idle time-out covers them). Internal to the HTTP server.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "kit/Thread.h"

class CHttpConnectionGuard : public CThread {
public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    unsigned maxConnections = 0;  // 0: no limit
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{10000};
    unsigned long long bodyBytesPerSecond = 32 * 1024;
    unsigned long long maxBodyBytes = 0;  // what a chunked body counts as
    std::chrono::milliseconds quietTime{3000};
  };

  explicit CHttpConnectionGuard(Limits limits);
  ~CHttpConnectionGuard() override;

  // A new connection (`key` identifies it until Remove). False when it must be
  // closed: no slot is free and no quiet connection gave way.
  bool Add(const void* key, int socket, const std::string& remote);
  void Remove(const void* key);
  // The headers are in; `bodyBytes` is the announced length, -1 for chunked.
  void HeadersReceived(const void* key, long long bodyBytes);
  // The whole request is in: the answer is being made and sent.
  void RequestReceived(const void* key);
  // The answer is done; the connection waits for the next request.
  void AnswerDone(const void* key);
  // Connections counted (not yet shut down by the guard).
  size_t Count() const;

protected:
  void Run() override;

private:
  enum class EPhase { Request, Body, Answer };
  struct CEntry {
    int socket = -1;
    std::string remote;
    EPhase phase = EPhase::Request;
    Clock::time_point since;     // start of the phase
    Clock::time_point deadline;  // max(): none (yet)
    bool cut = false;
  };

  void Check(CEntry& entry, Clock::time_point now);
  void Cut(CEntry& entry, const char* why);
  bool GiveWay(Clock::time_point now);
  // When data last arrived on the socket.
  static Clock::time_point LastReceived(int socket, Clock::time_point now);

  const Limits m_limits;
  mutable std::mutex m_lock;
  std::map<const void*, CEntry> m_entries;
  size_t m_live = 0;
};
