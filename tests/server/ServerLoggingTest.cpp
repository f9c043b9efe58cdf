// The logging configuration texts: off, normal and verbose, with one log file
// pair per start in the Logs folder; the kit reads them back.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/LogConfig.h"
#include "server/ServerLogging.h"

namespace {

// With logging off, the verbose flag, folder and stamp passed here leave no trace in the text: no
// named logger and no file handler appear.
TEST(ServerLogging, OffTextIsExact) {
  EXPECT_EQ(CServerLogging::Text(false, true, "/l/", "t"),
            "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;");
}

TEST(ServerLogging, NormalAndVerboseDifferOnlyInLevels) {
  const std::string normal = CServerLogging::Text(true, false, "/d/Logs/", "2026-01-02-03-04-05");
  const std::string verbose = CServerLogging::Text(true, true, "/d/Logs/", "2026-01-02-03-04-05");
  // rfind from position 0 can match only at the very start, so a result of 0 means the text begins
  // with exactly these levels, in this order.
  EXPECT_EQ(normal.rfind("plist:.level=WARNING;VXMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;"
                         "neptune.level=WARNING;.handlers=ConsoleHandler;",
                         0),
            0u);
  EXPECT_EQ(verbose.rfind("plist:.level=ALL;VXMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;"
                          "neptune.level=ALL;",
                          0),
            0u);
  // Every setting in the checked prefix ends in a semicolon, so the total also notices one added
  // or dropped further on.
  EXPECT_EQ(std::count(normal.begin(), normal.end(), ';'), 25);
  // Both texts got the same folder and stamp, so everything from the first handler list on, file
  // names included, must match.
  EXPECT_EQ(normal.substr(normal.find(".handlers=")), verbose.substr(verbose.find(".handlers=")));
  CLogConfig config;
  ASSERT_TRUE(CLogConfig::Parse(normal, config));
  EXPECT_EQ(config.Find("VXMM", "FileHandler.filename").value_or(""),
            "/d/Logs/VexmiraMediaServerLog_2026-01-02-03-04-05.txt");
  EXPECT_EQ(config.Find("Transcoder", "FileHandler.filename").value_or(""),
            "/d/Logs/VexmiraMediaServerTranscoder_2026-01-02-03-04-05.txt");
  EXPECT_EQ(config.Find("neptune", "FileHandler.filename"), config.Find("platinum", "FileHandler.filename"));
  // The whole list is compared: a second handler on VXMM, such as the root's ConsoleHandler, would
  // fail here.
  EXPECT_EQ(config.Handlers("VXMM"), std::vector<std::string>{"FileHandler"});
}

}  // namespace
