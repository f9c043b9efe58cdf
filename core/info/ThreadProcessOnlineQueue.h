#pragma once
// The program's online queue thread: while rows are queued it wakes every
// second, takes at most one lookup at its service's pace (Amazon before
// TheMovieDB) and starts a CThreadProcessOnline for it; the lookups of a
// service without its key leave the queue at once. Rows that no lookup can
// serve (a service that is off, or one never taken) are no reason to stay
// awake: with no other it sleeps until a row is queued (WakeIfIdle), and
// takes them at the pace whenever it looks. Stopping cancels the running lookups and waits
// for them within a bound; a lookup that outlives the queue touches only the
// shared list it holds.
#include <chrono>
#include <functional>
#include <memory>

#include "kit/Thread.h"

class CDBHelper;
class COnlineLookupList;

class CThreadProcessOnlineQueue : public CThread {
public:
  // `server`: true in the server program, false in the manager.
  explicit CThreadProcessOnlineQueue(bool server);
  // Stops the thread, waits for the lookups (50 ms steps, at most the bound)
  // and closes the calling thread's helper connection.
  ~CThreadProcessOnlineQueue() override;

  int Start() override;
  // Sets the quit flag, cancels the lookups' downloads and waits for the thread.
  void Stop() override;
  // Takes at most one queued row and starts its lookup.
  void ProcessOnlineThreads();
  // Whether a row waits for a service that can be asked (it has its keys).
  static bool HasAskableRows(bool server, CDBHelper& helper);
  size_t LookupCount() const;

  // Before Start: whether the library's storage is known to be out (a full
  // disk); lookups, which write the library, then wait for the room to come
  // back, looked at each period.
  void SetStorageOut(std::function<bool()> out) { m_storageOut = std::move(out); }

  // Test hooks, before Start: the wake period, the clock of the queue
  // thread's helper connection and the number of 50 ms waits for lookups.
  void SetTestHooks(std::chrono::milliseconds period, std::function<double()> clock, int stopAttempts);

protected:
  void Run() override;

private:
  void DropLookupsWithoutKey(CDBHelper& db);

  const bool m_server;
  std::shared_ptr<COnlineLookupList> m_list;
  std::chrono::milliseconds m_period{1000};
  std::function<double()> m_clock;
  std::function<bool()> m_storageOut;
  int m_stopAttempts = 60;  // 3 s: a download is cancelled well within it
};
