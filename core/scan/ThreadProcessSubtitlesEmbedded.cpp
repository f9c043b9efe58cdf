/*
 * Runs the extraction of one media file's embedded subtitles on a worker thread. Run takes a slot
 * and leaves the work to CDBFuncs, while constructor and destructor report the object to
 * CSubtitleSlots as a pair.
 */
#include "core/scan/ThreadProcessSubtitlesEmbedded.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/scan/SubtitleSlots.h"
#include "kit/LogManager.h"

CThreadProcessSubtitlesEmbedded::CThreadProcessSubtitlesEmbedded(bool server, int64_t fileId, std::string mediaPath)
    : CThread(true), m_bServer(server), m_nFileID(fileId), m_strMediaPath(std::move(mediaPath)) {
  CSubtitleSlots::ThreadMade();
}

// After a run this is the worker itself, whose connections go with it.
CThreadProcessSubtitlesEmbedded::~CThreadProcessSubtitlesEmbedded() {
  // When Start failed, the caller deletes the object on its own thread, whose connections must
  // stay open.
  if (Id() == std::this_thread::get_id()) {
    CDB::CloseDB(false);
    CDBConfig::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
  CSubtitleSlots::ThreadGone();
}

int CThreadProcessSubtitlesEmbedded::Start() {
  LOG_VXMM(LOG_FINEST, "Started embedded subtitles processing thread");
  return CThread::Start();
}

void CThreadProcessSubtitlesEmbedded::Run() {
  LOG_VXMM(LOG_FINEST, "Running embedded subtitles processing thread");
  // Held until Run returns, so it spans the whole extraction.
  CSubtitleSlots::CSlot slot;
  CDBFuncs::ProcessSubtitlesEmbedded(m_nFileID, m_strMediaPath, m_bServer);
}
