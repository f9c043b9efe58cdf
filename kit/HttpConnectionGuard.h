#pragma once
// Watches the HTTP server's connections for clients that hold a slot without
// finishing their request: the request line and headers must arrive within a
// time limit, a body within a limit that grows with its length. A connection
// over its limit is shut down (libmicrohttpd then closes it). When every slot
// is taken, a connection still receiving a request that has sent nothing for
// a while gives way to a newcomer. Answers being sent are never cut here (the
// idle time-out covers them). While a file answer is sent, the guard also
// reports its progress (WatchSend). Internal to the HTTP server.
//
// Add and Remove take a lock; the per-request calls only touch their
// connection's own slot, so requests of different connections never wait on
// each other here.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
  // One connection's state; lives from Add to Remove.
  struct Slot;

  explicit CHttpConnectionGuard(Limits limits);
  ~CHttpConnectionGuard() override;

  // A new connection (`key` identifies it until Remove). Null when it must be
  // closed: no slot is free and no quiet connection gave way.
  Slot* Add(const void* key, int socket, const std::string& remote);
  void Remove(const void* key);
  // The headers are in; `bodyBytes` is the announced length, -1 for chunked.
  void HeadersReceived(Slot* slot, long long bodyBytes) const;
  // The whole request is in: the answer is being made and sent.
  static void RequestReceived(Slot* slot);
  // The answer is done; the connection waits for the next request.
  static void AnswerDone(Slot* slot);

  // While an answer's file body goes out: `progress` hears, at most once a
  // second and when they grew, the body bytes the client acknowledged, which
  // are the socket's acknowledged bytes beyond `base`, up to `length`.
  using Progress = std::function<void(long long bodyBytes)>;
  void WatchSend(Slot* slot, Progress progress, long long base, long long length);
  // Ends the watch; a report under way has ended when this returns.
  void EndWatch(Slot* slot);
  // Bytes the client acknowledged on `socket` so far; -1 when unknown.
  static long long AckedBytes(int socket);

protected:
  void Run() override;

private:
  bool Check(Slot& slot, Clock::time_point now) const;
  static void Report(Slot& slot, Clock::time_point now);
  void Cut(Slot& slot, const char* why);
  bool GiveWay(Clock::time_point now);

  const Limits m_limits;
  std::mutex m_lock;
  std::map<const void*, std::unique_ptr<Slot>> m_slots;
  size_t m_live = 0;
};
