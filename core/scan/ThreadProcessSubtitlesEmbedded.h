#pragma once
// Extracts every subtitle stream of one media file into the library
// (CDBFuncs::ProcessSubtitlesEmbedded) on a detached thread that deletes itself.
#include <cstdint>
#include <string>

#include "kit/Thread.h"

class CThreadProcessSubtitlesEmbedded : public CThread {
public:
  CThreadProcessSubtitlesEmbedded(bool server, int64_t fileId, std::string mediaPath);
  ~CThreadProcessSubtitlesEmbedded() override;
  // 0 on success; on failure the caller deletes the object.
  int Start() override;

protected:
  void Run() override;

private:
  const bool m_bServer;
  const int64_t m_nFileID;
  const std::string m_strMediaPath;
};
