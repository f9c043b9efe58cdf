/*
 * Checks which three-letter code a subtitle's file name yields and which names log a warning, read
 * back through a capture handler on the shared log manager.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/scan/ThreadProcessSubtitlesExternal.h"
#include "kit/LogManager.h"

namespace {

TEST(SubtitleLanguage, FromTheFileName) {
  auto log = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(log);
  CLogManager::VXMM().SetLevel(LOG_ALL);
  const struct {
    const char* path;
    const char* language;
    bool logged;
  } cases[] = {
      {"/m/Film.en.srt", "eng", false},       {"/m/Film-ger.srt", "ger", false},
      {"/m/Film.srt", "", false},             {"/m/Film-xx.srt", "", false},
      {"/m/Film-xyz.srt", "", true},          {"/m/my-folder/Film.srt", "", false},
      {"/m/my-fo/Film.fr.srt", "fre", false}, {"/m/Film-long.de.srt", "ger", false},
      {"/m/Film.DE.srt", "ger", false},       {"-de.srt", "", false},
  };
  for (const auto& c : cases) {
    log->Clear();
    EXPECT_EQ(CThreadProcessSubtitlesExternal::GetSubtitleLanguage(c.path), c.language) << c.path;
    // Of the two unknown suffixes, only the three-letter xyz is expected to warn; xx gives no
    // language silently.
    EXPECT_EQ(log->Contains("Unknown language: xyz (3)", LOG_WARNING), c.logged) << c.path;
  }
  // The log manager outlives this test, so the handler and levels set above must not stay behind.
  CLogManager::Instance().RemoveHandler(log);
  CLogManager::Instance().Reset();
}

}  // namespace
