#include "core/info/ThreadProcessOnlineQueue.h"

#include <thread>

#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBThreadGuard.h"
#include "core/info/OnlineLookupList.h"
#include "core/info/OnlineSettings.h"
#include "core/info/ThreadProcessOnline.h"
#include "kit/LogManager.h"

CThreadProcessOnlineQueue::CThreadProcessOnlineQueue(bool server)
    : m_server(server), m_list(std::make_shared<COnlineLookupList>()) {}

CThreadProcessOnlineQueue::~CThreadProcessOnlineQueue() {
  Stop();
  for (int attempt = 1; m_list->Count() > 0 && attempt <= m_stopAttempts; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LOG_VXMM(LOG_FINEST, "Attempt to stop online processing threads: %d", attempt);
  }
  CDBHelper::CloseDB(false);
}

int CThreadProcessOnlineQueue::Start() {
  LOG_VXMM(LOG_FINEST, "Started online threads queue thread");
  return CThread::Start();
}

void CThreadProcessOnlineQueue::Stop() {
  LOG_VXMM(LOG_FINEST, "Stopped online threads queue thread");
  m_list->SetQuit();
  CThread::Stop();
  Wait();
}

size_t CThreadProcessOnlineQueue::LookupCount() const {
  return m_list->Count();
}

void CThreadProcessOnlineQueue::SetTestHooks(std::chrono::milliseconds period, std::function<double()> clock,
                                             int stopAttempts) {
  m_period = period;
  m_clock = std::move(clock);
  m_stopAttempts = stopAttempts;
}

void CThreadProcessOnlineQueue::Run() {
  LOG_VXMM(LOG_FINEST, "Running online threads queue thread");
  for (bool busy = true; !IsQuitting();) {  // the first look comes one period after the start
    WaitForTurn(busy, m_period);
    CDBHelper* db = IsQuitting() ? nullptr : CDBHelper::GetDB(m_server);
    if (db && m_clock) db->SetClock(m_clock);
    const bool rows = db && db->IsOpen() && db->GetOnlineQueueCount() > 0;
    if (rows && !(m_storageOut && m_storageOut())) ProcessOnlineThreads();  // at most one a period
    busy = !db || !db->IsOpen() || (rows && HasAskableRows(m_server, *db));
    if (db) db->SetClock({});
    CDBThreadGuard::GiveBack();  // no connection held between two looks
  }
}

// The lookups of a service without its key would each end without asking
// it, one at the service's pace: they leave the queue at once.
void CThreadProcessOnlineQueue::DropLookupsWithoutKey(CDBHelper& db) {
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  if (!config || !config->IsOpen())
    return;
  const COnlineSettings settings = COnlineSettings::Load(*config);
  constexpr struct {
    int source;
    COnlineSettings::EService service;
  } kServices[] = {{ONLINE_SOURCE_PRODUCT_ARTWORK, COnlineSettings::EService::kAmazon},
                   {ONLINE_SOURCE_MOVIE_DB, COnlineSettings::EService::kTheMovieDB}};
  for (const auto& each : kServices) {
    if (settings.Missing(each.service).empty())
      continue;
    if (const int64_t dropped = db.DeleteOnlineQueueSource(each.source); dropped > 0)
      LOG_VXMM(LOG_INFO, "Online lookups dropped, their service has no key: %lld (source %d)",
               static_cast<long long>(dropped), each.source);
  }
}

// The queue is read first: an idle server's look opens no configuration connection.
bool CThreadProcessOnlineQueue::HasAskableRows(bool server, CDBHelper& helper) {
  const bool artwork = helper.HasOnlineQueueItem(ONLINE_SOURCE_PRODUCT_ARTWORK);
  const bool movies = helper.HasOnlineQueueItem(ONLINE_SOURCE_MOVIE_DB);
  if (!artwork && !movies) return false;
  CDBConfig* config = CDBConfig::GetDB(server, false);
  if (!config || !config->IsOpen()) return true;  // looked at again
  const COnlineSettings settings = COnlineSettings::Load(*config);
  using EService = COnlineSettings::EService;
  return (artwork && settings.Missing(EService::kAmazon).empty()) ||
         (movies && settings.Missing(EService::kTheMovieDB).empty());
}

void CThreadProcessOnlineQueue::ProcessOnlineThreads() {
  if (IsQuitting() || m_list->IsQuitting())
    return;
  CDBHelper* db = CDBHelper::GetDB(m_server);
  if (!db || !db->IsOpen())
    return;
  DropLookupsWithoutKey(*db);
  std::unique_ptr<CDBOnlineQueueItem> row;
  if (!db->GetNextOnlineThreadToProcess(row, ONLINE_SOURCE_PRODUCT_ARTWORK) &&
      !db->GetNextOnlineThreadToProcess(row, ONLINE_SOURCE_MOVIE_DB)) {
    LOG_VXMM(LOG_FINE, "No item found to process");
    return;
  }
  auto* lookup = new CThreadProcessOnline(m_server, *row, m_list);
  if (lookup->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start online processing thread!");
    delete lookup;
  }
}
