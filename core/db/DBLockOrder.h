#pragma once
// The one order in which a thread may hold the write locks of the three
// database files, in both programs: main, then helper, then configuration.
// While a thread holds one file's write transaction it may write only files
// later in the order (never an earlier one, nor the same file through a second
// connection). A write that breaks the order is reported (a debug build, and
// any build with VXM_CHECK_LOCK_ORDER=1 as the test suite runs, stops there)
// and waits for its lock only briefly (CDBBusyWait): then it fails, so
// its unit of work rolls back and is tried again, instead of waiting for ever
// on a thread that keeps the order and waits for this one.
//
// The request threads' pool connections have an order of their own
// (configuration, main, helper: the access check comes first); a thread never
// waits for a pool connection while it holds a write lock, so the two orders
// cannot close a cycle.
#include <sqlite3.h>

#include <functional>
#include <string>

class CDBLockOrder {
public:
  // Lock ranks of the files.
  static constexpr int kMain = 0;
  static constexpr int kHelper = 1;
  static constexpr int kConfig = 2;
  static constexpr int kUnranked = -1;
  // Pool ranks of the request threads' connections.
  static constexpr int kPoolConfig = 0;
  static constexpr int kPoolMain = 1;
  static constexpr int kPoolHelper = 2;

  // A write (or a pool connection) asked for out of order.
  struct SViolation {
    bool pool = false;      // a pool connection rather than a write lock
    int held = kUnranked;   // rank held
    int wanted = kUnranked; // rank asked for
    std::string sql;        // the statement that would take the lock ("" for the pool)
  };
  using Handler = std::function<void(const SViolation&)>;

  // Called by the connections: `db` belongs to a file of `rank`; forgotten at close.
  static void Register(sqlite3* db, int rank);
  static void Forget(sqlite3* db);
  static int RankOf(sqlite3* db);

  // Before `stmt` is stepped: false when the step would take a write lock
  // out of order (reported). Cheap for reads and for writes inside the
  // connection's own write transaction.
  static bool CheckStep(sqlite3_stmt* stmt);
  // After a step on `db`: notes whether the calling thread now holds its write lock.
  static void NoteStep(sqlite3* db);
  // Whether the calling thread holds any file's write lock.
  static bool HoldsWrite();

  // A bounded thread asks for a pool connection of `wanted` while it holds
  // those of `heldMask` (bit per pool rank): false when out of order (reported).
  static bool CheckPool(int wanted, unsigned heldMask);

  // Where violations go: the default logs them (and stops a debug build or a
  // process under VXM_CHECK_LOCK_ORDER=1);
  // tests put their own and get the default back with an empty one.
  static void SetHandler(Handler handler);
  static const char* Name(int rank, bool pool = false);
};
