#pragma once
// Converts one subtitle file beside a video to ASS and stores it as the
// video's subtitle, with the language its name carries, on a detached thread
// that deletes itself.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Thread.h"

class CThreadProcessSubtitlesExternal;

// A caller's list of its conversion threads still running; each thread adds
// and removes itself under the lock.
struct CSubtitleThreadList {
  std::mutex lock;
  std::vector<CThreadProcessSubtitlesExternal*> threads;
};

class CThreadProcessSubtitlesExternal : public CThread {
public:
  // `running` (not owned, may be null) receives the new thread.
  CThreadProcessSubtitlesExternal(bool server, int64_t fileId, int32_t subtitleType, std::string subtitlePath,
                                  CSubtitleThreadList* running);
  ~CThreadProcessSubtitlesExternal() override;
  // 0 on success; on failure the caller deletes the object.
  int Start() override;

  // The three-letter language code the file name carries ("Film.en.srt" gives
  // "eng", "Film-ger.srt" "ger"), or "".
  static std::string GetSubtitleLanguage(const std::string& subtitlePath);

protected:
  void Run() override;

private:
  const bool m_bServer;
  const int64_t m_nFileID;
  const int32_t m_nSubtitleType;
  const std::string m_strSubtitlePath;
  CSubtitleThreadList* const m_pRunning;
};
