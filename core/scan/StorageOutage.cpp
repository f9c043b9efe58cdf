/*
 * Keeps the outage state behind one mutex and lets callers do the waiting. The value MayStart
 * returns must come back through Ended, since that is how a probe is told from work begun earlier.
 */
#include "core/scan/StorageOutage.h"

#include <algorithm>

#include "kit/LogManager.h"

CStorageOutage::EStart CStorageOutage::MayStart(Clock::time_point now) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_outage) return EStart::kNormal;
  if (m_probing || now < m_nextTry) return EStart::kNo;
  m_probing = true;
  return EStart::kProbe;
}

void CStorageOutage::Ended(EStart start, EResult result, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Freed whatever the result, or no further probe could start. A probe that wrote nothing leaves
  // m_nextTry in the past, so the next may follow at once.
  if (start == EStart::kProbe) m_probing = false;
  if (result == EResult::kStored && start == EStart::kProbe && m_outage) {
    LOG_VXMM(LOG_INFO, "%s: library written again", m_what.c_str());
    m_outage = false;
    return;
  }
  if (result != EResult::kFailed) return;
  if (!m_outage) {
    LOG_VXMM(LOG_WARNING, "%s: library not written (disk full?); the work waits and is tried again once there is room",
             m_what.c_str());
    m_outage = true;
    m_pause = kFirstPause;
  } else if (start == EStart::kProbe) {
    // Failing probes wait 1, 2, 4, 8 and then 15 seconds.
    m_pause = std::min(2 * m_pause, kMaxPause);
  } else {
    return;  // begun before the outage
  }
  m_nextTry = now + m_pause;
}

bool CStorageOutage::InOutage() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_outage;
}

std::chrono::milliseconds CStorageOutage::UntilNextTry(Clock::time_point now) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_outage || m_probing || now >= m_nextTry) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTry - now);
}
