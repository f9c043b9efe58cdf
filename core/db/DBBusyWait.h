#pragma once
// The wait of a statement for a file that another connection (or the other
// program) holds: SQLite's busy handler of every connection of the layer. It
// sleeps in short steps up to the busy time of the retry figures (a commit of
// this process to the file, its commit hook, ends one waiter's step), 100 ms for
// a write out of lock order (which is not tried again), and not past the
// grace of a process stop, so that no lock keeps a stop waiting. A statement
// that waits more than 5 s tells once who holds the file's write lock (the
// other program, when that is who). A request thread waiting here lends its pool slots to other requests meanwhile (see
// CDBConnectionMap), so read-only requests do not queue behind writers.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>

class CDBBusyWait {
public:
  // Installs the handler and the commit hook (which also runs the automatic
  // checkpoint, once a file's log has grown by a thousand frames) on a new
  // connection.
  static void Install(sqlite3* db);

  // Around one call into SQLite that may wait (a step, a prepare): whether
  // it keeps the lock order (how long its waits may last); takes back the
  // pool slots lent during them.
  class CScope {
  public:
    explicit CScope(bool inOrder);
    ~CScope();
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;

  private:
    bool m_inOrder;
    bool m_outer;
  };

  // The process stops: waits end within `grace` from now, and at once after.
  static void BeginStop(std::chrono::milliseconds grace);
  // Around the stop's own last writes, made once the threads it stopped have
  // ended (the queues' last flushes): on the calling thread a stop's waits
  // end within a grace of their own from the scope's start, not at once.
  class CFinalWrites {
  public:
    CFinalWrites();
    ~CFinalWrites();
    CFinalWrites(const CFinalWrites&) = delete;
    CFinalWrites& operator=(const CFinalWrites&) = delete;
    static constexpr std::chrono::milliseconds kGrace{2000};

  private:
    std::chrono::steady_clock::rep m_saved;
  };
  // Whether a stop's grace has run out.
  static bool Stopped();
  // For tests: no stop.
  static void ResetForTest();

  // What the pools do while a thread waits: lend (true) or take back (false)
  // the calling thread's slots. Set once by the pool layer.
  using LendFn = void (*)(bool lend);
  static void SetLender(LendFn lend);

  // Checkpoints the commit hook has run in this process (for tests).
  static uint64_t CheckpointsRun();

private:
  static int Handler(void* db, int count);
};
