#include "core/db/DBConnectionMap.h"

#include <atomic>

#include "core/db/DBBusyWait.h"

namespace {

// The live pools. A lend calls them outside the list's lock (a pool's lock
// may be held by a thread that makes the first pool of a kind); a pool that
// goes waits until no lend is calling it.
struct CLendingPools {
  std::mutex lock;
  std::vector<CDBPoolLending*> pools;
  std::atomic<int> calling{0};
};

CLendingPools& Pools() {
  static auto* pools = new CLendingPools;  // lives as long as the process
  return *pools;
}

// Every close of all connections starts a new epoch: ranks noted before are void.
std::atomic<unsigned> g_epoch{0};

struct SHeldRanks {
  unsigned epoch = 0;
  unsigned ranks = 0;
};

thread_local SHeldRanks t_ranks;
thread_local int t_inLock = 0;

}  // namespace

CDBPoolLending::CDBPoolLending() {
  CLendingPools& p = Pools();
  std::lock_guard<std::mutex> guard(p.lock);
  p.pools.push_back(this);
  CDBBusyWait::SetLender(&CDBPoolLending::LendAll);
}

CDBPoolLending::~CDBPoolLending() { StopLending(); }

void CDBPoolLending::StopLending() {
  CLendingPools& p = Pools();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    std::erase(p.pools, this);
  }
  while (p.calling.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CDBPoolLending::LendAll(bool lend) {
  if (!t_dbBoundedThread || t_inLock > 0) return;
  CLendingPools& p = Pools();
  std::vector<CDBPoolLending*> pools;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    pools = p.pools;
    ++p.calling;
  }
  for (CDBPoolLending* pool : pools) pool->Lend(lend);
  --p.calling;
}

unsigned CDBPoolLending::HeldRanks() {
  return t_ranks.epoch == g_epoch.load() ? t_ranks.ranks : 0;
}

void CDBPoolLending::NoteHeld(int rank, bool held) {
  if (rank < 0) return;
  const unsigned ranks = HeldRanks();
  t_ranks = {g_epoch.load(), held ? ranks | (1u << rank) : ranks & ~(1u << rank)};
}

void CDBPoolLending::ForgetAllHeld() { ++g_epoch; }

void CDBPoolLending::EnterLock(int step) { t_inLock += step; }

bool CDBPoolLending::InLock() { return t_inLock > 0; }
