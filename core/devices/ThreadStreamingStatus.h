#pragma once
// Turns the Streaming rows into play counts, visibility and the end of live
// conversions, every 2 s. Both programs run it on the same table; each pass
// is one immediate transaction on the helper database, so two passes never
// overlap and a pass that dies leaves nothing behind that blocks the next.
// A pass that decides writes of the main database (play counts, conversion
// choices) is made again inside the main database's transaction (taken
// first, the lock order), which commits before the helper's: its rows are
// used up only once those writes are stored, so that no play is kept in
// memory only. The folders' update ids come after.
// Without a row it sleeps until a row is added (WakeIfIdle).
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "kit/Thread.h"

class CDB;
class CDBHelper;
class CDBStreaming;

class CThreadStreamingStatus : public CThread {
public:
  static constexpr std::chrono::milliseconds kPeriod{2000};
  // Signals a change index to the program's event watcher (7: folders changed).
  using Trigger = std::function<void(int index)>;

  CThreadStreamingStatus(bool server, Trigger trigger);
  ~CThreadStreamingStatus() override;

  int Start() override;
  void StopAndWait();
  // One pass over the rows. True while there is work: a row, or writes a
  // failed pass left for the next.
  bool ProcessStreamings();
  // Loads the played percent (at most 95) as Run does.
  void LoadPlayedPercent();

protected:
  void Run() override;

private:
  // The main database's share of a pass.
  struct SMainWrites {
    std::vector<int64_t> plays;                               // files whose play count rises
    std::vector<int64_t> playedRows;                          // the rows that counted them
    std::vector<std::pair<int64_t, int64_t>> forcedChoices;  // (file, device) choices to delete
    bool Empty() const { return plays.empty() && forcedChoices.empty(); }
  };
  // The rows in one helper transaction; false when nothing was stored.
  // Without `db` a pass with main writes is rolled back (`main` holds them);
  // with it they are stored first.
  bool ProcessRows(CDBHelper& helper, CDB* db, SMainWrites& main);
  void ProcessRow(CDBHelper& helper, const CDBStreaming& row, double now, SMainWrites& main);
  // True when stored; `folders` gets the folders of the counted files.
  bool StoreMainWrites(CDB& db, const SMainWrites& main, std::vector<int64_t>& folders);
  void AnnounceFolders(CDBHelper& helper, const std::vector<int64_t>& folders);

  const bool m_server;
  Trigger m_trigger;
  // Rows whose play was stored but whose helper commit failed: not counted again.
  std::vector<int64_t> m_counted;
  int m_playedPercent = 30;
};
