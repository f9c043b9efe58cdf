/*
 * Converts one external subtitle file on a worker thread and stores the result for its media file.
 * The object lists itself with its owner's running threads from construction to destruction. Run
 * takes the language from the file name and the code page from the configuration, converts under a
 * slot, and stores only a result that is not empty.
 */
#include "core/scan/ThreadProcessSubtitlesExternal.h"

#include <algorithm>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/ConvertedSubtitle.h"
#include "core/scan/SubtitleSlots.h"
#include "kit/LogManager.h"

CThreadProcessSubtitlesExternal::CThreadProcessSubtitlesExternal(bool server, int64_t fileId, int32_t subtitleType,
                                                                 std::string subtitlePath,
                                                                 CSubtitleThreadList* running)
    : CThread(true),
      m_bServer(server),
      m_nFileID(fileId),
      m_nSubtitleType(subtitleType),
      m_strSubtitlePath(std::move(subtitlePath)),
      m_pRunning(running) {
  CSubtitleSlots::ThreadMade();
  // Listed from construction, not from Start, so the list can hold threads that have not run yet.
  // The list must outlive this object, whose destructor locks it again.
  if (m_pRunning) {
    std::lock_guard<std::mutex> guard(m_pRunning->lock);
    m_pRunning->threads.push_back(this);
  }
}

// After a run this is the worker itself, whose connections go with it.
CThreadProcessSubtitlesExternal::~CThreadProcessSubtitlesExternal() {
  // Leaving the list comes first, so whoever holds its lock finds no pointer to an object already
  // destroyed.
  if (m_pRunning) {
    std::lock_guard<std::mutex> guard(m_pRunning->lock);
    auto& threads = m_pRunning->threads;
    threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
  }
  if (Id() == std::this_thread::get_id()) {
    CDB::CloseDB(false);
    CDBConfig::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
  CSubtitleSlots::ThreadGone();
}

int CThreadProcessSubtitlesExternal::Start() {
  LOG_VXMM(LOG_FINEST, "Started subtitles processing thread");
  return CThread::Start();
}

void CThreadProcessSubtitlesExternal::Run() {
  LOG_VXMM(LOG_FINEST, "Running subtitles processing thread");
  const std::string language = GetSubtitleLanguage(m_strSubtitlePath);
  CDBConfig* config = CDBConfig::GetDB(m_bServer, true);
  // Without an open configuration the conversion still goes ahead, with code page 0.
  const int codePage = config && config->IsOpen() ? config->GetDefaultCodepage() : 0;
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen() || !db->FFmpeg())
    return;
  // Taken after the database checks, so a thread that cannot work returns without asking for a
  // slot.
  CSubtitleSlots::CSlot slot;
  std::string converted;
  db->FFmpeg()->ConvertSubtitles(converted, m_strSubtitlePath, m_nSubtitleType, false, codePage);
  // The second try differs only in the fourth argument and runs only when the first gave no text.
  if (converted.empty())
    db->FFmpeg()->ConvertSubtitles(converted, m_strSubtitlePath, m_nSubtitleType, true, codePage);
  if (converted.empty())
    return;
  CConvertedSubtitle::Store(*db, m_nFileID, m_nSubtitleType, language, m_strSubtitlePath, converted, LOG_WARNING);
}

namespace {

// The code of a 2- or 3-letter candidate; "" for any other length or an unknown code.
std::string LanguageOfCandidate(const std::string& candidate) {
  if (candidate.size() == 2)
    return CDBFuncs::GetLanguageCode3(candidate);
  if (candidate.size() != 3)
    return std::string();
  if (CDBFuncs::IsLanguageCode3(candidate))
    return candidate;
  LOG_VXMM(LOG_WARNING, "Unknown language: %s (%d)", candidate.c_str(), static_cast<int>(candidate.size()));
  return std::string();
}

// The candidate after the last `separator` when it stands after the first character.
std::string LanguageAfter(const std::string& text, char separator) {
  const size_t at = text.rfind(separator);
  // A separator at position 0 has no name before it, so what follows is not taken as a language.
  if (at == std::string::npos || at == 0)
    return std::string();
  return LanguageOfCandidate(text.substr(at + 1));
}

}  // namespace

// The extension is cut first, then '-' is tried before '.'. For "Spider-Man.en.srt" the text after
// '-' is "Man.en", six characters and so no candidate; the text after the last '.' is "en", which
// is looked up as a two-letter code.
std::string CThreadProcessSubtitlesExternal::GetSubtitleLanguage(const std::string& subtitlePath) {
  const size_t dot = subtitlePath.rfind('.');
  const std::string rest = dot == std::string::npos ? subtitlePath : subtitlePath.substr(0, dot);
  std::string code = LanguageAfter(rest, '-');
  if (code.empty())
    code = LanguageAfter(rest, '.');
  return code;
}
