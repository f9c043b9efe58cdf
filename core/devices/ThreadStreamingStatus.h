#pragma once
// Turns the Streaming rows into play counts, visibility and the end of live
// conversions, every 2 s. Both programs run it on the same table; each pass
// is one immediate transaction on the helper database, so two passes never
// overlap and a pass that dies leaves nothing behind that blocks the next.
// What the pass decides for the main database (play counts, conversion
// choices) is written after the helper's commit (and again with the next pass
// when that fails), and the folders' update ids after that: no write lock is
// held while another file is written. Without a row (and nothing left to
// write) it sleeps until a row is added (WakeIfIdle).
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
    std::vector<std::pair<int64_t, int64_t>> forcedChoices;  // (file, device) choices to delete
  };
  bool ProcessRows(CDBHelper& helper, SMainWrites& main);
  void ProcessRow(CDBHelper& helper, const CDBStreaming& row, double now, SMainWrites& main);
  void ApplyMainWrites(CDB& db, CDBHelper& helper, const SMainWrites& main);

  // Writes of passes whose main transaction failed, at most this many kept.
  static constexpr size_t kMaxUnstored = 10000;

  const bool m_server;
  Trigger m_trigger;
  SMainWrites m_unstored;
  int m_playedPercent = 30;
};
