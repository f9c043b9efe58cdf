/*
 * Remembers the newest position and lets Update or Flush hand it to the database.
 */
#include "server/StreamProgress.h"

#include "core/db/DBHelper.h"

void CStreamProgress::Update(int64_t currentByte, int64_t totalBytes) {
  if (m_id <= 0) return;
  m_current = currentByte;
  m_total = totalBytes;
  m_pending = true;
  const auto now = std::chrono::steady_clock::now();
  // A zero m_last means no write yet, so the first position goes out at once; later ones may stay
  // pending.
  if (m_last.time_since_epoch().count() != 0 && now - m_last < std::chrono::seconds(1)) return;
  m_last = now;
  Write();
}

void CStreamProgress::Flush() {
  if (m_pending) Write();
}

void CStreamProgress::Write() {
  m_pending = false;
  if (CDBHelper* helper = CDBHelper::GetDB(true)) helper->SetStreamingProgress(m_id, m_current, m_total);
  CDBHelper::CloseDB(false);
}
