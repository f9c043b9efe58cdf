/*
 * Probes one local file or network address on a separate thread and fills the caller's item
 * through the FFmpeg helper of that thread's database connection. SetFile comes before Start. From
 * then on the threads communicate through two atomic flags, one to cancel and one for the finished
 * state.
 */
#include "core/info/ThreadFileInformation.h"

#include "core/db/DB.h"
#include "kit/LogManager.h"

CThreadFileInformation::CThreadFileInformation() : CThread(false) {}

CThreadFileInformation::~CThreadFileInformation() {
  Stop();
  StopAndJoin();
}

void CThreadFileInformation::SetFile(std::string path, CDBItemFile* item) {
  m_bOption = false;
  m_strPath = std::move(path);
  m_pItem = item;
  m_finished.store(true, std::memory_order_release);
}

void CThreadFileInformation::Stop() {
  m_cancel.store(true, std::memory_order_release);
  CThread::Stop();
}

void CThreadFileInformation::Run() {
  LOG_VXMM(LOG_FINEST, "Running file information thread");
  m_finished.store(false, std::memory_order_release);
  CDB* db = CDB::GetDB(false);
  CFFmpegHelper* helper = db && db->IsOpen() ? db->FFmpeg() : nullptr;
  if (helper && m_pItem && !m_cancel.load(std::memory_order_acquire)) {
    // The helper gets a pointer to a member of this object, so it is taken back right after the
    // probe, before the object can go away.
    helper->SetCancelFlag(&m_cancel);
    const bool local = !m_strPath.empty() && m_strPath[0] == '/';
    const bool ok = local ? helper->GetFileInformation(m_strPath, m_bOption, *m_pItem, false)
                          : helper->GetURLInformation(m_strPath, *m_pItem, m_limits);
    helper->SetCancelFlag(nullptr);
    if (!ok) LOG_VXMM(LOG_SEVERE, "Failed to retrieve file information: %s", m_strPath.c_str());
  }
  // A worker of its own: its connection goes with it.
  CDB::CloseDB(false);
  m_finished.store(true, std::memory_order_release);
}
