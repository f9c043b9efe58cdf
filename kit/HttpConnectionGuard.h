#pragma once
// Watches the HTTP server's connections for clients that hold a slot without
// finishing their request: the request line and headers must arrive within a
// time limit (the first request's counted from the connection's start), a body
// within a limit that grows with its length. A connection over its limit is
// shut down (libmicrohttpd then closes it). Answers being sent are never cut
// for their time (the idle time-out covers them).
//
// Who gives way for a newcomer when every slot is taken, in this order: a
// connection receiving a request that has sent nothing for a while (the
// longest quiet first), one whose request arrives slower than a floor (the
// slowest first), and, for a newcomer whose address holds few connections, a
// reader of the address holding most: the one that stalls longest, else the
// slowest by its rate over the window (rates are judged only with a floor
// set). A reader stalls while what was written to it waits unread, and also
// while it took less than the rate floor over the last window. An address at
// its share (or at half of it when the table is more than three quarters
// full) gets a new connection only for one of its own that gives way: a quiet
// one, else its longest stalled answer, else its slowest reader. A reader
// that keeps up, or has not been read long enough to judge, never gives way.
// An answer whose reader read nothing for the stall limit is closed, table
// full or not. While a file answer is sent, the guard also reports its
// progress (WatchSend). Internal to the HTTP server.
//
// The watching thread runs while connections are open (and a short while
// after). Add and Remove take a lock; the per-request calls only touch their
// connection's own slot, so requests of different connections never wait on
// each other here.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "kit/Thread.h"

class CHttpConnectionGuard : public CThread {
public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    unsigned maxConnections = 0;    // 0: no limit
    unsigned maxPerClient = 0;      // one address's share; 0: none
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{10000};
    unsigned long long bodyBytesPerSecond = 32 * 1024;
    unsigned long long maxBodyBytes = 0;  // what a chunked body counts as
    std::chrono::milliseconds quietTime{3000};
    // A request arriving slower than this, after its first second, is slow.
    unsigned long long requestBytesPerSecond = 1024;
    // A reader that read nothing for this long is stalled.
    std::chrono::milliseconds stallTime{3000};
    // A reader that read nothing for this long loses its answer (0: never).
    std::chrono::milliseconds stallLimit{0};
    // A reader that took less than this over the last `rateWindow` while data
    // waited for it all along stalls too (judged over less, but at least the
    // stall time, while it has not waited the whole window); 0: no floor.
    unsigned long long answerBytesPerSecond = 0;
    std::chrono::milliseconds rateWindow{60000};
  };
  // One connection's state; lives from Add to Remove.
  struct Slot;

  explicit CHttpConnectionGuard(Limits limits);
  ~CHttpConnectionGuard() override;

  // Whether a connection from `remote` may come in: false when no slot is
  // free and none gave way, or when its address has its share of a busy
  // table. Called as it is accepted, before it costs a thread.
  bool Admit(const std::string& remote);
  // The admitted connection (`key` identifies it until Remove).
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
  void TrackReader(Slot& slot, long long nowMs) const;
  // How long the reader of an answer has stalled (ms; a slow reader's counts
  // as the part of the window its bytes would not fill at the floor); 0 when
  // it does not stall.
  long long Stalled(const Slot& slot, long long nowMs) const;
  void Cut(Slot& slot, const char* why);
  void Release(Slot& slot);
  // Bytes a second an answer's reader took over its samples; -1 when unknown.
  long long Rate(const Slot& slot, long long nowMs) const;
  // Whether an answer's reader may give way, and its rank among those that
  // may (the lower, the sooner).
  bool Yields(const Slot& slot, long long nowMs, std::pair<long long, long long>& rank) const;
  bool GiveWay(Clock::time_point now, const std::string& newcomer);
  Slot* SlowestRequest(long long nowMs, const char*& why);
  Slot* SlowestReader(long long nowMs, const std::string& newcomer, const char*& why);
  // A connection of `remote` that may give way to its own newcomer: its
  // quietest idle one, else its longest stalled answer, else its slowest.
  Slot* OwnIdlest(long long nowMs, const std::string& remote, const char*& why);
  unsigned Held(const std::string& remote) const;

  const Limits m_limits;
  std::mutex m_lock;
  std::map<const void*, std::unique_ptr<Slot>> m_slots;
  std::unordered_map<std::string, unsigned> m_held;  // live connections per address
  size_t m_live = 0;
  bool m_watching = false;  // a run is under way (it starts with the first connection)
};
